#include "entry.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "session.h"
#include "settings.h"

namespace host {
namespace {

// Ends the process as the signal's default action does, with its usual status; returns the
// status a shell would show, should the signal not end it.
int EndAsSignal(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  return 128 + signal_number;
}

}  // namespace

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
    } catch (const Interrupted&) {
      // The way out from the keyboard ends the program as SIGINT does, after the give-back.
      session.GiveBack();
      std::fflush(stdout);
      return EndAsSignal(SIGINT);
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
