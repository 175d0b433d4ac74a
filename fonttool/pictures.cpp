#include "fonttool/pictures.h"

#include <algorithm>
#include <string_view>

#include "fonttool/headless_screen.h"
#include "host/capture/png_writer.h"
#include "host/capture/snapshot.h"
#include "machine/font8x8.h"
#include "services/runtime/messages.h"
#include "title/renderer.h"

namespace mirval::fonttool {
namespace {

constexpr int kBankSize = 128;     // glyphs of a bank; the alternate bank starts here
constexpr int kColumns = 16;       // cells in a row of the sheet
constexpr int kCharacterPx = 8;    // the console font's cells are 8 x 8
constexpr int kBorderPx = 8;       // around the whole sheet
constexpr int kMarginPx = 2;       // around each glyph's box within its cell
constexpr int kCellGapPx = 8;      // between neighbouring cells, across and down
constexpr int kSmallestBoxPx = 8;  // a glyph's box is the largest glyph's, within these
constexpr int kLargestBoxPx = 64;
constexpr int kLabelDigits = 3;    // a glyph code is up to three digits
constexpr int16_t kCornerX = 100;  // where each glyph is drawn on the screen, with room on
constexpr int16_t kCornerY = 60;   // every side for strokes that leave its box
constexpr int kNeverDrawnGlyph = ' ' + kBankSize;  // a space draws glyph 32 in both banks
constexpr int16_t kPlainBank = 127;                // any bank but 128; the card's own choice

// The colour numbers of the sheet's parts.
struct SheetColours {
  int16_t plain_glyph;      // the strokes of the plain bank's glyphs
  int16_t alternate_glyph;  // and of the alternate bank's
  uint8_t label;            // the code and character below a glyph
  uint8_t empty_label;      // the same below a glyph the font leaves out
  uint8_t heading;          // the lines above the banks
  uint8_t mark;             // the cross over a glyph that fails
};
// Black, cyan, magenta and light grey; the 16 standard colours.
constexpr SheetColours kFourColourSheet{3, 1, 3, 1, 1, 2};
constexpr SheetColours kSixteenColourSheet{15, 10, 7, 8, 14, 12};

// The sheet's picture: one colour number a pixel.
class Picture {
 public:
  Picture(int width, int height)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[Index(x, y)] = colour;
  }

  // Characters of the console font, left to right from (x, y), the top-left corner.
  void Write(int x, int y, std::string_view text, uint8_t colour) {
    for (const char character : text) {
      const auto rows = machine::FontGlyph(static_cast<uint8_t>(character));
      for (int row = 0; row < kCharacterPx; ++row) {
        for (int column = 0; column < kCharacterPx; ++column) {
          if (rows[static_cast<size_t>(row)] & (0x80 >> column)) Set(x + column, y + row, colour);
        }
      }
      x += kCharacterPx;
    }
  }

  // A frame round the box and both its diagonals.
  void Cross(int x, int y, int width, int height, uint8_t colour) {
    for (int column = 0; column < width; ++column) {
      Set(x + column, y, colour);
      Set(x + column, y + height - 1, colour);
    }
    for (int row = 0; row < height; ++row) {
      Set(x, y + row, colour);
      Set(x + width - 1, y + row, colour);
      const int across = (width - 1) * row / std::max(height - 1, 1);
      Set(x + across, y + row, colour);
      Set(x + width - 1 - across, y + row, colour);
    }
  }

  // A width x height part of the screen from (from_x, from_y), placed at (x, y).
  void Copy(const machine::GraphicsScreen& screen, int from_x, int from_y, int width, int height,
            int x, int y) {
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const int screen_x = from_x + column;
        const int screen_y = from_y + row;
        if (screen_x < 0 || screen_x >= machine::GraphicsScreen::kWidthPx || screen_y < 0 ||
            screen_y >= machine::GraphicsScreen::kHeightPx) {
          continue;
        }
        Set(x + column, y + row, screen.At(screen_x, screen_y));
      }
    }
  }

  void WritePng(const machine::GraphicsScreen& screen, const std::string& path) const {
    std::vector<machine::Rgb> palette;
    for (int number = 0; number < screen.colour_count; ++number) {
      palette.push_back(screen.ColourOf(static_cast<uint8_t>(number)));
    }
    std::string why;
    if (!host::PngWriter().WriteFile(host::PngImage{width_, height_, palette, pixels_, {}}, path,
                                     &why)) {
      throw ToolError(path + ": " + why);
    }
  }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y * width_ + x); }

  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

bool Defined(const FontReading& reading, int glyph) {
  return reading.sources[static_cast<size_t>(glyph)].record_number != 0;
}

// The rows of a bank (0 to 7) that hold a glyph the font defines.
std::vector<int> RowsOfBank(const FontReading& reading, int bank_start) {
  std::vector<int> rows;
  for (int row = 0; row < kBankSize / kColumns; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int glyph = bank_start + row * kColumns + column;
      if (glyph != 0 && Defined(reading, glyph)) {
        rows.push_back(row);
        break;
      }
    }
  }
  return rows;
}

