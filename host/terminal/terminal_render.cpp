#include "host/terminal/terminal_render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/terminal/control_sequences.h"
#include "machine/cp437.h"
#include "machine/font8x8.h"
#include "machine/picture_fit.h"

namespace host {
namespace {

// The six levels of each primary in the palette's colour cube, and the grey ramp's steps.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};
constexpr int kFirstGreyEntry = 232;
constexpr int kGreyCount = 24;
constexpr int GreyLevel(int step) {
  return 8 + 10 * step;
}

int SquaredDistance(machine::Rgb a, machine::Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

void AppendNumber(int number, std::string& out) {
  out += std::to_string(number);
}

// Codes below 32 and 127 could reach the terminal as control bytes; a blank stands in.
char32_t CharacterOf(uint8_t code) {
  const char32_t character = machine::Cp437ToUnicode(code);
  return character < 0x20 || character == 0x7F ? U' ' : character;
}

// The character of the terminal's line-drawing set (the one a terminal that takes no UTF-8 still
// has) that shows a box, shade or symbol character best; 0 when none does. Double lines become
// single ones, every shade the one checkerboard.
char LineDrawingOf(char32_t character) {
  struct Drawing {
    std::u32string_view characters;
    char drawing;
  };
  static constexpr std::array<Drawing, 22> kDrawings{{
      {U"\u2500\u2550", 'q'},
      {U"\u2502\u2551", 'x'},
      {U"\u250C\u2554\u2553\u2552", 'l'},
      {U"\u2510\u2557\u2556\u2555", 'k'},
      {U"\u2514\u255A\u2559\u2558", 'm'},
      {U"\u2518\u255D\u255C\u255B", 'j'},
      {U"\u251C\u2560\u255F\u255E", 't'},
      {U"\u2524\u2563\u2562\u2561", 'u'},
      {U"\u252C\u2566\u2565\u2564", 'w'},
      {U"\u2534\u2569\u2568\u2567", 'v'},
      {U"\u253C\u256C\u256B\u256A", 'n'},
      {U"\u2591\u2592\u2593", 'a'},
      {U"\u25C6\u2666", '`'},
      {U"\u00B0", 'f'},
      {U"\u00B1", 'g'},
      {U"\u2264", 'y'},
      {U"\u2265", 'z'},
      {U"\u03C0", '{'},
      {U"\u2260", '|'},
      {U"\u00A3", '}'},
      {U"\u00B7\u2219", '~'},
      {U"\u2022", '~'},
  }};
  for (const Drawing& entry : kDrawings) {
    if (entry.characters.find(character) != std::u32string_view::npos) return entry.drawing;
  }
  return 0;
}

// The colour state and position of the terminal's cursor while a frame is written.
class Pen final {
 public:
  Pen(ColourDepth depth, bool utf8, std::string& out) : depth_(depth), utf8_(utf8), out_(out) {}

  // The frame is written: the terminal's own character set is in force again.
  void Finish() { UseLineDrawing(false); }

  // Moves the cursor to the cell unless it stands there already.
  void MoveTo(int row, int column) {
    if (row == row_ && column == column_) return;
    AppendCursorTo(row, column, out_);
    row_ = row, column_ = column;
  }

  // Writes the cell at the cursor; the cursor then stands on the next cell of the row, or
  // nowhere known after the grid's last column.
  void Write(const TerminalCell& cell, int grid_columns) {
    // Without UTF-8 a full block is a blank in its colour, and an upper half block its upper half.
    const bool block =
        !utf8_ && (cell.character == kFullBlock || cell.character == kUpperHalfBlock);
    // A blank or a half block of one colour is one colour only: draw it with whichever of the
    // pen's colours already matches.
    const bool one_colour =
        cell.character == U' ' || block ||
        (cell.character == kUpperHalfBlock && cell.foreground == cell.background);
    if (one_colour) {
      const machine::Rgb colour = cell.character == U' ' ? cell.background : cell.foreground;
      const int code = CodeOf(colour);
      if (code == background_) {
        out_ += ' ';
      } else if (code == foreground_ && utf8_) {
        machine::AppendUtf8(kFullBlock, out_);
      } else {
        SetColours(foreground_, code);
        out_ += ' ';
      }
    } else {
      SetColours(CodeOf(cell.foreground), CodeOf(cell.background));
      AppendCharacter(cell.character);
    }
    ++column_;
    if (column_ >= grid_columns) row_ = column_ = -1;
  }

 private:
  void AppendCharacter(char32_t character) {
    if (utf8_) {
      UseLineDrawing(false);
      machine::AppendUtf8(character, out_);
      return;
    }
    if (character >= 0x20 && character < 0x7F) {
      UseLineDrawing(false);
      out_ += static_cast<char>(character);
      return;
    }
    const char drawing = LineDrawingOf(character);
    if (drawing != 0) {
      UseLineDrawing(true);
      out_ += drawing;
    } else {
      UseLineDrawing(false);
      out_ += '?';
    }
  }

  // Switches the terminal's first character set to its line-drawing set or back to ASCII.
  void UseLineDrawing(bool on) {
    if (on == line_drawing_) return;
    out_ += on ? "\x1b(0" : "\x1b(B";
    line_drawing_ = on;
  }

  // A colour as the terminal is given it: 0xRRGGBB or a palette entry.
  int CodeOf(machine::Rgb colour) const {
    if (depth_ == ColourDepth::kTrueColour)
      return colour.red << 16 | colour.green << 8 | colour.blue;
    return NearestPaletteEntry(colour);
  }

  void AppendColour(const char* selector, int code) {
    out_ += selector;
    if (depth_ == ColourDepth::kTrueColour) {
      out_ += ";2;";
      AppendNumber(code >> 16, out_);
      out_ += ';';
      AppendNumber((code >> 8) & 0xFF, out_);
      out_ += ';';
      AppendNumber(code & 0xFF, out_);
    } else {
      out_ += ";5;";
      AppendNumber(code, out_);
    }
  }

  // One escape for whichever of the two colours changes.
  void SetColours(int foreground, int background) {
    const bool new_foreground = foreground != foreground_;
    const bool new_background = background != background_;
    if (!new_foreground && !new_background) return;
    out_ += "\x1b[";
    if (new_foreground) AppendColour("38", foreground);
    if (new_foreground && new_background) out_ += ';';
    if (new_background) AppendColour("48", background);
    out_ += 'm';
    foreground_ = foreground, background_ = background;
  }

  ColourDepth depth_;
  bool utf8_;
  std::string& out_;
  bool line_drawing_ = false;              // the line-drawing set is in force
  int row_ = -1, column_ = -1;             // cursor cell, -1: unknown
  int foreground_ = -1, background_ = -1;  // colour codes in force, -1: unknown
};

}  // namespace

ColourDepth ColourDepthFor(const char* colorterm) {
  if (colorterm == nullptr) return ColourDepth::kPalette256;
  const std::string_view value(colorterm);
  return value == "truecolor" || value == "24bit" ? ColourDepth::kTrueColour
                                                  : ColourDepth::kPalette256;
}

machine::Rgb PaletteColour(int index) {
  if (index >= kFirstGreyEntry) {
    const auto level = static_cast<uint8_t>(GreyLevel(index - kFirstGreyEntry));
    return machine::Rgb{level, level, level};
  }
  const int cube = index - kFirstFixedPaletteEntry;
  return machine::Rgb{static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(cube / 36)]),
                      static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(cube / 6 % 6)]),
                      static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(cube % 6)])};
}

