#pragma once
// Pictures of a stroke font: a sheet of every glyph, and one text as the title programs draw it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fonttool/font_file.h"

namespace mirval::fonttool {

// What the sheet could not show as it should.
struct SheetOutcome {
  int failing_glyphs = 0;      // glyphs drawn as marked empty cells
  bool font_problems = false;  // the font does not load as it stands
};

// Both banks in a grid of cells, each glyph drawn as RenderText draws it alone, with its glyph
// code and the character that draws it below; only the rows that hold a glyph. Written as a
// palette PNG in the colours of the 4- or 16-colour mode. Throws ToolError when the PNG cannot
// be written.
SheetOutcome WriteSheet(const std::filesystem::path& font, int colours, const std::string& out);

struct TextRequest {
  std::string text;               // code page 437 codes
  int colours = 16;               // the mode: 4 or 16 colours
  int16_t glyph_bank = 127;       // `GlyphBank`: 128 is the alternate bank
  std::optional<int16_t> colour;  // `DrawColour`; none: the mode's highest colour
  int16_t x = 0;                  // where the pen starts
  int16_t y = 0;
};

// Draws the text with the font as RenderText draws it on the 320 x 200 screen and writes the
// screen as the snapshot does. When the font does not load or a glyph of the text fails, writes
// nothing and gives the finding that says why. Throws ToolError when the PNG cannot be written.
std::optional<Finding> WriteTextPicture(const std::filesystem::path& font,
                                        const TextRequest& request, const std::string& out);

}  // namespace mirval::fonttool
