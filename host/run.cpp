/*
 * Turns a body's return, a RunEnded or another exception into one Outcome, gives the display back,
 * and only then writes to standard error, so that the lines do not fall on a display still in use.
 * A run ended by a signal leaves early: the display is given back, but what still waits is not
 * shown and nothing is reported.
 */
#include "host/run.h"

#include <cstdio>
#include <exception>

#include "host/display.h"
#include "host/shown_text.h"
#include "machine/run_end.h"

namespace host {

void ErrorLine(const std::string& name, std::string_view text) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), Shown(text).c_str());
}

RunEnd RunToEnd(RunSession& session, machine::Pc& pc, const std::string& name,
                const std::function<std::string()>& looked_in, const ProgramBody& body) {
  Outcome outcome;
  try {
    outcome = body(pc);
  } catch (const machine::RunEnded& end) {
    if (end.by_signal()) {
      session.GiveBack();
      std::fflush(stdout);
      return RunEnd{0, end.signal_number()};
    }
    outcome = Outcome{end.exit_code(), {}, false, {}};
  } catch (const std::exception& error) {
    outcome = Outcome{255, std::string("unexpected failure: ") + error.what(), false, {}};
  } catch (...) {
    outcome = Outcome{255, "unexpected failure of an unknown kind", false, {}};
  }
  // What still waits is shown; a failure in that (the first picture too large for the memory
  // left) still gives the display back, and is the run's failure when it had none.
  try {
    session.Finish();
  } catch (const std::exception& error) {
    // Finish may have thrown before its own give-back; a second GiveBack does no harm, being
    // idempotent.
    session.GiveBack();
    if (outcome.problem.empty()) {
      outcome = Outcome{255, std::string("unexpected failure: ") + error.what(), false, {}};
    }
  }
  std::fflush(stdout);
  if (!outcome.problem.empty()) {
    // With the problem "X", looked_in giving "/a" and the note "N", a missing file's line reads "X
    // (looked in /a); N".
    std::string line = outcome.problem;
    if (outcome.file_missing) line += " (looked in " + looked_in() + ")";
    if (!outcome.directory_note.empty()) line += "; " + outcome.directory_note;
    ErrorLine(name, line);
  }
  if (const std::string note = session.display_note(); !note.empty()) ErrorLine(name, note);
  if (!session.end_file_problem().empty()) {
    ErrorLine(name, session.end_file_problem());
    // Only a run that had succeeded changes its code, from 0 to 1; a failure's own code, such as
    // 255, stays.
    if (outcome.exit_code == 0) outcome.exit_code = 1;
  }
  return RunEnd{outcome.exit_code, 0};
}

}  // namespace host
