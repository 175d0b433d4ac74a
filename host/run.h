#pragma once
// A program's run, as every host of the programs ends it: the body on the PC, the give-back, the
// line on standard error after a failure report or a file that could not be written, and the
// exit code.
#include <filesystem>
#include <string>
#include <vector>

#include "host/entry.h"
#include "machine/pc.h"

namespace host {

// The host's side of a run: the machine's devices, and the end.
class RunSession : public machine::Devices {
 public:
  // The run is over: what still waits is shown at once, then the display is given back.
  virtual void Finish() = 0;
  // Why the snapshot or the recording asked for could not be written; empty when they were.
  virtual const std::string& end_file_problem() const = 0;

 protected:
  ~RunSession() = default;
};

struct RunEnd {
  int exit_code = 0;
  // The way out from the keyboard: the host ends the program as SIGINT does.
  bool interrupted = false;
};

// Runs the body on pc, whose devices are the session's. drive: the directories that stand for
// drive C:, the working directory first, named in the line of a file not found.
RunEnd RunToEnd(RunSession& session, machine::Pc& pc, const std::string& name,
                const std::vector<std::filesystem::path>& drive, const ProgramBody& body);

}  // namespace host
