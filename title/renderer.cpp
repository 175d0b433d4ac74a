#include "title/renderer.h"

#include <cstdlib>
#include <string>

#include "services/runtime/int16.h"

namespace mirval {
namespace {

constexpr int16_t kDefaultLineStyle = -1;

}  // namespace

void TextRenderer::RenderText(std::string_view text) {
  const std::string colour_command = "C" + std::to_string(std::abs(int32_t{pen_.draw_colour}));
  for (const char character : text) {
    const auto code = static_cast<uint8_t>(character);
    const int index = (pen_.glyph_bank == kAlternateBank && code != ' ') ? code + 128 : code;
    try {
      DrawGlyph(index, colour_command);
    } catch (Failure& failure) {
      failure.subject().glyph = index;
      failure.subject().character = code;
      throw;
    }
  }
}

void TextRenderer::DrawGlyph(int index, const std::string& colour_command) {
  // An alternate-bank code of 128 or more has no glyph: it draws nothing and takes no room.
  const bool in_table = index < kGlyphCount;
  const auto glyph = static_cast<size_t>(in_table ? index : 0);

  FitGlyph(index);
  if (pen_.box_colour < kNoBox) {
    raster_.SetFirstPoint(pen_.x, pen_.y);
    raster_.SetSecondPoint(Sub16(pen_.right_edge, 1), Sub16(pen_.bottom_edge, 1));
    raster_.FillBox(pen_.box_colour, kDefaultLineStyle);
  }
  // Put the stroke pen on the glyph's corner without changing the picture.
  raster_.SetFirstPoint(pen_.x, pen_.y);
  const int16_t corner_colour = raster_.ReadPixel(pen_.x, pen_.y);
  raster_.SetPixel(corner_colour);

  strokes_.RunStrokes(colour_command);
  if (in_table) {
    for (size_t slot = 0; slot < kStrokeSlots; ++slot) {
      const std::string_view stroke_string = glyphs_.strokes.Text(glyph, slot);
      if (!stroke_string.empty()) strokes_.RunStrokes(stroke_string);
    }
  }

  // Advance, breaking the line as soon as not even a space would fit behind the glyph.
  pen_.x = pen_.right_edge;
  if (Add16(pen_.x, glyphs_.space_advance) > pen_.screen_width) {
    pen_.x = 0;
    pen_.y = Add16(pen_.y, glyphs_.line_step);
    if (Add16(pen_.y, glyphs_.line_step) > kScreenBottom) pen_.y = 0;
  }
}

void TextRenderer::FitGlyph(int index) {
  const bool in_table = index < kGlyphCount;
  const int16_t advance = in_table ? glyphs_.advance[static_cast<size_t>(index)] : 0;
  const int16_t height = in_table ? glyphs_.height[static_cast<size_t>(index)] : 0;
  for (;;) {
    pen_.right_edge = Add16(pen_.x, advance);
    if (pen_.right_edge > pen_.screen_width) {
      // From the left edge it is too wide still: it can never fit.
      if (pen_.x == 0) Raise(error::kIllegalFunctionCall, CallSite::current());
      pen_.x = 0;
      pen_.y = Add16(pen_.y, glyphs_.line_step);
      continue;
    }
    pen_.bottom_edge = Add16(pen_.y, height);
    if (pen_.bottom_edge > kScreenBottom) {
      // From the top it is too tall still: it can never fit.
      if (pen_.y == 0) Raise(error::kIllegalFunctionCall, CallSite::current());
      pen_.y = 0;
      pen_.x = 0;
      continue;
    }
    return;
  }
}

}  // namespace mirval