int NearestPaletteEntry(machine::Rgb colour) {
  // The cube's nearest entry is found one primary at a time; the grey ramp is searched whole.
  const auto nearest_level = [](int value) {
    size_t best = 0;
    for (size_t level = 1; level < kCubeLevels.size(); ++level) {
      if (std::abs(kCubeLevels[level] - value) < std::abs(kCubeLevels[best] - value)) best = level;
    }
    return static_cast<int>(best);
  };
  int best = kFirstFixedPaletteEntry + 36 * nearest_level(colour.red) +
             6 * nearest_level(colour.green) + nearest_level(colour.blue);
  int best_distance = SquaredDistance(colour, PaletteColour(best));
  for (int step = 0; step < kGreyCount; ++step) {
    const int distance = SquaredDistance(colour, PaletteColour(kFirstGreyEntry + step));
    if (distance < best_distance) best = kFirstGreyEntry + step, best_distance = distance;
  }
  return best;
}

PictureFit FitPictureToTerminal(int terminal_columns, int terminal_rows, const CellShape& shape) {
  if (terminal_columns <= 0 || terminal_rows <= 0) return PictureFit{};
  const long rows_a_cell = std::clamp(shape.pixel_rows, 1, 2);
  // A cell's width and height, in any unit: about twice as tall as wide when not told.
  const bool told = shape.width_px > 0 && shape.height_px > 0;
  const long cell_width = told ? shape.width_px : 1, cell_height = told ? shape.height_px : 2;
  PictureFit fit;
  // Full height; the width that keeps 4:3 (columns * cell_width = 4/3 of the shown rows'
  // height), rounded.
  const long full_rows = rows_a_cell * terminal_rows;
  const long columns_at_full_height =
      (8 * full_rows * cell_height + 3 * rows_a_cell * cell_width) / (6 * rows_a_cell * cell_width);
  if (columns_at_full_height <= terminal_columns) {
    fit.columns = static_cast<int>(std::max(columns_at_full_height, 1L));
    fit.half_rows = static_cast<int>(full_rows);
  } else {
    fit.columns = terminal_columns;
    const long rows =
        (6 * terminal_columns * rows_a_cell * cell_width + 4 * cell_height) / (8 * cell_height);
    fit.half_rows = static_cast<int>(std::clamp(rows, 1L, full_rows));
  }
  fit.rows = static_cast<int>((fit.half_rows + rows_a_cell - 1) / rows_a_cell);
  fit.left = (terminal_columns - fit.columns) / 2;
  fit.top = (terminal_rows - fit.rows) / 2;
  return fit;
}

