// Sixel: each image drawn at the cursor's cell, its top-left pixel at the cell's top-left, in
// colour registers set to the standard colours; libsixel encodes it.
#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/control_sequences.h"
#include "host/terminal/terminal_graphics.h"

#ifdef MIRVAL_HAVE_SIXEL
#include <sixel.h>
#endif

namespace host {

#ifdef MIRVAL_HAVE_SIXEL
namespace {

constexpr int kPictureHeight = machine::GraphicsScreen::kHeightPx;
constexpr int kSixelBand = 6;  // pixel rows a line of sixels sets

int GreatestCommonDivisor(int a, int b) {
  while (b != 0) a = std::exchange(b, a % b);
  return a;
}

// Every image covers whole cells and whole six-row bands, and draws every pixel of them: some
// terminals paint the pixels an image leaves unset in a cell or band it touches in their own
// background colour, and draw an image laid over part of a cell of an earlier one wrongly. So the
// images are the blocks of a grid fixed by the picture's place: from the cell column where the
// picture begins to the terminal's right edge (one terminal paints the cell column right of an
// image in its background colour) or as far as the terminal takes an image, rows that are whole
// cells and whole bands at once; the last block ends where the picture's last cell row does, over
// part of the block before it, but over whole cells of it.
class BlockGrid {
 public:
  // most_width: the widest image the terminal takes (0: any), which the picture leaves room for.
  BlockGrid(const PixelLayout& layout, const TerminalGeometry& geometry, int most_width)
      : cell_width_(geometry.cell_width_px) {
    const machine::Rect& picture = layout.picture();
    const int cell_height = geometry.cell_height_px;
    left_ = picture.x / cell_width_ * cell_width_;
    right_ = geometry.columns * cell_width_;
    if (most_width > 0) right_ = std::min(right_, left_ + most_width / cell_width_ * cell_width_);
    top_ = picture.y / cell_height * cell_height;
    bottom_ = (picture.y + picture.height + cell_height - 1) / cell_height * cell_height;
    block_ = cell_height / GreatestCommonDivisor(cell_height, kSixelBand) * kSixelBand;
    blocks_ = std::max((bottom_ - top_ + block_ - 1) / block_, 1);
  }

  int blocks() const { return blocks_; }
  // The terminal rows of a block: a whole block from the grid's top, or for the last block the
  // rows that end at the grid's bottom.
  int TopOfBlock(int block) const {
    if (block == blocks_ - 1) return std::max(bottom_ - block_, 0);
    return top_ + block * block_;
  }
  int BottomOfBlock(int block) const {
    return block == blocks_ - 1 ? bottom_ : top_ + (block + 1) * block_;
  }
  int left() const { return left_; }
  int right() const { return right_; }

