#pragma once
// The check of a stroke font: every problem the title programs would meet with it, and what
// loads but cannot look right.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fonttool/font_file.h"

namespace mirval::fonttool {

// What reading the font finds, what each glyph's stroke strings do when drawn, and the glyphs
// that can never fit the screen or upset the glyphs after them; in the order of their places,
// what concerns the whole file first.
std::vector<Finding> CheckFont(const std::filesystem::path& font);

// One line: FONT:LINE:COLUMN: text, or FONT: text for the whole file; warnings marked so.
std::string FormatFinding(std::string_view font_name, const Finding& finding);

}  // namespace mirval::fonttool
