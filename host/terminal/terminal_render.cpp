#include "host/terminal/terminal_render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/terminal/control_sequences.h"
#include "machine/cp437.h"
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

// The colour state and position of the terminal's cursor while a frame is written.
class Pen final {
 public:
  Pen(ColourDepth depth, std::string& out) : depth_(depth), out_(out) {}

  // Moves the cursor to the cell unless it stands there already.
  void MoveTo(int row, int column) {
    if (row == row_ && column == column_) return;
    AppendCursorTo(row, column, out_);
    row_ = row, column_ = column;
  }

  // Writes the cell at the cursor; the cursor then stands on the next cell of the row, or
  // nowhere known after the grid's last column.
  void Write(const TerminalCell& cell, int grid_columns) {
    // A blank or a half block of one colour is one colour only: draw it with whichever of the
    // pen's colours already matches.
    const bool one_colour = cell.character == U' ' || (cell.character == kUpperHalfBlock &&
                                                       cell.foreground == cell.background);
    if (one_colour) {
      const machine::Rgb colour = cell.character == U' ' ? cell.background : cell.foreground;
      const int code = CodeOf(colour);
      if (code == background_) {
        out_ += ' ';
      } else if (code == foreground_) {
        machine::AppendUtf8(kFullBlock, out_);
      } else {
        SetColours(foreground_, code);
        out_ += ' ';
      }
    } else {
      SetColours(CodeOf(cell.foreground), CodeOf(cell.background));
      machine::AppendUtf8(cell.character, out_);
    }
    ++column_;
    if (column_ >= grid_columns) row_ = column_ = -1;
  }

 private:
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
  std::string& out_;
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

PictureFit FitPictureToTerminal(int terminal_columns, int terminal_rows) {
  if (terminal_columns <= 0 || terminal_rows <= 0) return PictureFit{};
  PictureFit fit;
  // In half cells, which are about as tall as wide.
  const machine::Rect half_cells = machine::FitPicture(terminal_columns, 2 * terminal_rows);
  fit.columns = half_cells.width;
  fit.half_rows = half_cells.height;
  fit.rows = (fit.half_rows + 1) / 2;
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

CellGrid GraphicsFrame(const machine::GraphicsScreen& screen, int terminal_columns,
                       int terminal_rows) {
  CellGrid grid(std::max(terminal_columns, 0), std::max(terminal_rows, 0));
  const machine::Rgb black{};
  for (TerminalCell& cell : grid.cells) cell = TerminalCell{kUpperHalfBlock, black, black};
  const PictureFit fit = FitPictureToTerminal(grid.columns, grid.rows);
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
      TerminalCell& cell = grid.At(fit.top + half_row / 2, fit.left + column);
      const bool upper = half_row % 2 == 0;
      (upper ? cell.foreground : cell.background) = screen.ColourOf(static_cast<uint8_t>(chosen));
    }
  }
  return grid;
}

std::string FrameWriter::Update(const CellGrid& frame) {
  std::string out;
  const bool in_full =
      !shown_valid_ || frame.columns != shown_.columns || frame.rows != shown_.rows;
  // Clear in the default colours, so that what lies outside the frame is blank.
  if (in_full) out += "\x1b[0m\x1b[2J";
  Pen pen(depth_, out);
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const TerminalCell& cell = frame.At(row, column);
      if (!in_full && cell == shown_.At(row, column)) continue;
      pen.MoveTo(row, column);
      pen.Write(cell, frame.columns);
    }
  }
  shown_ = frame;
  shown_valid_ = true;
  return out;
}

}  // namespace host
