// MONOMIRV: prints the shaded banner, waits for a key and ends.
#include "banner/banner.h"
#include "host/entry.h"
#include "services/runtime/console.h"
#include "services/runtime/runtime.h"

namespace {

constexpr host::ProgramInfo kProgram{"monomirv", "a shaded block-letter banner on the text screen",
                                     host::ProgramKind::kText, ""};

}  // namespace

int main(int argc, char** argv) {
  return host::RunMain(argc, argv, kProgram, [](machine::Pc& pc) {
    // The program keeps references to the runtime and the console, so both are declared before it
    // and destroyed after it.
    mirval::Runtime runtime(pc, mirval::BannerModule());
    mirval::TextConsole console(pc);
    mirval::BannerProgram program(runtime, console);
    const mirval::ProgramOutcome outcome =
        mirval::RunProgram(runtime, [&program] { program.Run(); });
    // A run without a failure hands back empty text; the exit code is passed on in either case.
    return host::Outcome{
        outcome.exit_code, outcome.failure ? outcome.failure->text : "", false, {}};
  });
}
