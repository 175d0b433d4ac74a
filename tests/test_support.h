#pragma once
// Small helpers shared by the tests.
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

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

// A fresh working directory for one test, left again and removed at its end.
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

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace test
