/*
 * Judges a font by where the lit pixels of the title card's texts fall. The font's bytes pass
 * through an in-memory disk and LoadFont into a glyph table, and the texts drawn with it become
 * lists of pixels. Those lists are compared by bounding box, carried through the block moves in
 * table order, and compared again. The first misfit met ends the check, and its sentence is the
 * result. Failures from loading or drawing become sentences too.
 */
#include "fonttool/card_fit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fonttool/headless_screen.h"
#include "machine/disk.h"
#include "services/runtime/messages.h"
#include "title/card_layout.h"
#include "title/renderer.h"

namespace mirval::fonttool {
namespace {

using Screen = machine::GraphicsScreen;

struct Pixel {
  int x = 0;
  int y = 0;
};

// The pixels a text of the card draws, or drew: texts drawn from one place taken together.
struct CardText {
  std::string name;  // the texts, quoted, for saying which one does not fit
  std::vector<Pixel> ink;
};

// Drive C: holding only the font, from memory: the importer tries heights without writing them.
class FontDisk final : public machine::Disk {
 public:
  // Keeps a view, not a copy: the font's bytes must outlive the disk and the files opened from it.
  explicit FontDisk(std::string_view bytes) : bytes_(bytes) {}

  // The name must equal kFontFileName exactly; any other path is reported as not found.
  machine::DiskOpening Open(std::string_view path) override {
    machine::DiskOpening opening;
    if (path == kFontFileName) {
      opening.file = std::make_unique<File>(bytes_);
    } else {
      opening.fault = machine::DiskFault::kFileNotFound;
    }
    return opening;
  }

 private:
  class File final : public machine::DiskFile {
   public:
    explicit File(std::string_view bytes) : bytes_(bytes) {}
    // Advances by the bytes delivered, not by those asked for, so a short read leaves the position
    // at the end of the font.
    machine::DiskTransfer Read(std::span<uint8_t> buffer) override {
      const machine::DiskTransfer read = ReadAt(at_, buffer);
      at_ += read.bytes;
      return read;
    }
    machine::DiskTransfer ReadAt(uint64_t offset, std::span<uint8_t> buffer) const override {
      // Besides ending the file, this keeps the subtraction below from wrapping round for an
      // offset past the end.
      if (offset >= bytes_.size()) return {};
      const size_t count = std::min<size_t>(buffer.size(), bytes_.size() - offset);
      std::memcpy(buffer.data(), bytes_.data() + offset, count);
      return {count, machine::DiskFault::kNone};
    }
    machine::DiskFault Close() override { return machine::DiskFault::kNone; }

   private:
    std::string_view bytes_;
    uint64_t at_ = 0;
  };

