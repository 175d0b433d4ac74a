#pragma once
// The 8 x 8 character glyphs of the graphics modes' text grid.
#include <cstdint>
#include <span>

namespace machine {

// Each glyph is this many pixels wide and tall.
inline constexpr int kGlyphSizePx = 8;

// The glyph of a code page 437 code: a row byte for each pixel row, top row first, bit 7 the
// leftmost pixel.
std::span<const uint8_t, kGlyphSizePx> FontGlyph(uint8_t code);

}  // namespace machine
