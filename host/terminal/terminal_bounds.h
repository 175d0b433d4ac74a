#pragma once
// What a terminal tells of its size is believed only within sane bounds: a lying or broken one
// (a cell of 20,000,000 pixels, 10,000 x 10,000 cells) must not make the program take gigabytes
// or overflow its arithmetic. A size outside them counts as no answer at all.
#include <cstdint>

namespace host {

inline constexpr int64_t kMostCellPx = 256;       // a cell's width or height in pixels
inline constexpr int64_t kMostCells = 4096;       // columns or rows
inline constexpr int64_t kMostPicturePx = 16384;  // a picture in the terminal's pixels, a side

// A size in cells that can be believed.
constexpr bool SaneCells(int64_t columns, int64_t rows) {
  return columns >= 1 && rows >= 1 && columns <= kMostCells && rows <= kMostCells;
}

// A cell size in pixels that can be believed.
constexpr bool SaneCellSize(int64_t width_px, int64_t height_px) {
  return width_px >= 1 && height_px >= 1 && width_px <= kMostCellPx && height_px <= kMostCellPx;
}

}  // namespace host
