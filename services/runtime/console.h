#pragma once
// The text console: clearing the character screen and printing on it, with wrap and scrolling,
// or printing to standard output as bytes when that is redirected.
#include <cstdint>
#include <string_view>

#include "machine/pc.h"

namespace mirval {

// A line end as it goes to standard output: carriage return and line feed.
inline constexpr std::string_view kLineEnd = "\r\n";

// A place on the text screen, rows and columns counted from 1.
struct TextPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

class TextConsole final {
 public:
  // The attribute of every printed character: light grey on black.
  static constexpr uint8_t kTextAttribute = 7;

  // Works in the text mode in force: its width and height, and the cursor position found there
  // as the starting print position.
  explicit TextConsole(machine::Pc& pc);

  // Blanks the whole screen and starts printing at its top-left corner (also when standard output
  // is redirected).
  void ClearScreen();
  // Prints the text at the print position and leaves the position behind it. Character codes
  // below 32 are written as they are, like any other code.
  void PrintText(std::string_view text);
  // Ends the current line.
  void PrintLineEnd();

  // Where the next character goes; column W + 1 means the wrap to the next row is pending.
  TextPosition print_position() const { return print_position_; }

 private:
  int width() const { return pc_.text_screen().width; }
  int height() const { return pc_.text_screen().height; }
  // The last row of the print area (rows 1 to H - 1); row H is never printed on.
  int last_print_row() const { return height() - 1; }

  void ScrollOpeningRow();
  void PrintCharacter(uint8_t character);
  void LineEnd();
  void ScrollPrintArea();
  void FillRow(int row);
  void MoveHiddenCursor();
  void PrintRedirected(std::string_view text);
  void LineEndRedirected();

  machine::Pc& pc_;
  TextPosition print_position_;
  // The position was found on row H: the print area still has to scroll up once.
  bool opening_scroll_pending_ = false;
  // Redirected output: the column the next byte goes to, for the fit check.
  int output_column_ = 1;
};

}  // namespace mirval
