#pragma once
// Draws texts with the stroke font: glyphs left to right from the pen, wrapping at the screen's
// right and bottom edges.
#include <string>
#include <string_view>

#include "services/raster/raster.h"
#include "services/strokes/strokes.h"
#include "title/glyph_table.h"

namespace mirval {

inline constexpr int16_t kAlternateBank = 128;
inline constexpr int16_t kScreenBottom = kScreenHeightPx;
inline constexpr int16_t kNoBox = 4;

class TextRenderer final {
 public:
  TextRenderer(Raster& raster, StrokeInterpreter& strokes, const GlyphTable& glyphs, TextPen& pen)
      : raster_(raster), strokes_(strokes), glyphs_(glyphs), pen_(pen) {}

  // Draws the text at the pen; the pen is left where the next glyph would have gone.
  void RenderText(std::string_view text);

 private:
  void DrawGlyph(int index, const std::string& colour_command);
  void FitGlyph(int index);

  Raster& raster_;
  StrokeInterpreter& strokes_;
  const GlyphTable& glyphs_;
  TextPen& pen_;
};

}  // namespace mirval
