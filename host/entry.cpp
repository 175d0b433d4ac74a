#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "session.h"
#include "settings.h"

namespace host {

int RunMain(int argc, char** argv, const ProgramInfo& program, const ProgramBody& body) {
  (void)argc;
  (void)argv;
  const std::string name(program.name);
  try {
    const Settings settings =
        ReadSettings([](const char* variable) { return std::getenv(variable); });
    Session session(settings, name, program.kind);
    machine::Pc pc(session, settings.text_width, settings.text_height);
    int exit_code = 0;
    try {
      exit_code = body(pc);
    } catch (const std::exception& error) {
      session.GiveBack();
      std::fprintf(stderr, "%s: unexpected failure: %s\n", name.c_str(), error.what());
      exit_code = 255;
    }
    session.GiveBack();
    std::fflush(stdout);
    return exit_code;
  } catch (const SettingsError& error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    return 2;
  }
}

}  // namespace host