// The box every glyph is shown in: as wide as the widest glyph and as tall as the tallest.
struct GlyphBox {
  int width_px = kSmallestBoxPx;
  int height_px = kSmallestBoxPx;
};

GlyphBox BoxOf(const FontReading& reading) {
  GlyphBox box;
  for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
    if (!Defined(reading, glyph)) continue;
    const int advance = reading.table.advance[static_cast<size_t>(glyph)];
    const int height = reading.table.height[static_cast<size_t>(glyph)];
    if (advance <= kScreenWidthPx) box.width_px = std::max(box.width_px, advance);
    if (height <= kScreenHeightPx) box.height_px = std::max(box.height_px, height);
  }
  box.width_px = std::min(box.width_px, kLargestBoxPx);
  box.height_px = std::min(box.height_px, kLargestBoxPx);
  return box;
}

// Draws one glyph alone as RenderText draws it, its top-left corner at (kCornerX, kCornerY);
// false when it fails.
bool DrawGlyph(HeadlessScreen& screen, const FontReading& reading, int glyph, int16_t colour) {
  Raster& raster = screen.raster();
  raster.ClearScreen();  // a fresh stroke state, too
  if (glyph == kNeverDrawnGlyph) return false;
  TextPen pen;
  pen.screen_width = kScreenWidthPx;
  pen.x = kCornerX;
  pen.y = kCornerY;
  pen.draw_colour = colour;
  pen.box_colour = kNoBox;
  const bool alternate = glyph >= kBankSize;
  pen.glyph_bank = alternate ? kAlternateBank : kPlainBank;
  const char character = static_cast<char>(alternate ? glyph - kBankSize : glyph);
  TextRenderer renderer(raster, screen.strokes(), reading.table, pen);
  try {
    renderer.RenderText(std::string_view(&character, 1));
  } catch (const Failure&) {
    return false;
  }
  return true;
}

// The left edge of a text of so many characters, centred in a field that starts at `left`.
int Centred(int left, int field_px, size_t characters) {
  return left + (field_px - static_cast<int>(characters) * kCharacterPx) / 2;
}

// The sizes of a sheet's parts, from the box every glyph fits in.
struct SheetLayout {
  int box_width = 0;  // a glyph's picture with its margin
  int box_height = 0;
  int cell_width = 0;  // the picture and its two labels below
  int cell_height = 0;
  int pitch_x = 0;  // from one cell to the next, the gap included
  int pitch_y = 0;
  int heading_height = 0;
};

SheetLayout LayoutFor(const GlyphBox& box) {
  SheetLayout layout;
  layout.box_width = box.width_px + 2 * kMarginPx;
  layout.box_height = box.height_px + 2 * kMarginPx;
  layout.cell_width = std::max(layout.box_width, kLabelDigits * kCharacterPx);
  layout.cell_height = layout.box_height + 1 + kCharacterPx + 1 + kCharacterPx;
  layout.pitch_x = layout.cell_width + kCellGapPx;
  layout.pitch_y = layout.cell_height + kCellGapPx;
  layout.heading_height = kCharacterPx + kCellGapPx;
  return layout;
}

// One bank of glyphs on the sheet.
struct Bank {
  int start;              // its first glyph
  std::string heading;    // the line above it
  std::vector<int> rows;  // the rows shown
};

// One cell of the sheet: the glyph of the code in the bank, its corner at (x, y).
struct SheetCell {
  const Bank& bank;
  int code;
  int x;
  int y;
};

// Draws a cell: the glyph's picture (a cross where it fails to draw), its number and its
// character below. False when the glyph is defined and fails.
bool DrawCell(const SheetCell& cell, const FontReading& reading, const SheetColours& roles,
              const SheetLayout& layout, HeadlessScreen& screen, Picture& picture) {
  const int glyph = cell.bank.start + cell.code;
  const int box_x = cell.x + (layout.cell_width - layout.box_width) / 2;
  const bool defined = Defined(reading, glyph);
  bool drawn = true;
  if (defined) {
    const int16_t colour = cell.bank.start == 0 ? roles.plain_glyph : roles.alternate_glyph;
    drawn = DrawGlyph(screen, reading, glyph, colour);
    if (drawn) {
      picture.Copy(screen.raster().screen(), kCornerX - kMarginPx, kCornerY - kMarginPx,
                   layout.box_width, layout.box_height, box_x, cell.y);
    } else {
      picture.Cross(box_x, cell.y, layout.box_width, layout.box_height, roles.mark);
    }
  }
  const uint8_t label = defined ? roles.label : roles.empty_label;
  const std::string number = std::to_string(glyph);
  const int label_y = cell.y + layout.box_height + 1;
  picture.Write(Centred(cell.x, layout.cell_width, number.size()), label_y, number, label);
  const char character = static_cast<char>(cell.code);
  picture.Write(Centred(cell.x, layout.cell_width, 1), label_y + kCharacterPx + 1,
                std::string_view(&character, 1), label);
  return drawn;
}

