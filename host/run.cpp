#include "host/run.h"

#include <cstdio>
#include <exception>

#include "host/display.h"

namespace host {
namespace {

std::string Listed(const std::vector<std::filesystem::path>& directories) {
  std::string text;
  for (size_t index = 0; index < directories.size(); ++index) {
    if (index > 0) text += index + 1 == directories.size() ? " and " : ", ";
    text += directories[index].string();
  }
  return text;
}

}  // namespace

RunEnd RunToEnd(RunSession& session, machine::Pc& pc, const std::string& name,
                const std::vector<std::filesystem::path>& drive, const ProgramBody& body) {
  Outcome outcome;
  try {
    outcome = body(pc);
  } catch (const Interrupted&) {
    session.Finish();
    std::fflush(stdout);
    return RunEnd{0, true};
  } catch (const std::exception& error) {
    outcome = Outcome{255, std::string("unexpected failure: ") + error.what(), false};
  } catch (...) {
    outcome = Outcome{255, "unexpected failure of an unknown kind", false};
  }
  session.Finish();
  std::fflush(stdout);
  if (!outcome.problem.empty()) {
    std::string line = name + ": " + outcome.problem;
    if (outcome.file_missing) line += " (looked in " + Listed(drive) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (!session.end_file_problem().empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), session.end_file_problem().c_str());
    if (outcome.exit_code == 0) outcome.exit_code = 1;
  }
  return RunEnd{outcome.exit_code, false};
}

}  // namespace host
