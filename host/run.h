#pragma once
// A program's run, as every host of the programs ends it: the body on the PC, the give-back, the
// line on standard error after a failure report or a file that could not be written, and the
// exit code.
#include <functional>
#include <string>
#include <string_view>

#include "host/entry.h"
#include "machine/pc.h"

namespace host {

// The host's side of a run: the machine's devices, and the end.
class RunSession : public machine::Devices {
 public:
  // The run is over: what still waits is shown at once, then the display is given back.
  virtual void Finish() = 0;
  // Gives the display back at once. Idempotent.
  virtual void GiveBack() = 0;
  // Why the snapshot or the recording asked for could not be written; empty when they were.
  virtual const std::string& end_file_problem() const = 0;
  // The display's line for standard error after the give-back (what could not be seen and why);
  // empty for none.
  virtual std::string display_note() const { return {}; }

 protected:
  ~RunSession() = default;
};

struct RunEnd {
  int exit_code = 0;
  // The way out (a double Ctrl+C, a terminal gone): the signal the host ends the program as,
  // after the give-back; 0 for none.
  int signal_number = 0;
};

// Runs the body on pc, whose devices are the session's. looked_in: the directories that stand for
// drive C:, as the line of a file not found names them.
RunEnd RunToEnd(RunSession& session, machine::Pc& pc, const std::string& name,
                const std::function<std::string()>& looked_in, const ProgramBody& body);

// One line on standard error: the program's name, then the text, escaped so that nothing from
// outside in it acts on the terminal or breaks the line.
void ErrorLine(const std::string& name, std::string_view text);

}  // namespace host
