// Sixel: each image drawn at the cursor's cell, its top-left pixel at the cell's top-left, in
// colour registers set to the standard colours; libsixel encodes it.
#include <algorithm>
#include <new>
#include <string>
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
// Changed rows this close together go in one image: an image of its own costs its header and
// colour registers, a few hundred bytes.
constexpr int kMergeGapRows = 4;

class SixelEncoder final : public PixelEncoder {
 public:
  SixelEncoder() {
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
    // set as they are, so that the rest of its last band of six rows, past its height, is not
    // painted in a background colour.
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

  std::string Whole(const PixelLayout& layout, const TerminalGeometry& geometry,
                    const StandardPicture& picture) override {
    std::string out;
    Draw(layout.picture(), layout, geometry, picture, out);
    return out;
  }

  std::string Changes(const PixelLayout& layout, const TerminalGeometry& geometry,
                      const StandardPicture& picture, const PictureChanges& changes) override {
    std::string out;
    int y = 0;
    while (y < kPictureHeight) {
      if (!changes[static_cast<size_t>(y)].changed()) {
        ++y;
        continue;
      }
      // A run of changed rows with short gaps, and the columns that changed in it.
      const int top = y;
      int bottom = y + 1;
      RowChange columns = changes[static_cast<size_t>(y)];
      for (int next = y + 1; next < kPictureHeight && next <= bottom + kMergeGapRows; ++next) {
        const RowChange& change = changes[static_cast<size_t>(next)];
        if (!change.changed()) continue;
        columns =
            RowChange{std::min(columns.left, change.left), std::max(columns.right, change.right)};
        bottom = next + 1;
      }
      const int left = layout.LeftOf(columns.left);
      const int first_row = layout.TopOf(top);
      Draw(machine::Rect{left, first_row, layout.LeftOf(columns.right) - left,
                         layout.TopOf(bottom) - first_row},
           layout, geometry, picture, out);
      y = bottom;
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

  // Draws the terminal pixels of `area` widened left and up to the cell it begins in, as an
  // image begins at a cell's corner.
  void Draw(const machine::Rect& area, const PixelLayout& layout, const TerminalGeometry& geometry,
            const StandardPicture& picture, std::string& out) {
    if (area.width <= 0 || area.height <= 0) return;
    const int column = area.x / geometry.cell_width_px;
    const int row = area.y / geometry.cell_height_px;
    const int left = column * geometry.cell_width_px;
    const int top = row * geometry.cell_height_px;
    const machine::Rect cell_area{left, top, area.x + area.width - left,
                                  area.y + area.height - top};
    layout.Render(picture, cell_area, pixels_);
    const size_t start = out.size();
    AppendCursorTo(row, column, out);
    out += "\x1bP0;1";
    collected_ = &out;
    out_of_memory_ = false;
    const SIXELSTATUS status =
        sixel_encode(pixels_.data(), cell_area.width, cell_area.height, 8, dither_, output_);
    collected_ = nullptr;
    // An image that could not be made whole is left out: the frame goes without it.
    if (SIXEL_FAILED(status) || out_of_memory_) {
      out.resize(start);
      return;
    }
    out += "\x1b\\";
  }

  sixel_output_t* output_ = nullptr;
  sixel_dither_t* dither_ = nullptr;
  std::array<unsigned char, 3 * 16> palette_{};  // the colour registers' RGB
  std::vector<uint8_t> pixels_;                  // the pixels of the image being made
  std::string* collected_ = nullptr;             // where the encoder's output goes now
  bool out_of_memory_ = false;                   // the output could not take the encoder's bytes
};

}  // namespace

std::unique_ptr<PixelEncoder> MakeSixelEncoder(std::string* why) {
  auto encoder = std::make_unique<SixelEncoder>();
  if (!encoder->ready()) {
    *why = "the sixel encoder could not be set up";
    return nullptr;
  }
  return encoder;
}

#else

std::unique_ptr<PixelEncoder> MakeSixelEncoder(std::string* why) {
  *why = "this build has no sixel encoder (libsixel was not found)";
  return nullptr;
}

#endif

}  // namespace host
