// The kitty graphics protocol: each image a PNG in the standard colours, sent base64 in chunks
// and placed at a cell and a pixel offset within it, at its own size.
#include <algorithm>
#include <string>
#include <vector>

#include "host/capture/png_writer.h"
#include "host/terminal/control_sequences.h"
#include "host/terminal/terminal_graphics.h"

namespace host {
namespace {

constexpr int kPictureHeight = machine::GraphicsScreen::kHeightPx;
// The protocol's largest chunk of base64 payload in one command.
constexpr size_t kChunkBytes = 4096;
// The whole picture lies under the bands.
constexpr int kPictureLayer = 0;
constexpr int kBandLayer = 1;

std::vector<machine::Rgb> StandardPalette() {
  return {machine::kStandardColours.begin(), machine::kStandardColours.end()};
}

void AppendBase64(std::string_view bytes, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const unsigned group = static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) << 16 |
                           static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
                           static_cast<uint8_t>(bytes[at + 2]);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  const size_t left = bytes.size() - at;
  if (left == 0) return;
  unsigned group = static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) << 16;
  if (left == 2) group |= static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8;
  out += kDigits[group >> 18];
  out += kDigits[(group >> 12) & 63];
  out += left == 2 ? kDigits[(group >> 6) & 63] : '=';
  out += '=';
}

void AppendDelete(int image_id, std::string& out) {
  out += "\x1b_Ga=d,d=I,i=";
  out += std::to_string(image_id);
  out += ",q=2\x1b\\";
}

class KittyEncoder final : public PixelEncoder {
 public:
  KittyEncoder(int band_rows, PngCompression compression)
      : band_rows_(std::clamp(band_rows, 1, kPictureHeight)),
        compression_(compression),
        bands_(static_cast<size_t>((kPictureHeight + band_rows_ - 1) / band_rows_)) {}

  int UsableRows(const TerminalGeometry& geometry) const override { return geometry.rows; }

  std::string Whole(const PixelLayout& layout, const TerminalGeometry& geometry,
                    const StandardPicture& picture) override {
    std::string out;
    // The same image number: the new picture replaces the old with its placement at once.
    Place(kKittyPictureImageId, kPictureLayer, layout.picture(), layout, geometry, picture, out);
    for (size_t band = 0; band < bands_.size(); ++band) {
      if (!bands_[band].changed()) continue;
      AppendDelete(BandImageId(band), out);
      bands_[band] = RowChange{};
    }
    return out;
  }

  std::string Changes(const PixelLayout& layout, const TerminalGeometry& geometry,
                      const StandardPicture& picture, const PictureChanges& changes) override {
    std::string out;
    for (size_t band = 0; band < bands_.size(); ++band) {
      const int top = static_cast<int>(band) * band_rows_;
      const int bottom = std::min(top + band_rows_, kPictureHeight);
      RowChange columns = bands_[band];  // the band's image must still cover what it covered
      bool changed = false;
      for (int y = top; y < bottom; ++y) {
        const RowChange& change = changes[static_cast<size_t>(y)];
        if (!change.changed()) continue;
        changed = true;
        columns = columns.changed() ? RowChange{std::min(columns.left, change.left),
                                                std::max(columns.right, change.right)}
                                    : change;
      }
      if (!changed) continue;
      bands_[band] = columns;
      const int left = layout.LeftOf(columns.left);
      const int first_row = layout.TopOf(top);
      const machine::Rect area{left, first_row, layout.LeftOf(columns.right) - left,
                               layout.TopOf(bottom) - first_row};
      Place(BandImageId(band), kBandLayer, area, layout, geometry, picture, out);
    }
    return out;
  }

  std::string_view RemoveBytes() const override {
    // Every image on the screen, their data freed: the picture is all the program shows there.
    return "\x1b_Ga=d,d=A,q=2\x1b\\";
  }

 private:
  static int BandImageId(size_t band) { return kKittyPictureImageId + 1 + static_cast<int>(band); }

  // Sends the pixels of `area` as image `image_id`, in place of any image of that number, at
  // their own size; the cursor stays where the image begins (C=1) so that nothing scrolls.
  void Place(int image_id, int layer, const machine::Rect& area, const PixelLayout& layout,
             const TerminalGeometry& geometry, const StandardPicture& picture, std::string& out) {
    if (area.width <= 0 || area.height <= 0) return;
    layout.Render(picture, area, pixels_);
    const std::string png =
        PalettePng(area.width, area.height, palette_, pixels_.data(), compression_);
    if (png.empty()) return;  // out of memory: the frame goes without this image
    encoded_.clear();
    AppendBase64(png, encoded_);
    AppendCursorTo(area.y / geometry.cell_height_px, area.x / geometry.cell_width_px, out);
    const int offset_x = area.x % geometry.cell_width_px;
    const int offset_y = area.y % geometry.cell_height_px;
    for (size_t at = 0; at < encoded_.size(); at += kChunkBytes) {
      const bool more = at + kChunkBytes < encoded_.size();
      out += "\x1b_G";
      if (at == 0) {
        out += "a=T,f=100,t=d,i=" + std::to_string(image_id) +
               ",p=1,q=2,C=1,z=" + std::to_string(layer);
        if (offset_x != 0) out += ",X=" + std::to_string(offset_x);
        if (offset_y != 0) out += ",Y=" + std::to_string(offset_y);
        if (more) out += ",m=1";
      } else {
        out += more ? "m=1" : "m=0";
      }
      out += ';';
      out.append(encoded_, at, kChunkBytes);
      out += "\x1b\\";
    }
  }

  int band_rows_;
  PngCompression compression_;
  std::vector<machine::Rgb> palette_ = StandardPalette();
  // The picture columns each band's image covers; none where the band has no image.
  std::vector<RowChange> bands_;
  std::vector<uint8_t> pixels_;  // the pixels of the image being made
  std::string encoded_;          // its PNG in base64
};

}  // namespace

std::unique_ptr<PixelEncoder> MakeKittyEncoder(int band_rows, PngCompression compression) {
  return std::make_unique<KittyEncoder>(band_rows, compression);
}

}  // namespace host
