/*
 * Turns the text of a stroke font into glyphs with extents and pen-down strokes. ReadHershey loads
 * the whole file and hands it to ParseHershey, which drives a scanner over fixed-width fields:
 * number, count, then as many characters as the count asks for. The scanner keeps the position and
 * line, so fields must be taken in that order, and a malformed field ends the parse with a
 * ToolError.
 */
#include "fonttool/hershey.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fonttool/font_file.h"

namespace mirval::fonttool {
namespace {

constexpr int kNumberColumns = 5;
constexpr int kCountColumns = 3;
constexpr char kOrigin = 'R';      // a coordinate letter's value is its distance from this
constexpr char kPenUpFirst = ' ';  // " R" lifts the pen

// Reads the characters of the text one by one, skipping line ends, counting lines.
class HersheyScanner {
 public:
  HersheyScanner(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  // Skips the line ends between glyphs; false at the end of the text.
  bool NextGlyph() {
    while (at_ < text_.size() && IsLineEnd(text_[at_])) Step();
    return at_ < text_.size();
  }

  // The next `columns` characters, line ends inside skipped.
  std::string Field(int columns, const char* what) {
    std::string field;
    while (static_cast<int>(field.size()) < columns) {
      if (at_ == text_.size()) Fail(std::string("the text ends inside ") + what);
      const char character = text_[at_];
      Step();
      if (!IsLineEnd(character)) field += character;
    }
    return field;
  }

  // Blanks are accepted only before the first digit: "  8" gives 8, while "1 2" fails. An
  // all-blank field leaves 0 and is refused below. Three columns keep the value at 999 or less.
  int Count(std::string_view field) const {
    int value = 0;
    bool digits = false;
    for (const char character : field) {
      if (character == ' ' && !digits) continue;
      if (character < '0' || character > '9') {
        Fail("the coordinate count '" + std::string(field) + "' is not a number");
      }
      digits = true;
      value = value * 10 + (character - '0');
    }
    if (value < 1)
      Fail("a glyph needs at least its extents, not a count of " + std::to_string(value));
    return value;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw ToolError(std::string(name_) + ":" + std::to_string(glyph_line_) + ": " + why);
  }

  void MarkGlyphLine() { glyph_line_ = line_; }

 private:
  static bool IsLineEnd(char character) { return character == '\n' || character == '\r'; }

  // Only LF advances the line, so a CR LF pair counts once.
  void Step() {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }

  std::string_view text_;
  std::string_view name_;
  size_t at_ = 0;
  int line_ = 1;
  // Errors name this line, even when the fault lies on a continuation line.
  int glyph_line_ = 1;  // where the glyph being read begins
};

// 'M' gives -5, 'R' 0 and 'W' 5.
int Coordinate(char letter) {
  return letter - kOrigin;
}

}  // namespace

std::vector<HersheyGlyph> ParseHershey(std::string_view text, std::string_view name) {
  std::vector<HersheyGlyph> glyphs;
  HersheyScanner scanner(text, name);
  while (scanner.NextGlyph()) {
    scanner.MarkGlyphLine();
    // The number is read past and dropped; importing finds a glyph by its position in the result.
    scanner.Field(kNumberColumns, "a glyph number");
    const int count = scanner.Count(scanner.Field(kCountColumns, "a coordinate count"));
    const std::string pairs = scanner.Field(2 * count, "a glyph's coordinates");
    HersheyGlyph glyph;
    // Count refuses anything below 1, so this first pair exists.
    glyph.left = Coordinate(pairs[0]);
    glyph.right = Coordinate(pairs[1]);
    bool pen_up = true;
    for (size_t at = 2; at < pairs.size(); at += 2) {
      if (pairs[at] == kPenUpFirst && pairs[at + 1] == kOrigin) {
        pen_up = true;
        continue;
      }
      // A stroke is opened only when a point follows, so repeated or trailing lifts leave no empty
      // stroke, which FontScale's Extent relies on.
      if (pen_up) glyph.strokes.emplace_back();
      pen_up = false;
      glyph.strokes.back().push_back({Coordinate(pairs[at]), Coordinate(pairs[at + 1])});
    }
    // A glyph without strokes is kept too, or later glyphs would shift to other codes.
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

std::vector<HersheyGlyph> ReadHershey(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError(path.string() + ": " + std::strerror(errno));
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw ToolError(path.string() + ": " + std::strerror(errno));
  return ParseHershey(text, path.string());
}

}  // namespace mirval::fonttool
