#include "title/card_layout.h"

namespace mirval {

void SetPenForTitleText(TextPen& pen, size_t number, const DisplayVariant& variant) {
  const TitleText& title = kTitleTexts[number];
  pen.x = title.pen_x;
  pen.y = title.pen_y;
  pen.draw_colour = variant.text_colours[number];
  pen.box_colour = title.box_colour;
  // The bank of the last text before that chose one; the pen's own before any did.
  for (size_t text = number + 1; text-- > 0;) {
    if (kTitleTexts[text].glyph_bank != 0) {
      pen.glyph_bank = kTitleTexts[text].glyph_bank;
      return;
    }
  }
}

}  // namespace mirval
