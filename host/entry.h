#pragma once
// The one entry of the three programs: the command line, the settings, the session, the run,
// and the exit code. Only the programs' main functions call it, and only they end the process.
#include <functional>
#include <string_view>

#include "machine/pc.h"
#include "presenter.h"

namespace host {

struct ProgramInfo {
  std::string_view name;     // as the person types it: "egamirv"
  std::string_view summary;  // what it shows, one line for --help
  ProgramKind kind;
};

// Runs the program on a fresh PC; returns its exit code.
using ProgramBody = std::function<int(machine::Pc& pc)>;

int RunMain(int argc, char** argv, const ProgramInfo& program, const ProgramBody& body);

}  // namespace host
