#pragma once
// Whether the title card reads with a font: each of its texts drawn with the font as the card
// draws it, then followed through the card's block moves.
#include <optional>
#include <string>
#include <string_view>

#include "title/glyph_table.h"

namespace mirval::fonttool {

// Why the card would not read with these glyphs, one line; none when it reads. A text reads when
// every block move takes all of it or none of it, so that it moves whole, and it lies clear of
// the other texts where it is drawn and where it ends (texts drawn from one place are one text).
std::optional<std::string> CardMisfit(const GlyphTable& glyphs);

// The same for a font file's bytes, loaded as LoadFont loads MIRVAL3.PCX; a font that does not
// load does not read either.
std::optional<std::string> CardMisfitOfFont(std::string_view font_file);

}  // namespace mirval::fonttool
