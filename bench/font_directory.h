#pragma once
// Where the benchmarks find a stroke font: the one the project ships in data/, or the tests'
// fixture font while data/ has none.
#include <filesystem>
#include <string>

namespace bench {

struct FontDirectory {
  std::filesystem::path path;
  std::string label;  // shown beside the figures
};

inline FontDirectory FindFontDirectory() {
  const std::filesystem::path source(MIRVAL_SOURCE_DIR);
  if (std::filesystem::exists(source / "data/MIRVAL3.PCX")) return {source / "data", "data font"};
  return {source / "tests/data/fixture_font", "fixture font"};
}

// Makes the font's directory the working directory while it lives: the programs open the font
// by its name in the working directory.
class InFontDirectory {
 public:
  explicit InFontDirectory(const FontDirectory& font) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(font.path);
  }
  ~InFontDirectory() { std::filesystem::current_path(previous_); }
  InFontDirectory(const InFontDirectory&) = delete;
  InFontDirectory& operator=(const InFontDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace bench