  std::string_view bytes_;
};

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"') quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

std::string AreaText(const BlockArea& area) {
  return std::to_string(area.left) + "," + std::to_string(area.top) + " to " +
         std::to_string(area.right) + "," + std::to_string(area.bottom);
}

// All four edges belong to the area: one from 10 to 19 holds ten columns.
bool Inside(const BlockArea& area, const Pixel& pixel) {
  return pixel.x >= area.left && pixel.x <= area.right && pixel.y >= area.top &&
         pixel.y <= area.bottom;
}

// The smallest area holding the ink; none for a text without any.
std::optional<BlockArea> Bounds(const std::vector<Pixel>& ink) {
  if (ink.empty()) return std::nullopt;
  // Starts inside out so that the first pixel sets all four edges: a lone pixel at 5,7 gives 5,7
  // to 5,7.
  BlockArea bounds{kScreenWidthPx, kScreenHeightPx, -1, -1};
  for (const Pixel& pixel : ink) {
    bounds.left = static_cast<int16_t>(std::min<int>(bounds.left, pixel.x));
    bounds.top = static_cast<int16_t>(std::min<int>(bounds.top, pixel.y));
    bounds.right = static_cast<int16_t>(std::max<int>(bounds.right, pixel.x));
    bounds.bottom = static_cast<int16_t>(std::max<int>(bounds.bottom, pixel.y));
  }
  return bounds;
}

// Edges are inclusive, so areas ending at 19 and starting at 19 overlap, while 19 and 20 only
// touch. Callers pass bounding boxes, so two texts can collide without sharing a pixel.
bool Overlap(const BlockArea& one, const BlockArea& other) {
  return one.left <= other.right && other.left <= one.right && one.top <= other.bottom &&
         other.top <= one.bottom;
}

// Each text drawn alone as the card draws it; a text drawn from the place of the one before
// joins it. Throws Failure when a glyph cannot be drawn.
std::vector<CardText> DrawTexts(const GlyphTable& glyphs) {
  HeadlessScreen screen(kSixteenColourVariant);
  Raster& raster = screen.raster();
  std::vector<CardText> texts;
  for (size_t number = 0; number < kTitleTexts.size(); ++number) {
    const TitleText& title = kTitleTexts[number];
    // Cleared for joined texts as well, so each scan below finds one text's pixels; joining
    // happens in the ink list, where a pixel lit by both texts stands twice.
    raster.ClearScreen();
    TextPen pen;
    pen.screen_width = kScreenWidthPx;
    SetPenForTitleText(pen, number, kSixteenColourVariant);
    TextRenderer(raster, screen.strokes(), glyphs, pen).RenderText(title.text);
    // Compares with the text just before only, so texts sharing a place must stand next to each
    // other in the table. The first never joins, which also makes texts.back() valid below.
    const bool joins = number > 0 && title.pen_x == kTitleTexts[number - 1].pen_x &&
                       title.pen_y == kTitleTexts[number - 1].pen_y;
    if (!joins) texts.emplace_back();
    CardText& text = texts.back();
    text.name += (text.name.empty() ? "" : " and ") + Quoted(title.text);
    const Screen& pixels = raster.screen();
    for (int y = 0; y < Screen::kHeightPx; ++y) {
      for (int x = 0; x < Screen::kWidthPx; ++x) {
        if (pixels.At(x, y) != 0) text.ink.push_back({x, y});
      }
    }
  }
  return texts;
}

// Names the first overlapping pair in table order; a text without ink has no bounds and collides
// with nothing. The words in where end the sentence.
std::optional<std::string> Collision(const std::vector<CardText>& texts, const char* where) {
  for (size_t one = 0; one < texts.size(); ++one) {
    for (size_t other = one + 1; other < texts.size(); ++other) {
      const std::optional<BlockArea> a = Bounds(texts[one].ink);
      const std::optional<BlockArea> b = Bounds(texts[other].ink);
      if (a && b && Overlap(*a, *b)) {
        return texts[one].name + " runs into " + texts[other].name + " " + where;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CardMisfit(const GlyphTable& glyphs) {
  std::vector<CardText> texts;
  try {
    texts = DrawTexts(glyphs);
  } catch (const Failure& failure) {
    return "a text of the card cannot be drawn: " + std::string(MessageOf(failure.code()));
  }
  if (auto collision = Collision(texts, "where they are drawn")) return collision;
  // Whatever a move leaves of a text behind stays there as a fragment; the exclusive-or of the
  // placements clears the captured area and puts the block down only where it ends.
  for (size_t number = 0; number < kBlockMoves.size(); ++number) {
    const BlockMove& move = kBlockMoves[number];
    // Only the start and end of a move count here, not the places between.
    const BlockPlace end = FinalPlace(move);
    for (CardText& text : texts) {
      const auto taken = std::count_if(text.ink.begin(), text.ink.end(), [&](const Pixel& pixel) {
        return Inside(move.capture, pixel);
      });
      // Also passes over a text without ink, for which none taken would equal all taken.
      if (taken == 0) continue;
      if (static_cast<size_t>(taken) != text.ink.size()) {
        return text.name + " does not fit in the block that move " + std::to_string(number + 1) +
               " takes (" + AreaText(move.capture) + ")";
      }
      for (Pixel& pixel : text.ink) {
        // Shifts by the distance between the captured corner and the final one: with a capture
        // from 10 that ends at 50, a pixel at 12 goes to 52. The ink is changed in place, so later
        // moves test the text where earlier ones left it.
        pixel.x += end.x - move.capture.left;
        pixel.y += end.y - move.capture.top;
      }
    }
  }
  return Collision(texts, "where they end");
}

std::optional<std::string> CardMisfitOfFont(std::string_view font_file) {
  FontDisk disk(font_file);
  ItemReader reader(disk);
  GlyphTable glyphs;
  // Needed only for the call to LoadFont; drawing sets up its own pen for each text.
  TextPen pen;
  try {
    LoadFont(reader, glyphs, pen);
  } catch (const Failure& failure) {
    return "the font does not load: " + std::string(MessageOf(failure.code()));
  }
  return CardMisfit(glyphs);
}

}  // namespace mirval::fonttool
