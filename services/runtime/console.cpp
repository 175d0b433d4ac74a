#include "services/runtime/console.h"

#include <algorithm>

namespace mirval {
namespace {

// Fit check: a string that does not fit on the rest of the row starts on the next one, unless the
// row is still empty (then a string longer than the row wraps as it goes). Past the row's end
// there is no room at all, so an empty string never asks for a line end. (A string of 256 or
// more also starts a fresh row; no text mode is that wide, so the room check covers it.)
bool NeedsLineEndFirst(size_t length, int column, int width) {
  const auto room = static_cast<size_t>(std::max(0, width - (column - 1)));
  return length > room && column != 1;
}

}  // namespace

TextConsole::TextConsole(machine::Pc& pc) : pc_(pc) {
  const machine::TextScreen& screen = pc_.text_screen();
  print_position_ = {screen.cursor_row, screen.cursor_column};
  // Row H is not part of the print area: start on the row above it, once that has scrolled up.
  if (print_position_.row >= screen.height) {
    print_position_.row = last_print_row();
    opening_scroll_pending_ = true;
  }
}

void TextConsole::ClearScreen() {
  // The whole screen is blanked, so the opening scroll would change nothing.
  opening_scroll_pending_ = false;
  for (int row = 1; row <= last_print_row(); ++row) FillRow(row);
  FillRow(height());
  print_position_ = {1, 1};
  MoveHiddenCursor();
  pc_.ShowText();
}

void TextConsole::PrintText(std::string_view text) {
  if (pc_.output_redirected()) {
    PrintRedirected(text);
    return;
  }
  ScrollOpeningRow();
  if (NeedsLineEndFirst(text.size(), print_position_.column, width())) LineEnd();
  for (const char character : text) PrintCharacter(static_cast<uint8_t>(character));
  pc_.ShowText();
}

void TextConsole::PrintLineEnd() {
  if (pc_.output_redirected()) {
    LineEndRedirected();
    return;
  }
  ScrollOpeningRow();
  // A pending wrap and this line end are the same move: the column simply returns to 1.
  LineEnd();
  MoveHiddenCursor();
  pc_.ShowText();
}

void TextConsole::ScrollOpeningRow() {
  if (!opening_scroll_pending_) return;
  opening_scroll_pending_ = false;
  ScrollPrintArea();
}

void TextConsole::PrintCharacter(uint8_t character) {
  // The automatic wrap: the previous character filled the row.
  if (print_position_.column == width() + 1) LineEnd();
  pc_.text_screen().At(print_position_.row, print_position_.column) =
      machine::TextCell{character, kTextAttribute};
  ++print_position_.column;
}

void TextConsole::LineEnd() {
  print_position_.column = 1;
  if (print_position_.row >= last_print_row()) {
    print_position_.row = last_print_row();
    ScrollPrintArea();
  } else {
    ++print_position_.row;
  }
}

void TextConsole::ScrollPrintArea() {
  pc_.text_screen().ScrollUp(1, last_print_row(), machine::kBlankCell);
}

void TextConsole::FillRow(int row) {
  pc_.text_screen().FillRow(row, machine::kBlankCell);
}

void TextConsole::MoveHiddenCursor() {
  machine::TextScreen& screen = pc_.text_screen();
  screen.cursor_row = print_position_.row;
  screen.cursor_column = print_position_.column;
  screen.cursor_visible = false;
}

void TextConsole::PrintRedirected(std::string_view text) {
  if (NeedsLineEndFirst(text.size(), output_column_, width())) LineEndRedirected();
  pc_.WriteOutput(text);
  output_column_ += static_cast<int>(text.size());
}

void TextConsole::LineEndRedirected() {
  pc_.WriteOutput(kLineEnd);
  output_column_ = 1;
}

}  // namespace mirval
