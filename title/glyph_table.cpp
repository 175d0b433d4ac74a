#include "title/glyph_table.h"

#include "services/raster/raster.h"

namespace mirval {
namespace {

constexpr int16_t kFontFile = 1;
// A glyph whose height is this keeps its stroke strings when it is defined again.
constexpr int16_t kKeepStrokesHeight = 99;

}  // namespace

void LoadFont(ItemReader& reader, GlyphTable& table, TextPen& pen) {
  pen.screen_width = kScreenWidthPx;
  reader.OpenItemFile(kFontFileName, kFontFile, kDefaultRecordLength, kSequentialInput);
  int16_t glyph = 0, height = 0, advance = 0, stroke_count = 0;
  for (;;) {
    // record head -> glyph height advance stroke-count
    reader.BeginItemStatement(kFontFile);
    reader.ReadIntegerItem(glyph);
    reader.ReadIntegerItem(height);
    reader.ReadIntegerItem(advance);
    reader.ReadIntegerItem(stroke_count);
    reader.EndItemStatement();
    // Only glyph 0 ends the records.
    if (glyph == 0) break;

    // A glyph outside the table, or strokes beyond its three slots, are read and dropped so
    // that the file stays in step.
    const bool in_table = glyph >= 1 && glyph < kGlyphCount;
    const auto index = static_cast<size_t>(in_table ? glyph : 0);
    std::string dropped;
    for (int slot = 0; slot < stroke_count; ++slot) {
      // Read straight into its slot: a failing read leaves the slot as it was.
      const bool kept =
          in_table && slot < kStrokeSlots && table.height[index] != kKeepStrokesHeight;
      reader.BeginItemStatement(kFontFile);
      reader.ReadStringItem(kept ? table.strokes[index][static_cast<size_t>(slot)] : dropped);
      reader.EndItemStatement();
    }
    if (in_table) {
      table.height[index] = height;
      table.advance[index] = advance;
    }
  }
  const int16_t closing[] = {kFontFile};
  reader.CloseItemFile(closing);
  table.line_step = height;
  table.space_advance = advance;
  table.height[' '] = table.line_step;
  table.advance[' '] = table.space_advance;
}

}  // namespace mirval
