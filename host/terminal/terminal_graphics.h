#pragma once
// The raster shown in a terminal's own pixels, by the kitty graphics protocol or by sixel: where
// the picture lies among those pixels, which terminal pixel shows which picture pixel, and the
// forms that turn each frame into the bytes that show it, only what changed where that is
// smaller. Pure: nothing here touches a terminal.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/capture/png_writer.h"
#include "machine/picture_fit.h"
#include "machine/screen.h"

namespace host {

// A terminal's size: cells, and the pixels of one cell.
struct TerminalGeometry {
  int columns = 0;
  int rows = 0;
  int cell_width_px = 0;
  int cell_height_px = 0;
  friend bool operator==(const TerminalGeometry&, const TerminalGeometry&) = default;
};

// The raster as standard colour numbers (0..15), one a pixel, row by row: what the terminal is to
// show, whatever the mode's palette.
using StandardPicture =
    std::array<uint8_t, machine::GraphicsScreen::kWidthPx * machine::GraphicsScreen::kHeightPx>;
StandardPicture StandardColoursOf(const machine::GraphicsScreen& screen);

// The picture among the terminal's pixels: as large as fits at 4:3 in the first usable_rows rows
// and, when most_width is not 0, in that many pixels across; centred, each terminal pixel showing
// the picture pixel under its centre. So a picture pixel takes a whole number of terminal pixels
// each way, the same number where a whole factor fits and one of two neighbouring numbers, spread
// evenly, where none does: sharp at any size.
class PixelLayout {
 public:
  PixelLayout() = default;
  PixelLayout(const TerminalGeometry& geometry, int usable_rows, int most_width = 0);

  const machine::Rect& picture() const { return picture_; }  // in terminal pixels
  // The terminal x of the first pixel showing picture column x; x = 320 gives the picture's right
  // edge. The same for rows.
  int LeftOf(int picture_x) const;
  int TopOf(int picture_y) const;
  // The pixels of `area` (terminal pixels) as standard colour numbers, row by row: the picture
  // where it lies, black (0) around it.
  void Render(const StandardPicture& picture, const machine::Rect& area,
              std::vector<uint8_t>& pixels) const;

 private:
  machine::Rect picture_;
  std::vector<uint16_t> column_of_;  // the picture column each terminal column of it shows
  std::vector<uint16_t> row_of_;     // the picture row each terminal row of it shows
};

using machine::RowChange;
using PictureChanges = std::array<RowChange, machine::GraphicsScreen::kHeightPx>;
PictureChanges ChangesBetween(const StandardPicture& before, const StandardPicture& after);

// The bytes that fill the whole terminal black (the colour around the picture), colours reset.
std::string ClearToBlack();

// One way of sending the raster in pixels: the whole picture, or the parts that changed.
class PixelEncoder {
 public:
  virtual ~PixelEncoder() = default;
  // The rows of the terminal the picture may take (sixel must leave the last one free).
  virtual int UsableRows(const TerminalGeometry& geometry) const = 0;
  // The widest picture the terminal shows with it; 0: as wide as the terminal.
  virtual int MostPictureWidth(const TerminalGeometry&) const { return 0; }
  // The whole picture, replacing all the encoder showed before.
  virtual std::string Whole(const PixelLayout& layout, const TerminalGeometry& geometry,
                            const StandardPicture& picture) = 0;
  // What brings the terminal from the picture shown to `picture`, which differs as `changes` say.
  virtual std::string Changes(const PixelLayout& layout, const TerminalGeometry& geometry,
                              const StandardPicture& picture, const PictureChanges& changes) = 0;
  // The bytes that take everything the encoder showed off the terminal; empty when clearing the
  // screen does that.
  virtual std::string_view RemoveBytes() const = 0;
};

// Turns each frame of the raster into terminal bytes by an encoder: after Forget() or another
// geometry the terminal is cleared and the picture sent whole; otherwise only the changes, unless
// they come to more bytes than the whole picture would (taken as the last whole picture's bytes
// and those of the changes sent since), and then the whole picture.
class PixelPresenter final {
 public:
  explicit PixelPresenter(std::unique_ptr<PixelEncoder> encoder) : encoder_(std::move(encoder)) {}

  std::string Update(const machine::GraphicsScreen& screen, const TerminalGeometry& geometry);
  // The terminal's contents are unknown: the next frame clears it and is sent whole.
  void Forget() { shown_valid_ = false; }
  std::string_view RemoveBytes() const { return encoder_->RemoveBytes(); }
  int whole_pictures() const { return whole_pictures_; }  // sent so far

 private:
  std::unique_ptr<PixelEncoder> encoder_;
  TerminalGeometry geometry_;  // of the frame shown
  PixelLayout layout_;         // of the frame shown
  std::unique_ptr<StandardPicture> shown_ = std::make_unique<StandardPicture>();
  bool shown_valid_ = false;  // false: shown_ is not known to be on the terminal
  size_t whole_bytes_ = 0;    // about the bytes the whole picture would take now
  int whole_pictures_ = 0;
};

// The kitty graphics protocol: PNG images in the exact colours, scaled sharp here (the terminal
// would blur them), placed at their pixel offsets. The changes go as images of bands of
// band_rows picture rows laid over the whole picture, each band's replacing its last.
inline constexpr int kKittyBandRows = 10;
inline constexpr PngCompression kKittyPngCompression{6, true, true};
std::unique_ptr<PixelEncoder> MakeKittyEncoder(int band_rows = kKittyBandRows,
                                               PngCompression compression = kKittyPngCompression);
// The image numbers the kitty encoder uses: the whole picture's, then one a band.
inline constexpr int kKittyPictureImageId = 7700;

// Sixel: the picture in colour registers of the standard colours, in images of whole cells and
// whole six-row bands (at most six cells tall), the changes as such images drawn over it.
// most_width_px: the widest image the terminal takes, 0 where it did not say. nullptr when the
// build has no sixel encoder; *why then says why.
std::unique_ptr<PixelEncoder> MakeSixelEncoder(std::string* why, int most_width_px = 0);

}  // namespace host
