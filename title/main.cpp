// The graphic title program; MIRVAL_FOUR_COLOUR selects the 4-colour build.
#include <cstdio>
#include <cstdlib>

#include "host/pc.h"
#include "host/settings.h"
#include "services/runtime/runtime.h"
#include "title_program.h"

namespace {

#ifdef MIRVAL_FOUR_COLOUR
constexpr const mirval::DisplayVariant& kVariant = mirval::kFourColourVariant;
constexpr const char* kProgramName = "CGAMIRV";
#else
constexpr const mirval::DisplayVariant& kVariant = mirval::kSixteenColourVariant;
constexpr const char* kProgramName = "EGAMIRV";
#endif

}  // namespace

int main() {
  try {
    const host::Settings settings =
        host::ReadSettings([](const char* name) { return std::getenv(name); });
    host::Pc pc(settings, kProgramName, host::ProgramKind::kGraphic);
    mirval::Runtime runtime(pc, mirval::ModuleRecord{kVariant.module_name, {}});
    mirval::TitleProgram program(kVariant, runtime);
    mirval::RunProgram(runtime, [&program] { program.Run(); });
  } catch (const host::SettingsError& error) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
    return 2;
  }
}
