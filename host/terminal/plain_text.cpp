#include "host/terminal/plain_text.h"

#include <array>
#include <string_view>

#include "machine/cp437.h"

namespace host {
namespace {

// The terminal's output processing, kept as it was, makes it a carriage return and a new line.
constexpr std::string_view kLineEnd = "\n";

char32_t CharacterOf(const machine::TextCell& cell) {
  const char32_t character = machine::Cp437ToUnicode(cell.character);
  // Control characters (and the no-break space) show as the blanks they are on the PC.
  return character < 0x20 || character == 0x7F || character == 0xA0 ? U' ' : character;
}

// The ASCII character that shows a shade, block or line character best; '?' for the rest.
char AsciiOf(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<char>(character);
  struct StandIn {
    std::u32string_view characters;
    char ascii;
  };
  static constexpr std::array<StandIn, 8> kStandIns{{
      {U"\u2591", '.'},
      {U"\u2592", ':'},
      {U"\u2593", '%'},
      {U"\u2588\u2584\u2580\u258C\u2590\u25A0", '#'},
      {U"\u2500\u2550", '-'},
      {U"\u2502\u2551", '|'},
      {U"\u00B7\u2219\u2022", '.'},
      {U"\u00B0", 'o'},
  }};
  for (const StandIn& entry : kStandIns) {
    if (entry.characters.find(character) != std::u32string_view::npos) return entry.ascii;
  }
  // The corners, crossings and tees of single and double lines.
  if (character >= 0x250C && character <= 0x256C) return '+';
  return '?';
}

}  // namespace

bool PlainText::WrittenUnchanged(const machine::TextScreen& screen) const {
  if (screen.width != written_.width || screen.height != written_.height)
    return row_ == 1 && column_ == 1;
  for (int row = 1; row <= row_ && row <= screen.height; ++row) {
    const int last = row < row_ ? screen.width : column_ - 1;
    for (int column = 1; column <= last; ++column) {
      if (CharacterOf(screen.At(row, column)) != CharacterOf(written_.At(row, column)))
        return false;
    }
  }
  return true;
}

std::string PlainText::Update(const machine::TextScreen& screen) {
  std::string out;
  if (!WrittenUnchanged(screen)) {
    if (column_ > 1) out += kLineEnd;
    row_ = 1, column_ = 1;
  }
  written_ = screen;
  // The last cell that is not blank, in reading order.
  int last_row = 0, last_column = 0;
  for (int row = screen.height; row >= 1 && last_row == 0; --row) {
    for (int column = screen.width; column >= 1; --column) {
      if (CharacterOf(screen.At(row, column)) != U' ') {
        last_row = row, last_column = column;
        break;
      }
    }
  }
  for (; row_ < last_row || (row_ == last_row && column_ <= last_column);) {
    // The row's end: its last character that is not blank, or the screen's last one.
    int end = row_ == last_row ? last_column : 0;
    for (int column = screen.width; column >= column_ && end == 0; --column) {
      if (CharacterOf(screen.At(row_, column)) != U' ') end = column;
    }
    for (; column_ <= end; ++column_) {
      const char32_t character = CharacterOf(screen.At(row_, column_));
      if (utf8_) {
        machine::AppendUtf8(character, out);
      } else {
        out += AsciiOf(character);
      }
    }
    if (row_ == last_row) break;
    out += kLineEnd;
    ++row_, column_ = 1;
  }
  return out;
}

std::string PlainText::Finish() {
  if (column_ == 1) return {};
  row_ = 1, column_ = 1;
  return std::string(kLineEnd);
}

}  // namespace host
