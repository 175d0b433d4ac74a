#pragma once
// The PC's screens as terminal character cells, and the bytes that bring a terminal from the
// cells it shows to the next frame's. Pure: nothing here touches a terminal.
#include <string>
#include <vector>

#include "machine/screen.h"

namespace host {

// How the terminal is given colours: 24-bit values, or entries of the 256-colour palette.
enum class ColourDepth { kPalette256, kTrueColour };

// The depth a terminal announces in its COLORTERM variable (null when unset).
ColourDepth ColourDepthFor(const char* colorterm);

// The 256-colour palette's fixed part: entries 16..231 are a 6 x 6 x 6 colour cube, 232..255 a
// grey ramp. Entries 0..15 are left out: each terminal shows them in colours of its own.
inline constexpr int kFirstFixedPaletteEntry = 16;
machine::Rgb PaletteColour(int index);         // index 16..255
int NearestPaletteEntry(machine::Rgb colour);  // the fixed entry nearest to the colour

// One character cell: a character and the colours it is drawn in.
struct TerminalCell {
  char32_t character = U' ';
  machine::Rgb foreground;
  machine::Rgb background;
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// A cell showing two picture pixels, the upper one in the foreground colour.
inline constexpr char32_t kUpperHalfBlock = U'\u2580';
inline constexpr char32_t kFullBlock = U'\u2588';

// Rows x columns of cells, counted from 0, the top-left cell at the terminal's top-left.
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<TerminalCell> cells;

  CellGrid() = default;
  CellGrid(int grid_columns, int grid_rows)
      : columns(grid_columns),
        rows(grid_rows),
        cells(static_cast<size_t>(grid_columns * grid_rows)) {}
  TerminalCell& At(int row, int column) {
    return cells[static_cast<size_t>(row * columns + column)];
  }
  const TerminalCell& At(int row, int column) const {
    return cells[static_cast<size_t>(row * columns + column)];
  }
};

// How the picture's pixels go into cells: pixel_rows picture rows a cell (2 in half blocks, 1 in
// cells of spaces whose background shows the pixel), and the cell's size in pixels where the
// terminal told it (0: about twice as tall as wide).
struct CellShape {
  int pixel_rows = 2;
  int width_px = 0;
  int height_px = 0;
};

// Where the 320 x 200 picture lies in a terminal, in cells: as large as fits while it keeps
// its 4:3 shape, centred. half_rows: the picture rows shown (pixel_rows a cell); rows: the cells
// they take.
struct PictureFit {
  int left = 0;
  int top = 0;
  int columns = 0;
  int half_rows = 0;
  int rows = 0;
  friend bool operator==(const PictureFit&, const PictureFit&) = default;
};
PictureFit FitPictureToTerminal(int terminal_columns, int terminal_rows,
                                const CellShape& shape = {});

// The text screen in code page 437 characters and attribute colours; a terminal smaller than
// the screen shows its top-left part.
CellGrid TextFrame(const machine::TextScreen& screen, int terminal_columns, int terminal_rows);
// The picture in half-block cells (or cells of one pixel, as the shape says) filling the whole
// terminal, black around it. Each cell half shows the pixels it covers, strokes before
// background. Where the cells are too coarse to read the text drawn on the raster, its
// characters are laid over the picture as characters.
CellGrid GraphicsFrame(const machine::GraphicsScreen& screen, int terminal_columns,
                       int terminal_rows, const CellShape& shape = {});

// Turns frames into terminal output, rewriting only the cells that changed since the frame
// before. The terminal must have line wrap switched off, so that the last column is safe.
class FrameWriter final {
 public:
  // utf8: the terminal takes UTF-8; else only ASCII and its own line-drawing set are sent.
  explicit FrameWriter(ColourDepth depth, bool utf8 = true) : depth_(depth), utf8_(utf8) {}
  ColourDepth depth() const { return depth_; }
  bool utf8() const { return utf8_; }
  // Another depth from the next frame on, written in full.
  void SetDepth(ColourDepth depth) {
    depth_ = depth;
    shown_valid_ = false;
  }
  // The terminal's contents are unknown: the next frame clears it and is written in full.
  void Forget() { shown_valid_ = false; }
  // The bytes that change what the terminal shows into `frame`. A frame of another size than
  // the last one is written in full.
  std::string Update(const CellGrid& frame);

 private:
  ColourDepth depth_;
  bool utf8_;
  CellGrid shown_;            // what the terminal shows
  bool shown_valid_ = false;  // false: shown_ is not known to be on the terminal
};

}  // namespace host