CellGrid TextFrame(const machine::TextScreen& screen, int terminal_columns, int terminal_rows) {
  CellGrid grid(std::clamp(terminal_columns, 0, screen.width),
                std::clamp(terminal_rows, 0, screen.height));
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const machine::TextCell& cell = screen.At(row + 1, column + 1);
      const machine::AttributeColours colours = machine::ColoursOf(cell.attribute);
      grid.At(row, column) =
          TerminalCell{CharacterOf(cell.character), colours.foreground, colours.background};
    }
  }
  return grid;
}

namespace {

// Terminals smaller than this show the raster's 8 x 8 text too coarsely to read.
constexpr int kReadableColumns = 160;
constexpr int kReadableRows = 50;

// Lays the characters drawn on the raster's text grid over the frame as characters: a cell of
// the grid whose pixels are exactly a glyph in the highest colour number on colour 0 (as the
// console output draws them) shows that glyph's character in the cell under its centre.
void LayTextOver(const machine::GraphicsScreen& screen, const PictureFit& fit, int rows_a_cell,
                 CellGrid& grid) {
  constexpr int kGlyph = machine::kGlyphSizePx;
  const uint8_t highest = static_cast<uint8_t>(screen.colour_count - 1);
  std::array<uint64_t, 256> glyphs{};
  for (size_t code = 0; code < glyphs.size(); ++code) {
    for (uint8_t row : machine::FontGlyph(static_cast<uint8_t>(code))) {
      glyphs[code] = glyphs[code] << 8 | row;
    }
  }
  const machine::Rgb foreground = screen.ColourOf(highest);
  const auto cell_column = [&fit](int x) {
    return fit.left + x * fit.columns / machine::GraphicsScreen::kWidthPx;
  };
  const auto cell_row = [&fit, rows_a_cell](int y) {
    return fit.top + y * fit.half_rows / machine::GraphicsScreen::kHeightPx / rows_a_cell;
  };
  // The characters go in once every glyph's cells are blank: neighbours share cells.
  struct Placed {
    int row, column;
    char32_t character;
  };
  std::vector<Placed> characters;
  for (int top = 0; top + kGlyph <= machine::GraphicsScreen::kHeightPx; top += kGlyph) {
    for (int left = 0; left + kGlyph <= machine::GraphicsScreen::kWidthPx; left += kGlyph) {
      uint64_t mask = 0;
      bool text = true;
      for (int y = top; y < top + kGlyph && text; ++y) {
        for (int x = left; x < left + kGlyph; ++x) {
          const uint8_t pixel = screen.At(x, y) & 15;
          if (pixel != 0 && pixel != highest) text = false;
          mask = mask << 1 | (pixel == highest ? 1 : 0);
        }
      }
      // Blank and solid cells are picture as much as text.
      if (!text || mask == 0 || mask == ~uint64_t{0}) continue;
      const auto found = std::find(glyphs.begin(), glyphs.end(), mask);
      if (found == glyphs.end()) continue;
      const char32_t character = CharacterOf(static_cast<uint8_t>(found - glyphs.begin()));
      if (character == U' ') continue;
      // The cells the glyph covers are blank, so that no piece of it stays beside the character.
      const int last_column = std::min(cell_column(left + kGlyph - 1), grid.columns - 1);
      const int last_row = std::min(cell_row(top + kGlyph - 1), grid.rows - 1);
      for (int row = cell_row(top); row <= last_row; ++row) {
        for (int column = cell_column(left); column <= last_column; ++column) {
          grid.At(row, column) = TerminalCell{U' ', foreground, machine::Rgb{}};
        }
      }
      const int column = cell_column(left + kGlyph / 2);
      const int row = cell_row(top + kGlyph / 2);
      if (column < grid.columns && row < grid.rows) characters.push_back({row, column, character});
    }
  }
  for (const Placed& placed : characters) {
    grid.At(placed.row, placed.column) = TerminalCell{placed.character, foreground, machine::Rgb{}};
  }
}

}  // namespace

