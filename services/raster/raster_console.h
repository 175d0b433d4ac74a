#pragma once
// The DOS console while a graphics mode is in force: characters drawn over the picture.
#include <cstdint>

#include "services/raster/raster.h"
#include "services/runtime/runtime.h"

namespace mirval {

// Characters drawn over the raster's picture at the text cursor, in 8 x 8 cells of the 40 x 25
// text grid, in the mode's highest colour number; at the last row the picture scrolls up a cell.
// The cursor goes home whenever the raster's drawing state is reset (a mode set, a graphics
// clear). Outside a graphics mode nothing is drawn.
class RasterConsole final : public GraphicsConsole {
 public:
  explicit RasterConsole(Raster& raster) : raster_(raster), resets_seen_(raster.stroke_resets()) {}

  void WriteConsoleCharacter(uint8_t character) override;
  // The text cursor, from 1.
  int cursor_row() const { return Reset() ? 1 : row_; }
  int cursor_column() const { return Reset() ? 1 : column_; }

 private:
  bool Reset() const { return raster_.stroke_resets() != resets_seen_; }
  bool NextRow();  // true when the picture scrolled
  void DrawCell(uint8_t character);

  Raster& raster_;
  uint32_t resets_seen_;  // the raster's resets when the cursor was last placed
  int row_ = 1;
  int column_ = 1;
};

}  // namespace mirval