 private:
  int cell_width_;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;  // terminal pixels
  int block_ = kSixelBand;                           // rows of a block
  int blocks_ = 1;
};

class SixelEncoder final : public PixelEncoder {
 public:
  explicit SixelEncoder(int most_width_px) : most_width_px_(most_width_px) {
    if (SIXEL_FAILED(sixel_output_new(&output_, Collect, this, nullptr))) output_ = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither_, static_cast<int>(palette_.size() / 3), nullptr))) {
      dither_ = nullptr;
    }
    if (output_ == nullptr || dither_ == nullptr) return;
    for (size_t colour = 0; colour < machine::kStandardColours.size(); ++colour) {
      palette_[3 * colour] = machine::kStandardColours[colour].red;
      palette_[3 * colour + 1] = machine::kStandardColours[colour].green;
      palette_[3 * colour + 2] = machine::kStandardColours[colour].blue;
    }
    sixel_dither_set_palette(dither_, palette_.data());
    sixel_dither_set_pixelformat(dither_, SIXEL_PIXELFORMAT_PAL8);
    // The smallest output: measured no slower than the others for these pictures.
    sixel_output_set_encode_policy(output_, SIXEL_ENCODEPOLICY_SIZE);
    // The envelope is written here: its second parameter 1 leaves the pixels an image does not
    // set as they are (the images set all of theirs; this is for the terminals that honour it).
    sixel_output_set_skip_dcs_envelope(output_, 1);
  }
  ~SixelEncoder() override {
    if (dither_ != nullptr) sixel_dither_unref(dither_);
    if (output_ != nullptr) sixel_output_unref(output_);
  }
  SixelEncoder(const SixelEncoder&) = delete;
  SixelEncoder& operator=(const SixelEncoder&) = delete;

  bool ready() const { return output_ != nullptr && dither_ != nullptr; }

  // The last row stays free: an image reaching it would make the terminal scroll.
  int UsableRows(const TerminalGeometry& geometry) const override {
    return std::max(geometry.rows - 1, 1);
  }

  // The images are cell-wide at most two cells wider than the picture.
  int MostPictureWidth(const TerminalGeometry& geometry) const override {
    return most_width_px_ > 0 ? std::max(most_width_px_ - 2 * geometry.cell_width_px, 1) : 0;
  }

  std::string Whole(const PixelLayout& layout, const TerminalGeometry& geometry,
                    const StandardPicture& picture) override {
    const BlockGrid grid(layout, geometry, most_width_px_);
    std::string out;
    for (int block = 0; block < grid.blocks(); ++block) {
      DrawBlock(grid, block, layout, geometry, picture, out);
    }
    return out;
  }

  // The blocks with a changed row, each drawn whole: an image then always lies exactly over an
  // earlier one, never over part of it.
  std::string Changes(const PixelLayout& layout, const TerminalGeometry& geometry,
                      const StandardPicture& picture, const PictureChanges& changes) override {
    const BlockGrid grid(layout, geometry, most_width_px_);
    std::vector<bool> changed(static_cast<size_t>(grid.blocks()));
    for (int y = 0; y < kPictureHeight; ++y) {
      if (!changes[static_cast<size_t>(y)].changed()) continue;
      const int top = layout.TopOf(y), bottom = layout.TopOf(y + 1);
      for (int block = 0; block < grid.blocks(); ++block) {
        if (grid.TopOfBlock(block) < bottom && top < grid.BottomOfBlock(block)) {
          changed[static_cast<size_t>(block)] = true;
        }
      }
    }
    std::string out;
    for (int block = 0; block < grid.blocks(); ++block) {
      if (changed[static_cast<size_t>(block)])
        DrawBlock(grid, block, layout, geometry, picture, out);
    }
    return out;
  }

  std::string_view RemoveBytes() const override { return {}; }

 private:
  // libsixel's output: the bytes go to the frame being made. No exception may cross libsixel's
  // frames.
  static int Collect(char* data, int size, void* context) {
    auto* encoder = static_cast<SixelEncoder*>(context);
    try {
      encoder->collected_->append(data, static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      encoder->out_of_memory_ = true;
      return 0;
    }
    return size;
  }

  // Draws a block of the grid as one image.
  void DrawBlock(const BlockGrid& grid, int block, const PixelLayout& layout,
                 const TerminalGeometry& geometry, const StandardPicture& picture,
                 std::string& out) {
    const int top = grid.TopOfBlock(block);
    Draw(machine::Rect{grid.left(), top, grid.right() - grid.left(),
                       grid.BottomOfBlock(block) - top},
         layout, geometry, picture, out);
  }

  // Draws the terminal pixels of `area`, which begins at a cell's corner.
  void Draw(const machine::Rect& area, const PixelLayout& layout, const TerminalGeometry& geometry,
            const StandardPicture& picture, std::string& out) {
    if (area.width <= 0 || area.height <= 0) return;
    layout.Render(picture, area, pixels_);
    const size_t start = out.size();
    AppendCursorTo(area.y / geometry.cell_height_px, area.x / geometry.cell_width_px, out);
    out += "\x1bP0;1";
    collected_ = &out;
    out_of_memory_ = false;
    const SIXELSTATUS status =
        sixel_encode(pixels_.data(), area.width, area.height, 8, dither_, output_);
    collected_ = nullptr;
    // An image that could not be made whole is left out: the frame goes without it.
    if (SIXEL_FAILED(status) || out_of_memory_) {
      out.resize(start);
      return;
    }
    out += "\x1b\\";
  }

  int most_width_px_;  // the widest image the terminal takes; 0: no limit known
  sixel_output_t* output_ = nullptr;
  sixel_dither_t* dither_ = nullptr;
  std::array<unsigned char, 3 * 16> palette_{};  // the colour registers' RGB
  std::vector<uint8_t> pixels_;                  // the pixels of the image being made
  std::string* collected_ = nullptr;             // where the encoder's output goes now
  bool out_of_memory_ = false;                   // the output could not take the encoder's bytes
};

}  // namespace

std::unique_ptr<PixelEncoder> MakeSixelEncoder(std::string* why, int most_width_px) {
  auto encoder = std::make_unique<SixelEncoder>(most_width_px);
  if (!encoder->ready()) {
    *why = "the sixel encoder could not be set up";
    return nullptr;
  }
  return encoder;
}

#else

std::unique_ptr<PixelEncoder> MakeSixelEncoder(std::string* why, int) {
  *why = "this build has no sixel encoder (libsixel was not found)";
  return nullptr;
}

#endif

}  // namespace host
