/*
 * Turns each character into a cursor move or a drawn cell in the raster's pixels. Every write
 * first compares the raster's reset count with the one last seen, so the cursor is homed before
 * use. The picture is presented only when pixels have changed.
 */
#include "services/raster/raster_console.h"

#include "machine/cp437.h"
#include "machine/font8x8.h"

namespace mirval {
namespace {

constexpr int kCellSizePx = machine::kGlyphSizePx;  // one cell of the text grid, both ways

}  // namespace

void RasterConsole::WriteConsoleCharacter(uint8_t character) {
  if (!raster_.in_graphics()) return;
  if (Reset()) {
    row_ = 1;
    column_ = 1;
    // Marks this reset as handled; otherwise every later character would go home again.
    resets_seen_ = raster_.stroke_resets();
  }
  switch (character) {
    case machine::kCarriageReturn:
      column_ = 1;
      return;
    case machine::kLineFeed:
      if (NextRow()) raster_.Present(machine::Frame::kDrawing);
      return;
    case machine::kBell:
      return;
    case machine::kBackspaceCode:
      if (column_ > 1) --column_;
      return;
    default:
      break;
  }
  DrawCell(character);
  // The wrap is immediate: a character drawn at row 25, column 40 scrolls up at once.
  if (++column_ > kTextColumns) {
    column_ = 1;
    NextRow();
  }
  raster_.Present(machine::Frame::kDrawing);
}

bool RasterConsole::NextRow() {
  if (row_ < kTextRows) {
    ++row_;
    return false;
  }
  raster_.ScrollUp(kCellSizePx);
  return true;
}

// The whole cell is drawn: glyph pixels in the highest colour, the rest in colour 0.
void RasterConsole::DrawCell(uint8_t character) {
  const auto glyph = machine::FontGlyph(character);
  // Plot checks no bounds; column 40 gives 312, so the cell ends at pixel 319.
  const int left = (column_ - 1) * kCellSizePx;
  const int top = (row_ - 1) * kCellSizePx;
  const uint8_t foreground = raster_.mode()->highest_colour;
  for (int row = 0; row < kCellSizePx; ++row) {
    for (int column = 0; column < kCellSizePx; ++column) {
      const bool ink = (glyph[static_cast<size_t>(row)] & (0x80 >> column)) != 0;
      raster_.Plot(left + column, top + row, ink ? foreground : 0);
    }
  }
}

}  // namespace mirval
