#pragma once
// Small helpers shared by the tests (and the benchmarks): printers, the PC that shows nothing,
// and scratch directories.
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/presenter.h"
#include "host/session.h"
#include "host/settings.h"
#include "machine/screen.h"
#include "services/runtime/console.h"

namespace machine {
inline void PrintTo(const TextCell& cell, std::ostream* out) {
  *out << "{" << int{cell.character} << ", " << int{cell.attribute} << "}";
}
}  // namespace machine

namespace mirval {
inline void PrintTo(const TextPosition& position, std::ostream* out) {
  *out << "(" << position.row << ", " << position.column << ")";
}
}  // namespace mirval

namespace test {

// The settings of a PC that shows nothing, whose text mode at start is text_width x text_height.
inline host::Settings HeadlessSettings(int text_width = 80, int text_height = 25) {
  host::Settings settings = host::HeadlessSettings();
  settings.text_width = text_width;
  settings.text_height = text_height;
  return settings;
}

// The same without pacing, so that drawing never waits (for the benchmarks).
inline host::Settings UnpacedHeadlessSettings() {
  host::Settings settings = HeadlessSettings();
  settings.paced = false;
  return settings;
}

// A PC that shows nothing. Standard input is taken as the keyboard, standard output as the
// screen unless output_redirected says otherwise.
inline host::OffscreenPc HeadlessPc(const host::Settings& settings = HeadlessSettings(),
                                    bool output_redirected = false) {
  return host::OffscreenPc(settings, host::MakeNonePresenter(), /*input_redirected=*/false,
                           output_redirected);
}

// A file's whole content; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// How a command run by the shell ended, and what it wrote.
struct CommandRun {
  int exit_code = -1;  // -1 when it did not exit (a signal ended it)
  std::string output;
  std::string errors;
};

// Runs a shell command with its standard output and error caught in files of the directory.
inline CommandRun RunCommand(const std::string& command, const std::filesystem::path& directory) {
  const std::string output = (directory / "output").string();
  const std::string errors = (directory / "errors").string();
  const int status = std::system((command + " >'" + output + "' 2>'" + errors + "'").c_str());
  CommandRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadAll(output);
  run.errors = ReadAll(errors);
  return run;
}

// A fresh directory under the system's temporary directory, made the working directory until the
// end of its scope, then left again and removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirval-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Where it is, as an absolute path.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace test
