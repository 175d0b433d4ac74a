// The graphic title program; MIRVAL_FOUR_COLOUR selects the 4-colour build.
#include <memory>

#include "host/entry.h"
#include "services/runtime/runtime.h"
#include "title/title_program.h"

namespace {

#ifdef MIRVAL_FOUR_COLOUR
constexpr const mirval::DisplayVariant& kVariant = mirval::kFourColourVariant;
constexpr host::ProgramInfo kProgram{"cgamirv", "the animated title card in 4 colours",
                                     host::ProgramKind::kGraphic, mirval::kFontFileName};
#else
constexpr const mirval::DisplayVariant& kVariant = mirval::kSixteenColourVariant;
constexpr host::ProgramInfo kProgram{"egamirv", "the animated title card in 16 colours",
                                     host::ProgramKind::kGraphic, mirval::kFontFileName};
#endif

}  // namespace

int main(int argc, char** argv) {
  return host::RunMain(argc, argv, kProgram, [](machine::Pc& pc) {
    mirval::Runtime runtime(pc, mirval::ModuleRecord{kVariant.module_name, {}});
    // About 95 KB, most of it the picture: kept off the stack.
    const auto program = std::make_unique<mirval::TitleProgram>(kVariant, runtime);
    const mirval::ProgramOutcome outcome =
        mirval::RunProgram(runtime, [&program] { program->Run(); });
    if (!outcome.failure) return host::Outcome{outcome.exit_code, {}, false, {}};
    return host::Outcome{outcome.exit_code, outcome.failure->text, outcome.failure->file_missing,
                         outcome.failure->directory_note};
  });
}
