/*
 * Paints the text screen cell by cell into one buffer of colour numbers, taking shapes from the
 * font and colours from each cell's attribute.
 */
#include "machine/text_picture.h"

#include <cstddef>

#include "machine/font8x8.h"

namespace machine {

TextPicture DrawTextScreen(const TextScreen& screen) {
  constexpr int kCellWidthPx = kGlyphSizePx;
  constexpr int kCellHeightPx = 2 * kGlyphSizePx;
  TextPicture picture;
  picture.width_px = screen.width * kCellWidthPx;
  picture.height_px = screen.height * kCellHeightPx;
  picture.colours.resize(static_cast<size_t>(picture.width_px) *
                         static_cast<size_t>(picture.height_px));
  for (int row = 1; row <= screen.height; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      const TextCell& cell = screen.At(row, column);
      const auto [foreground, background] = ColourNumbersOf(cell.attribute);
      const auto glyph = FontGlyph(cell.character);
      for (int y = 0; y < kCellHeightPx; ++y) {
        // Each glyph row serves two picture rows: y 6 and y 7 both read row 3.
        const uint8_t bits = glyph[static_cast<size_t>(y / 2)];
        // Cells count from 1, pixels from 0: on 80 columns, row 2, column 3, y 5 starts at 21 *
        // 640 + 16 = 13456.
        uint8_t* out = &picture.colours[static_cast<size_t>((row - 1) * kCellHeightPx + y) *
                                            static_cast<size_t>(picture.width_px) +
                                        static_cast<size_t>((column - 1) * kCellWidthPx)];
        for (int x = 0; x < kCellWidthPx; ++x) {
          out[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
      }
    }
  }
  return picture;
}

}  // namespace machine
