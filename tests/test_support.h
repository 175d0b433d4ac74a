#pragma once
// Small helpers shared by the tests (and the benchmarks): printers, the PC that shows nothing,
// and scratch directories.
#include <stdlib.h>

#include <filesystem>
#include <ostream>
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