CellGrid GraphicsFrame(const machine::GraphicsScreen& screen, int terminal_columns,
                       int terminal_rows, const CellShape& shape) {
  CellGrid grid(std::max(terminal_columns, 0), std::max(terminal_rows, 0));
  const machine::Rgb black{};
  const int rows_a_cell = std::clamp(shape.pixel_rows, 1, 2);
  const TerminalCell blank = rows_a_cell == 2 ? TerminalCell{kUpperHalfBlock, black, black}
                                              : TerminalCell{U' ', black, black};
  for (TerminalCell& cell : grid.cells) cell = blank;
  const PictureFit fit = FitPictureToTerminal(grid.columns, grid.rows, shape);
  if (fit.columns == 0) return grid;
  // A cell half covers about 2.4 x 2 pixels in a terminal of usual size, so a pixel under its
  // centre would lose most one-pixel strokes. Each half takes the commonest colour of its
  // pixels other than the picture's background (its commonest colour), and the background
  // only where it has nothing else: line art stays whole.
  std::array<int, 16> picture_counts{};
  for (uint8_t pixel : screen.pixels) ++picture_counts[pixel & 15];
  const auto background = static_cast<size_t>(
      std::max_element(picture_counts.begin(), picture_counts.end()) - picture_counts.begin());
  // The pixels [first, last) of part `index` of `count` equal parts of `size` pixels.
  const auto span = [](int index, int count, int size) {
    const int first = index * size / count;
    return std::pair{first, std::max((index + 1) * size / count, first + 1)};
  };
  for (int half_row = 0; half_row < fit.half_rows; ++half_row) {
    const auto [top, bottom] = span(half_row, fit.half_rows, machine::GraphicsScreen::kHeightPx);
    for (int column = 0; column < fit.columns; ++column) {
      const auto [left, right] = span(column, fit.columns, machine::GraphicsScreen::kWidthPx);
      std::array<int, 16> counts{};
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) ++counts[screen.At(x, y) & 15];
      }
      size_t chosen = background;
      for (size_t colour = 0; colour < counts.size(); ++colour) {
        if (colour == background || counts[colour] == 0) continue;
        if (chosen == background || counts[colour] > counts[chosen]) chosen = colour;
      }
      TerminalCell& cell = grid.At(fit.top + half_row / rows_a_cell, fit.left + column);
      const machine::Rgb colour = screen.ColourOf(static_cast<uint8_t>(chosen));
      if (rows_a_cell == 1) {
        cell.background = colour;
      } else {
        (half_row % 2 == 0 ? cell.foreground : cell.background) = colour;
      }
    }
  }
  if (grid.columns < kReadableColumns || grid.rows < kReadableRows) {
    LayTextOver(screen, fit, rows_a_cell, grid);
  }
  return grid;
}

std::string FrameWriter::Update(const CellGrid& frame) {
  std::string out;
  const bool in_full =
      !shown_valid_ || frame.columns != shown_.columns || frame.rows != shown_.rows;
  // Clear in the default colours, so that what lies outside the frame is blank.
  if (in_full) out += "\x1b[0m\x1b[2J";
  Pen pen(depth_, utf8_, out);
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const TerminalCell& cell = frame.At(row, column);
      if (!in_full && cell == shown_.At(row, column)) continue;
      pen.MoveTo(row, column);
      pen.Write(cell, frame.columns);
    }
  }
  pen.Finish();
  shown_ = frame;
  shown_valid_ = true;
  return out;
}

}  // namespace host
