#pragma once
// Hershey fonts in their `.jhf` form: per glyph a number (5 columns), the count of coordinate
// pairs (3 columns) and the pairs, each coordinate a letter offset from 'R'; the first pair is
// the glyph's left and right extents and " R" lifts the pen. A long glyph goes on past the line
// end, so line ends inside a glyph are skipped.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirval::fonttool {

// A point of a glyph in the font's own units: x to the right, y down, 0,0 near the middle.
struct HersheyPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const HersheyPoint&, const HersheyPoint&) = default;
};

struct HersheyGlyph {
  int left = 0;  // the extents: where the glyph's box begins and ends across
  int right = 0;
  std::vector<std::vector<HersheyPoint>> strokes;  // each drawn with the pen down throughout

  bool has_ink() const { return !strokes.empty(); }
};

// The glyphs of a `.jhf` text, in the order written. Throws ToolError naming `name` and the
// line when the text does not follow the form.
std::vector<HersheyGlyph> ParseHershey(std::string_view text, std::string_view name);

// The same from a file; throws ToolError when it cannot be read.
std::vector<HersheyGlyph> ReadHershey(const std::filesystem::path& path);

}  // namespace mirval::fonttool
