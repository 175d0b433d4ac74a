#pragma once
// The one entry of the three programs: the command line, the settings, the session, the run,
// and the exit code. Only the programs' main functions call it, and only they end the process.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/presenter.h"
#include "machine/pc.h"

namespace host {

struct ProgramInfo {
  std::string_view name;     // as the person types it: "egamirv"
  std::string_view summary;  // what it shows, one line for --help
  ProgramKind kind;
  std::string_view data_file;  // the file it reads from drive C:, "" for none
};

// How a run ended.
struct Outcome {
  int exit_code = 0;
  std::string problem;         // after a failure report: what failed, for standard error
  bool file_missing = false;   // the problem is a file not found: where it was looked for follows
  std::string directory_note;  // then: a directory that could not be looked in, and why
};

using ProgramBody = std::function<Outcome(machine::Pc& pc)>;

// Runs the program on a fresh PC; returns its exit code.
int RunMain(int argc, char** argv, const ProgramInfo& program, const ProgramBody& body);

// Room of the given size for a program's large state, from plain operator new (freed by the
// sized operator delete), with its whole pages made at once where the system can: made one by
// one as they are first written, each costs a run about 0.8 us more on a virtual machine.
void* NewLargeRoom(std::size_t bytes);

}  // namespace host
