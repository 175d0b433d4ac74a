#include "services/raster/raster.h"

#include <algorithm>
#include <cstring>

#include "services/runtime/int16.h"

namespace mirval {
namespace {

// Standard colour numbers that colour numbers 1..3 of the 4-colour mode show, by palette (0, 1)
// and intensity (normal, high).
constexpr std::array<std::array<std::array<uint8_t, 3>, 2>, 2> kPaletteColours{{
    {{{2, 4, 6}, {10, 12, 14}}},
    {{{3, 5, 7}, {11, 13, 15}}},
}};

// Screen-edge centre as the mode switch computes it: left + (right - left + 1) / 2.
constexpr Point kScreenCentre{Wrap16(0 + (kScreenWidthPx - 1 - 0 + 1) / 2),
                              Wrap16(0 + (kScreenHeightPx - 1 - 0 + 1) / 2)};
static_assert(kScreenCentre == Point{160, 100});

bool IsByte(int16_t value) {
  return value >= 0 && value <= 255;
}

}  // namespace

int64_t BlockBufferSize(const DisplayMode& mode, int width_px, int height_px) {
  const int64_t plane_row_bytes = (int64_t{width_px} * mode.bits_per_pixel_per_plane + 7) / 8;
  return int64_t{kBlockHeaderBytes} + plane_row_bytes * mode.planes * height_px;
}

Raster::Raster(machine::Pc& pc) : pc_(pc) {}

void Raster::SetDisplayMode(int16_t selector, int16_t colour_switch, CallSite site) {
  if (!IsByte(selector) || !IsByte(colour_switch)) Raise(error::kIllegalFunctionCall, site);
  const DisplayMode* requested = nullptr;
  if (selector == kFourColourMode.selector) requested = &kFourColourMode;
  if (selector == kSixteenColourMode.selector) requested = &kSixteenColourMode;
  // A mode this display cannot show; the mode in force stays.
  if (requested == nullptr) Raise(error::kIllegalFunctionCall, site);
  // The colour switch only tells the two 4-colour variants apart; kept as 0 or 1.
  const int16_t requested_switch = (requested == &kFourColourMode && colour_switch != 0) ? 1 : 0;
  if (mode_ == requested && colour_switch_ == requested_switch) return;

  mode_ = requested;
  colour_switch_ = requested_switch;
  screen_.colour_count = mode_->highest_colour + 1;
  screen_.pixels.fill(0);
  ResetDrawingState();
  background_ = 0;
  palette_ = 1;
  high_intensity_ = true;
  UpdateShownColours();
  pc_.EnterGraphics(screen_);
  Present(machine::Frame::kDrawing);
}

void Raster::SelectPalette(std::optional<int16_t> background, std::optional<int16_t> palette,
                           CallSite site) {
  if ((background && !IsByte(*background)) || (palette && !IsByte(*palette))) {
    Raise(error::kIllegalFunctionCall, site);
  }
  // Only the 4-colour mode has a palette to choose; elsewhere nothing changes.
  if (mode_ != &kFourColourMode) return;
  if (background) {
    background_ = static_cast<uint8_t>(*background & 15);
    high_intensity_ = background_ >= 8;
  }
  if (palette) palette_ = static_cast<uint8_t>(*palette & 1);
  UpdateShownColours();
  Present(machine::Frame::kDrawing);
}

void Raster::ClearScreen() {
  // The text console clears the text screen itself.
  if (!in_graphics()) return;
  screen_.pixels.fill(0);
  ResetDrawingState();
  Present(machine::Frame::kDrawing);
}

void Raster::SetFirstPoint(int16_t x, int16_t y) {
  first_ = {true, {x, y}};
}

void Raster::SetSecondPoint(int16_t x, int16_t y) {
  second_ = {true, {x, y}};
}

void Raster::SetPixel(int16_t colour, CallSite site) {
  const uint8_t reduced = ReduceColour(colour);
  const Point point = TakeFirstPoint(site);
  // In text mode there is no picture; a given point has already failed.
  if (!in_graphics()) return;
  drawing_colour_ = reduced;
  if (OnScreen(point.x, point.y)) Plot(point.x, point.y, reduced);
}

int16_t Raster::ReadPixel(int16_t x, int16_t y, CallSite site) {
  if (!in_graphics()) Raise(error::kIllegalFunctionCall, site);
  if (!OnScreen(x, y)) return -1;
  return ColourAt(x, y);
}

// Strategy: order and clip the corners once, then fill each clipped row in one go.
void Raster::FillBox(int16_t colour, int16_t /*line_style*/, CallSite site) {
  const Point first = TakeFirstPoint(site);
  const Point second = TakeSecondPoint(site);
  // In text mode there is no picture; a given point has already failed.
  if (!in_graphics()) return;
  drawing_colour_ = colour == -1 ? mode_->highest_colour : ReduceColour(colour);

  int left = std::min(first.x, second.x);
  int right = std::max(first.x, second.x);
  int top = std::min(first.y, second.y);
  int bottom = std::max(first.y, second.y);
  // Wholly off the screen: nothing to draw.
  if (right < 0 || left > kScreenWidthPx - 1 || bottom < 0 || top > kScreenHeightPx - 1) return;
  left = std::max(left, 0);
  right = std::min(right, kScreenWidthPx - 1);
  top = std::max(top, 0);
  bottom = std::min(bottom, kScreenHeightPx - 1);

  const auto row_length = static_cast<size_t>(right - left + 1);
  for (int y = top; y <= bottom; ++y) {
    std::memset(&screen_.pixels[Index(left, y)], drawing_colour_, row_length);
  }
  Present(machine::Frame::kDrawing);
}

void Raster::CaptureBlock(BlockBuffer& block, int16_t capacity, CallSite site) {
  const Point first = TakeFirstPoint(site);
  const Point second = TakeSecondPoint(site);
  // In text mode there is no picture; a given point has already failed.
  if (!in_graphics()) return;

  const int left = std::min(first.x, second.x);
  const int top = std::min(first.y, second.y);
  const int width = std::max(first.x, second.x) - left + 1;
  const int height = std::max(first.y, second.y) - top + 1;
  const int64_t size = BlockBufferSize(*mode_, width, height);
  // The stated capacity, but never more than the buffer really holds.
  const int64_t usable = std::min<int64_t>(capacity, static_cast<int64_t>(block.size()));
  if (usable < size) Raise(error::kIllegalFunctionCall, site);
  const std::span<uint8_t> buffer = block.Edit();

  // Header words are 16 bits; only a rectangle far beyond the screen could need more.
  const int row_bits = width * mode_->bits_per_pixel_per_plane;
  buffer[0] = static_cast<uint8_t>(row_bits & 0xFF);
  buffer[1] = static_cast<uint8_t>((row_bits >> 8) & 0xFF);
  buffer[2] = static_cast<uint8_t>(height & 0xFF);
  buffer[3] = static_cast<uint8_t>((height >> 8) & 0xFF);

  const auto plane_row_bytes = static_cast<size_t>((row_bits + 7) / 8);
  const size_t row_bytes = plane_row_bytes * static_cast<size_t>(mode_->planes);
  uint8_t* row = buffer.data() + kBlockHeaderBytes;
  for (int y = top; y < top + height; ++y, row += row_bytes) {
    if (y < 0 || y >= kScreenHeightPx) {
      // Pixels beyond the screen's edges are stored as colour 0.
      std::memset(row, 0, row_bytes);
    } else if (mode_->planes == 1) {
      PackTwoBitRow(left, y, width, row);
    } else {
      PackPlaneRows(left, y, width, plane_row_bytes, row);
    }
  }
}

// Pixels x .. x + 7 of screen row y, one byte lane each, the left at the lowest address; those
// beyond the screen's edges, or at or past end, are 0. Inline, as the packers take every 8
// pixels through it; the few groups that cross an edge take a way of their own.
inline uint64_t Raster::EightPixels(int x, int y, int end) const {
  uint64_t pixels = 0;
  if (x >= 0 && x + 8 <= kScreenWidthPx) [[likely]] {
    std::memcpy(&pixels, &screen_.pixels[Index(x, y)], sizeof pixels);
  } else {
    pixels = EdgePixels(x, y);
  }
  const int kept = end - x;
  return kept >= 8 ? pixels : pixels & ((uint64_t{1} << (8 * kept)) - 1);
}

uint64_t Raster::EdgePixels(int x, int y) const {
  uint64_t pixels = 0;
  for (int i = 0; i < 8; ++i) pixels |= uint64_t{PixelOrZero(x + i, y)} << (8 * i);
  return pixels;
}

// The 4-colour row: 4 pixels of 2 bits a byte, the left pixel in the high bits. One
// multiplication gathers the 4 lanes' bits: lane i moves by 30 - 10 i bits, to bit 30 - 2 i;
// nothing else lands on bits 24..31, and nothing below them overlaps to carry.
void Raster::PackTwoBitRow(int left, int y, int width, uint8_t* out) const {
  constexpr uint64_t kGather = (uint64_t{1} << 30) | (uint64_t{1} << 20) | (uint64_t{1} << 10) | 1;
  const int end = left + width;
  const auto bytes = static_cast<size_t>((width + 3) / 4);
  for (size_t k = 0; k < bytes; k += 2) {
    const uint64_t pixels =
        EightPixels(left + 4 * static_cast<int>(k), y, end) & uint64_t{0x0303030303030303};
    out[k] = static_cast<uint8_t>(((pixels & 0xFFFFFFFF) * kGather) >> 24);
    if (k + 1 < bytes) out[k + 1] = static_cast<uint8_t>(((pixels >> 32) * kGather) >> 24);
  }
}

// The 16-colour row: plane p holds bit p of each pixel, 8 pixels a byte, the left pixel in the
// high bit. One multiplication gathers the 8 lanes' bits: lane i moves by 63 - 9 i bits, to bit
// 63 - i; nothing else lands on bits 56..63, and no two bits below them meet to carry.
void Raster::PackPlaneRows(int left, int y, int width, size_t plane_row_bytes, uint8_t* out) const {
  constexpr uint64_t kGather = 0x8040201008040201;
  constexpr uint64_t kLaneBits = 0x0101010101010101;
  const int end = left + width;
  for (size_t k = 0; k < plane_row_bytes; ++k) {
    const uint64_t pixels = EightPixels(left + 8 * static_cast<int>(k), y, end);
    for (size_t plane = 0; plane < 4; ++plane) {
      out[plane * plane_row_bytes + k] =
          static_cast<uint8_t>((((pixels >> plane) & kLaneBits) * kGather) >> 56);
    }
  }
}

void Raster::PlaceBlock(const BlockBuffer& block, int16_t action, CallSite site) {
  const Point corner = TakeFirstPoint(site);
  if (action < 0 || action > static_cast<int16_t>(PlaceAction::kXor)) {
    Raise(error::kIllegalFunctionCall, site);
  }
  // In text mode there is no picture; a given point has already failed.
  if (!in_graphics()) return;
  const std::span<const uint8_t> buffer = block.bytes();
  if (buffer.size() < kBlockHeaderBytes) Raise(error::kIllegalFunctionCall, site);

  const int row_bits = buffer[0] | buffer[1] << 8;
  const int width = row_bits / mode_->bits_per_pixel_per_plane;
  const int height = buffer[2] | buffer[3] << 8;
  if (width == 0 || height == 0) Raise(error::kIllegalFunctionCall, site);
  const int x = corner.x;
  const int y = corner.y;
  if (x < 0 || y < 0 || x + width - 1 > kScreenWidthPx - 1 ||
      y + height - 1 > kScreenHeightPx - 1) {
    Raise(error::kIllegalFunctionCall, site);
  }
  const auto plane_row_bytes = static_cast<size_t>((row_bits + 7) / 8);
  const size_t row_bytes = plane_row_bytes * static_cast<size_t>(mode_->planes);
  const size_t block_bytes = kBlockHeaderBytes + row_bytes * static_cast<size_t>(height);
  // A header claiming more rows than the buffer holds is refused as a whole, rather than placed
  // in part, so that nothing is read beyond the buffer's end.
  if (block_bytes > buffer.size()) Raise(error::kIllegalFunctionCall, site);

  const BlockPixels pixels = block.Pixels(mode_->planes, width, height, plane_row_bytes);
  CombineBlockRows(row_kernel_, static_cast<PlaceAction>(action), mode_->highest_colour, pixels,
                   true, width, height, screen_.pixels, Index(x, y), kScreenWidthPx);
  Present(machine::Frame::kBlockStep);
}

uint8_t Raster::ReduceColour(int16_t colour) const {
  // Text mode draws nothing; the widest range of colour numbers stands in for it.
  const uint8_t highest = mode_ ? mode_->highest_colour : kSixteenColourMode.highest_colour;
  return std::min(static_cast<uint8_t>(colour & 0xFF), highest);
}

Point Raster::TakePoint(PointRegister& point_register, const CallSite& site) {
  // Not given: the last point referenced, as it stands.
  if (!point_register.given) return last_point_;
  if (!in_graphics()) Raise(error::kIllegalFunctionCall, site);
  point_register.given = false;
  MoveLastPoint(point_register.point, Fractions{});
  return point_register.point;
}

void Raster::ResetDrawingState() {
  MoveLastPoint(kScreenCentre, Fractions{});
  ++stroke_resets_;
  drawing_colour_ = mode_->highest_colour;
}

void Raster::UpdateShownColours() {
  auto& shown = screen_.shown_colour;
  shown.fill(0);
  if (mode_ == &kSixteenColourMode) {
    for (size_t n = 0; n < shown.size(); ++n) shown[n] = static_cast<uint8_t>(n);
  } else if (mode_ == &kFourColourMode) {
    const auto& colours = kPaletteColours[palette_][high_intensity_ ? 1 : 0];
    shown[0] = background_;
    std::copy(colours.begin(), colours.end(), shown.begin() + 1);
  }
}

void Raster::ScrollUp(int rows_px) {
  const size_t moved_bytes = static_cast<size_t>(rows_px) * kScreenWidthPx;
  auto& pixels = screen_.pixels;
  std::memmove(pixels.data(), pixels.data() + moved_bytes, pixels.size() - moved_bytes);
  std::memset(pixels.data() + pixels.size() - moved_bytes, 0, moved_bytes);
}

}  // namespace mirval
