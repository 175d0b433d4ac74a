#pragma once
// Hershey fonts made into stroke fonts: each glyph's strokes scaled to the screen and written as
// relative moves from its top-left corner, both banks, and the accented letters a Nordic or
// French text holds composed from a base letter and a stroked accent.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fonttool/font_file.h"
#include "fonttool/hershey.h"
#include "services/itemfile/itemfile.h"

namespace mirval::fonttool {

// The capitals of the shipped font are this many pixels tall (rows 3 to 16 of its glyphs' box).
inline constexpr int kShippedCapitalPx = 14;
inline constexpr int kSmallestCapitalPx = 4;
inline constexpr int kLargestCapitalPx = 48;

// The longest stroke string the loader keeps: the item text less its two quotes.
inline constexpr size_t kLongestStrokeString = kItemTextLimit - 2;

struct ImportOptions {
  int capital_px = kShippedCapitalPx;  // how tall the capitals are drawn
  int weight = 1;                      // 2: each stroke drawn twice, one pixel apart
  bool card = false;                   // the card's machine line: V, B and K at 251, 253, 254
  // With the card: the largest height up to capital_px at which the card reads.
  bool fit_card = false;
  size_t longest_string = kLongestStrokeString;
};

struct ImportedFont {
  std::string text;                // the font file's bytes, CR LF line ends
  std::vector<std::string> notes;  // what was left out, one line each
  int capital_px = 0;              // the height its capitals were drawn
  // With the card: why the card does not read with the font; none when it reads.
  std::optional<std::string> card_misfit;
};

// The font of `plain` (codes 32 to 126 in order) with the alternate bank from `alternate`.
ImportedFont ImportHershey(const std::vector<HersheyGlyph>& plain,
                           const std::vector<HersheyGlyph>& alternate,
                           const ImportOptions& options);

// ImportHershey at the asked height, and with the card the card tried with the font: with
// fit_card each height from the asked one down until the card reads (the asked one again when it
// reads at none).
ImportedFont ImportFont(const std::vector<HersheyGlyph>& plain,
                        const std::vector<HersheyGlyph>& alternate, const ImportOptions& options);

// Reads the source fonts, writes the imported font to `out` as the tool writes its outputs and
// checks what it wrote: the notes, then check's findings of the written font. Throws ToolError
// when a source cannot be read or the font cannot be written.
struct ImportOutcome {
  std::vector<std::string> notes;
  std::vector<Finding> findings;
  int capital_px = 0;
  std::optional<std::string> card_misfit;
};
ImportOutcome ImportFontFile(const std::filesystem::path& source,
                             const std::filesystem::path& alternate, const std::string& out,
                             const ImportOptions& options);

// A point on the screen, relative to a glyph's top-left corner.
struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
using PixelStroke = std::vector<PixelPoint>;

// Strokes as stroke strings of relative moves from the corner: "BM+x,+y" to each stroke's start,
// "M+x,+y" along it (a stroke of one point draws that point), each stroke again one pixel to the
// right for weight 2. At most `slots` strings of at most `longest` characters; `moves_left_out`
// counts the moves that did not fit.
struct StrokeStrings {
  std::vector<std::string> strings;
  size_t moves_left_out = 0;
  size_t moves = 0;
};
StrokeStrings WriteStrokeStrings(const std::vector<PixelStroke>& strokes, int weight, size_t slots,
                                 size_t longest);

// The `.jhf` fonts of a directory, by name, with how many glyphs each holds.
struct ListedFont {
  std::string name;
  size_t glyphs = 0;
  size_t drawn = 0;  // glyphs that have strokes
};
// Throws ToolError when the directory cannot be read; a file that is no Hershey font is listed
// with its fault in `unreadable`.
std::vector<ListedFont> ListHersheyFonts(const std::filesystem::path& directory,
                                         std::vector<std::string>& unreadable);

}  // namespace mirval::fonttool
