#pragma once
// The 8 x 8 character glyphs of the graphics modes' text grid.
#include <cstdint>
#include <span>

namespace machine {

// The glyph of a code page 437 code: 8 row bytes, top row first, bit 7 the leftmost pixel.
std::span<const uint8_t, 8> FontGlyph(uint8_t code);

}  // namespace machine
