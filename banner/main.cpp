// MONOMIRV: prints the shaded banner, waits for a key and ends.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "banner.h"
#include "host/pc.h"
#include "host/settings.h"
#include "services/runtime/console.h"
#include "services/runtime/runtime.h"

int main() {
  std::optional<host::Pc> pc;
  try {
    const host::Settings settings =
        host::ReadSettings([](const char* name) { return std::getenv(name); });
    pc.emplace(settings, "MONOMIRV", host::ProgramKind::kText);
  } catch (const host::SettingsError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  mirval::Runtime runtime(*pc, mirval::BannerModule());
  mirval::TextConsole console(*pc);
  mirval::BannerProgram program(runtime, console);
  mirval::RunProgram(runtime, [&] { program.Run(); });
}
