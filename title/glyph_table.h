#pragma once
// The stroke font as loaded from the font file, and its loader.
#include <array>
#include <cstdint>
#include <string>

#include "services/itemfile/itemfile.h"
#include "services/runtime/failure.h"

namespace mirval {

inline constexpr int kGlyphCount = 256;
inline constexpr int kStrokeSlots = 3;
inline constexpr std::string_view kFontFileName = "MIRVAL3.PCX";

struct GlyphTable {
  std::array<std::array<std::string, kStrokeSlots>, kGlyphCount> strokes;  // by GlyphIndex, slot
  std::array<int16_t, kGlyphCount> height{};   // vertical extent in pixels
  std::array<int16_t, kGlyphCount> advance{};  // horizontal advance in pixels
  int16_t line_step = 0;                       // `LineStep`: how far a wrap moves the pen down
  int16_t space_advance = 0;                   // `SpaceAdvance`: the space, and the look-ahead
};

// The renderer's pen and style; the caller sets the first five fields before each text.
struct TextPen {
  int16_t x = 0;             // left edge of the next glyph
  int16_t y = 0;             // top edge of the next glyph
  int16_t draw_colour = 0;   // `DrawColour`
  int16_t box_colour = 4;    // `BoxColour`: 4 or more draws no box
  int16_t glyph_bank = 127;  // `GlyphBank`: 128 is the alternate bank
  int16_t screen_width = 0;  // set by LoadFont
  int16_t right_edge = 0;    // pen x plus the current glyph's advance
  int16_t bottom_edge = 0;   // pen y plus the current glyph's height
};

// Reads the font file through the item reader into the table, and sets the pen's screen width.
void LoadFont(ItemReader& reader, GlyphTable& table, TextPen& pen);

}  // namespace mirval
