#pragma once
// The stroke font as loaded from the font file, and its loader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/itemfile/itemfile.h"
#include "services/runtime/failure.h"

namespace mirval {

inline constexpr int kGlyphCount = 256;
inline constexpr int kStrokeSlots = 3;
inline constexpr std::string_view kFontFileName = "MIRVAL3.PCX";

// The stroke strings of every glyph's slots, all empty at first. They are kept in one text with
// a span per slot: loading the font's few hundred strings then grows one allocation instead of
// making one each, and the table is 6 KiB of spans, not 25 KiB of string objects (a fresh
// process pays about 2.5 us for each page it first touches).
class StrokeStrings {
 public:
  // Replaced texts stay in the store until they are more than the live ones and more than this:
  // however often a font defines a glyph again, the store holds the slots' texts and at most as
  // much again, or this much; and the live texts are copied afresh at most once for this many
  // replaced bytes.
  static constexpr size_t kReplacedBytesKept = 4096;

  // The text of a slot, valid until the next Set.
  std::string_view Text(size_t glyph, size_t slot) const {
    const Span span = spans_[glyph][slot];
    return {texts_.data() + span.offset, span.length};
  }
  // Replaces the text of a slot; `text` may be a view of this store. When it throws, the slot is
  // as it was.
  void Set(size_t glyph, size_t slot, std::string_view text);
  // Makes room for this many bytes of texts in all.
  void Reserve(size_t bytes) { texts_.reserve(bytes); }
  // The bytes the store holds: the slots' texts, and replaced texts not yet dropped.
  size_t stored_bytes() const { return texts_.size(); }

  // Equal when every slot's text is.
  friend bool operator==(const StrokeStrings& left, const StrokeStrings& right);

 private:
  struct Span {
    uint32_t offset = 0;  // in texts_
    uint32_t length = 0;
  };
  // Copies the live texts to a store of their own, with `text` in the place of `replaced`'s.
  void StoreAfresh(Span& replaced, std::string_view text, size_t live_bytes);

  std::string texts_;
  std::array<std::array<Span, kStrokeSlots>, kGlyphCount> spans_{};  // by GlyphIndex, slot
  size_t live_bytes_ = 0;  // the slots' lengths together; the rest of texts_ is replaced texts
};

struct GlyphTable {
  StrokeStrings strokes;                       // by GlyphIndex, slot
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
