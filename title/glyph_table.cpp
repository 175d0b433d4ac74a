#include "title/glyph_table.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "services/raster/raster.h"

namespace mirval {
namespace {

constexpr int16_t kFontFile = 1;
// A glyph whose height is this keeps its stroke strings when it is defined again.
constexpr int16_t kKeepStrokesHeight = 99;
// Room for the stroke strings from the start: the shipped font's are 14,008 bytes. Growing to
// them instead copies them over and over and touches about 4 more fresh pages (about 10 us of a
// run's 0.4 ms, measured); a larger font grows the store.
constexpr size_t kStrokeBytesReserved = 16384;

// Spans hold 32-bit offsets; no font comes near, as a string is shorter than 32 KiB.
void CheckStoreFits(size_t start, size_t length) {
  if (length > std::numeric_limits<uint32_t>::max() - start) {
    throw std::length_error("the stroke strings hold over 4 GiB");
  }
}

}  // namespace

void StrokeStrings::Set(size_t glyph, size_t slot, std::string_view text) {
  Span& span = spans_[glyph][slot];
  CheckStoreFits(texts_.size(), text.size());
  const size_t live_bytes = live_bytes_ - span.length + text.size();
  // A text that fits where the old one was goes there, a longer one at the end.
  const bool in_place = text.size() <= span.length;
  const size_t stored_bytes = texts_.size() + (in_place ? 0 : text.size());
  if (stored_bytes - live_bytes > std::max(live_bytes, kReplacedBytesKept)) {
    StoreAfresh(span, text, live_bytes);
  } else if (in_place) {
    texts_.replace(span.offset, text.size(), text);
  } else {
    const auto offset = static_cast<uint32_t>(texts_.size());
    texts_.append(text);
    span.offset = offset;
  }
  span.length = static_cast<uint32_t>(text.size());
  live_bytes_ = live_bytes;
}

// Nothing throws after the reserve, so no span changes unless all do; `text` is copied before the
// old store goes.
void StrokeStrings::StoreAfresh(Span& replaced, std::string_view text, size_t live_bytes) {
  std::string kept;
  kept.reserve(live_bytes);
  for (auto& glyph_spans : spans_) {
    for (Span& span : glyph_spans) {
      if (&span == &replaced) continue;
      const auto offset = static_cast<uint32_t>(kept.size());
      kept.append(texts_, span.offset, span.length);
      span.offset = offset;
    }
  }
  replaced.offset = static_cast<uint32_t>(kept.size());
  kept.append(text);
  texts_.swap(kept);
}

bool operator==(const StrokeStrings& left, const StrokeStrings& right) {
  for (size_t glyph = 0; glyph < kGlyphCount; ++glyph) {
    for (size_t slot = 0; slot < kStrokeSlots; ++slot) {
      if (left.Text(glyph, slot) != right.Text(glyph, slot)) return false;
    }
  }
  return true;
}

void LoadFont(ItemReader& reader, GlyphTable& table, TextPen& pen) {
  pen.screen_width = kScreenWidthPx;
  reader.OpenItemFile(kFontFileName, kFontFile, kDefaultRecordLength, kSequentialInput);
  int16_t glyph = 0, height = 0, advance = 0, stroke_count = 0;
  // Every string is read here first, so that one that fails leaves its slot as it was; the one
  // string keeps its room from read to read.
  std::string stroke_string;
  FailingOnMemory(error::kOutOfStringSpace, CallSite::current(),
                  [&] { table.strokes.Reserve(kStrokeBytesReserved); });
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
    for (int slot = 0; slot < stroke_count; ++slot) {
      const CallSite site = CallSite::current();
      reader.BeginItemStatement(kFontFile);
      reader.ReadStringItem(stroke_string, site);
      reader.EndItemStatement();
      if (in_table && slot < kStrokeSlots && table.height[index] != kKeepStrokesHeight) {
        FailingOnMemory(error::kOutOfStringSpace, site, [&] {
          table.strokes.Set(index, static_cast<size_t>(slot), stroke_string);
        });
      }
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
