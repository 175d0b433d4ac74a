#include "host/terminal/terminal_graphics.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/terminal/terminal_bounds.h"

namespace host {
namespace {

constexpr int kPictureWidth = machine::GraphicsScreen::kWidthPx;
constexpr int kPictureHeight = machine::GraphicsScreen::kHeightPx;

// The picture pixel under the centre of each of `shown` terminal pixels that show `stored`
// picture pixels.
std::vector<uint16_t> CentreSamples(int shown, int stored) {
  std::vector<uint16_t> samples(static_cast<size_t>(std::max(shown, 0)));
  for (int pixel = 0; pixel < shown; ++pixel) {
    samples[static_cast<size_t>(pixel)] =
        static_cast<uint16_t>((2 * pixel + 1) * stored / (2 * shown));
  }
  return samples;
}

// The first of `shown` terminal pixels whose centre sample is `stored_pixel` or later.
int FirstShowing(int stored_pixel, int shown, int stored) {
  // (2d + 1) * stored >= 2 * stored_pixel * shown, for the least d >= 0.
  const long numerator = 2L * stored_pixel * shown - stored;
  if (numerator <= 0) return 0;
  return static_cast<int>((numerator + 2L * stored - 1) / (2L * stored));
}

// The terminal's pixels that may show the picture: in 64-bit arithmetic, and at most
// kMostPicturePx a side whatever the terminal says.
int PictureSpace(int64_t cells, int64_t cell_px) {
  return static_cast<int>(std::clamp<int64_t>(cells * cell_px, 0, kMostPicturePx));
}

}  // namespace

StandardPicture StandardColoursOf(const machine::GraphicsScreen& screen) {
  std::array<uint8_t, 16> standard{};
  for (size_t number = 0; number < standard.size(); ++number) {
    standard[number] = static_cast<uint8_t>(screen.shown_colour[number] & 15);
  }
  StandardPicture picture;
  for (size_t at = 0; at < picture.size(); ++at) picture[at] = standard[screen.pixels[at] & 15];
  return picture;
}

PixelLayout::PixelLayout(const TerminalGeometry& geometry, int usable_rows, int most_width) {
  const int width = PictureSpace(geometry.columns, geometry.cell_width_px);
  const int height = PictureSpace(std::min(usable_rows, geometry.rows), geometry.cell_height_px);
  picture_ = machine::FitPicture(most_width > 0 ? std::min(width, most_width) : width, height);
  // Centred in the whole space when it is narrower than the space.
  picture_.x = (width - picture_.width) / 2;
  column_of_ = CentreSamples(picture_.width, kPictureWidth);
  row_of_ = CentreSamples(picture_.height, kPictureHeight);
}

int PixelLayout::LeftOf(int picture_x) const {
  return picture_.x + FirstShowing(picture_x, picture_.width, kPictureWidth);
}

int PixelLayout::TopOf(int picture_y) const {
  return picture_.y + FirstShowing(picture_y, picture_.height, kPictureHeight);
}

void PixelLayout::Render(const StandardPicture& picture, const machine::Rect& area,
                         std::vector<uint8_t>& pixels) const {
  pixels.assign(static_cast<size_t>(std::max(area.width, 0) * std::max(area.height, 0)), 0);
  // The part of the area's columns the picture covers.
  const int first_x = std::clamp(picture_.x - area.x, 0, std::max(area.width, 0));
  const int last_x = std::clamp(picture_.x + picture_.width - area.x, first_x, area.width);
  const size_t stride = static_cast<size_t>(area.width);
  const int offset = area.x - picture_.x;  // the picture's terminal column of the area's first
  for (int row = 0; row < area.height; ++row) {
    const int y = area.y + row - picture_.y;
    if (y < 0 || y >= picture_.height) continue;
    uint8_t* target = pixels.data() + static_cast<size_t>(row) * stride;
    // A picture row shown again is the row above again.
    if (row > 0 && y > 0 &&
        row_of_[static_cast<size_t>(y)] == row_of_[static_cast<size_t>(y - 1)]) {
      std::memcpy(target, target - stride, stride);
      continue;
    }
    const uint8_t* source =
        picture.data() + static_cast<size_t>(row_of_[static_cast<size_t>(y)]) * kPictureWidth;
    for (int column = first_x; column < last_x; ++column) {
      target[column] = source[column_of_[static_cast<size_t>(offset + column)]];
    }
  }
}

PictureChanges ChangesBetween(const StandardPicture& before, const StandardPicture& after) {
  PictureChanges changes{};
  machine::FindRowChanges(before, after, kPictureWidth, changes);
  return changes;
}

std::string ClearToBlack() {
  // The 256-colour palette's entry 16 is black in every terminal; entry 0 is the user's own.
  return "\x1b[0;48;5;16m\x1b[2J\x1b[0m";
}

std::string PixelPresenter::Update(const machine::GraphicsScreen& screen,
                                   const TerminalGeometry& geometry) {
  const StandardPicture picture = StandardColoursOf(screen);
  std::string out;
  if (!shown_valid_ || geometry != geometry_) {
    geometry_ = geometry;
    layout_ =
        PixelLayout(geometry, encoder_->UsableRows(geometry), encoder_->MostPictureWidth(geometry));
    out = encoder_->RemoveBytes();
    out += ClearToBlack();
    const std::string whole = encoder_->Whole(layout_, geometry_, picture);
    whole_bytes_ = whole.size();
    ++whole_pictures_;
    out += whole;
  } else {
    const PictureChanges changes = ChangesBetween(*shown_, picture);
    if (std::none_of(changes.begin(), changes.end(),
                     [](const RowChange& change) { return change.changed(); })) {
      return out;
    }
    out = encoder_->Changes(layout_, geometry_, picture, changes);
    if (out.size() > whole_bytes_) {
      out = encoder_->Whole(layout_, geometry_, picture);
      whole_bytes_ = out.size();
      ++whole_pictures_;
    } else {
      // The whole picture would have grown by about what changed.
      whole_bytes_ += out.size();
    }
  }
  *shown_ = picture;
  shown_valid_ = true;
  return out;
}

}  // namespace host