// The failures of opening a file, which stand at no place in it.
bool FailsAtOpening(FailureCode code) {
  return code == error::kBadFileNameOrNumber || code == error::kFileNotFound ||
         code == error::kFileAlreadyOpen || code == error::kBadFileName ||
         code == error::kDeviceUnavailable || code == error::kPermissionDenied ||
         code == error::kPathFileAccessError || code == error::kPathNotFound;
}

}  // namespace

SheetOutcome WriteSheet(const std::filesystem::path& font, int colours, const std::string& out) {
  const FontReading reading = ReadFont(font);
  const SheetColours& roles = colours == 4 ? kFourColourSheet : kSixteenColourSheet;
  HeadlessScreen screen(VariantWithColours(colours));
  const SheetLayout layout = LayoutFor(BoxOf(reading));
  const Bank banks[] = {
      {0, "plain bank: glyph = character code", RowsOfBank(reading, 0)},
      {kBankSize, "alternate bank (128): glyph = code + 128", RowsOfBank(reading, kBankSize)},
  };
  int height = kBorderPx + layout.heading_height;
  for (const Bank& bank : banks) {
    height += kCellGapPx + layout.heading_height +
              std::max<int>(1, static_cast<int>(bank.rows.size())) * layout.pitch_y;
  }
  height += kBorderPx - kCellGapPx;
  const int width = 2 * kBorderPx + kColumns * layout.pitch_x - kCellGapPx;
  Picture picture(width, height);

  int y = kBorderPx;
  const std::string title = font.filename().string() + "  line step " +
                            std::to_string(reading.table.line_step) + ", space advance " +
                            std::to_string(reading.table.space_advance);
  picture.Write(kBorderPx, y, title, roles.heading);
  y += layout.heading_height;

  SheetOutcome outcome;
  outcome.font_problems = reading.has_problems();
  for (const Bank& bank : banks) {
    y += kCellGapPx;
    picture.Write(kBorderPx, y, bank.heading, roles.heading);
    y += layout.heading_height;
    if (bank.rows.empty()) {
      picture.Write(kBorderPx, y, "(no glyphs)", roles.empty_label);
      y += layout.pitch_y;
      continue;
    }
    for (const int row : bank.rows) {
      for (int column = 0; column < kColumns; ++column) {
        const int code = row * kColumns + column;
        // Glyph 0 marks the end of the records.
        if (bank.start + code == 0) continue;
        const int x = kBorderPx + column * layout.pitch_x;
        if (!DrawCell(SheetCell{bank, code, x, y}, reading, roles, layout, screen, picture)) {
          ++outcome.failing_glyphs;
        }
      }
      y += layout.pitch_y;
    }
  }
  picture.WritePng(screen.raster().screen(), out);
  return outcome;
}

std::optional<Finding> WriteTextPicture(const std::filesystem::path& font,
                                        const TextRequest& request, const std::string& out) {
  GlyphTable table;
  TextPen pen;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(font, error);
  if (!std::filesystem::exists(status)) {
    return Finding{Finding::Kind::kProblem, std::nullopt,
                   std::string(MessageOf(error::kFileNotFound))};
  }
  uint64_t last_item_offset = 0;  // where the read stopped
  try {
    ReadAsDriveC(font, [&](machine::Disk& disk) {
      ItemReader reader(disk);
      try {
        LoadFont(reader, table, pen);
      } catch (const Failure&) {
        last_item_offset = reader.last_item_offset();
        throw;
      }
    });
  } catch (const Failure& failure) {
    const FailureCode code = failure.code();
    std::optional<TextPlace> place;
    if (!FailsAtOpening(code)) place = PlaceInFile(font, last_item_offset);
    return Finding{Finding::Kind::kProblem, place, std::string(MessageOf(code))};
  }

  HeadlessScreen screen(VariantWithColours(request.colours));
  Raster& raster = screen.raster();
  pen.x = request.x;
  pen.y = request.y;
  pen.draw_colour = request.colour.value_or(raster.mode()->highest_colour);
  pen.box_colour = kNoBox;
  pen.glyph_bank = request.glyph_bank;
  TextRenderer renderer(raster, screen.strokes(), table, pen);
  // A character at a time draws the same as the whole text at once, and tells which failed.
  for (const char character : request.text) {
    try {
      renderer.RenderText(std::string_view(&character, 1));
    } catch (const Failure& failure) {
      const auto code = static_cast<uint8_t>(character);
      const int glyph = pen.glyph_bank == kAlternateBank && code != ' ' ? code + kBankSize : code;
      return Finding{Finding::Kind::kProblem, std::nullopt,
                     GlyphName(glyph) + " in the text: " + std::string(MessageOf(failure.code()))};
    }
  }
  std::string why;
  if (!host::WriteGraphicsPng(raster.screen(), out, &why)) throw ToolError(out + ": " + why);
  return std::nullopt;
}

}  // namespace mirval::fonttool
