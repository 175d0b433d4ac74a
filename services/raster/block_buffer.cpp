#include "services/raster/block_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mirval {
namespace {

// Each byte of a 4-colour plane-row as its 4 pixels, one byte lane each, the left pixel at the
// lowest address.
constexpr auto kTwoBitPixels = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (uint32_t i = 0; i < 4; ++i) table[byte] |= ((byte >> (6 - 2 * i)) & 3) << (8 * i);
  }
  return table;
}();

// Each byte of plane p of a 16-colour plane-row as bit p of its 8 pixels, one byte lane each, the
// left pixel at the lowest address: the four planes of 8 pixels merge by or.
constexpr auto kPlaneBitPixels = [] {
  std::array<std::array<uint64_t, 256>, 4> table{};
  for (size_t plane = 0; plane < 4; ++plane) {
    for (size_t byte = 0; byte < 256; ++byte) {
      for (uint64_t i = 0; i < 8; ++i) {
        table[plane][byte] |= ((uint64_t{byte} >> (7 - i)) & 1) << (8 * i + plane);
      }
    }
  }
  return table;
}();

// A row is decoded a whole byte at a time, up to 7 pixels past its end.
constexpr size_t kDecodedPastRow = 7;
static_assert(kDecodedPastRow < kBlockRowMargin);

// Pixels room for any block of size bytes that lies on the screen: a 4-colour byte holds at most
// 4 pixels, a 16-colour byte 2, and each of at most 200 rows has a margin.
size_t PixelRoom(size_t size) {
  if (size <= kBlockHeaderBytes) return 0;
  const size_t row_bytes = size - kBlockHeaderBytes;
  const size_t most_pixels = std::min<size_t>(4 * row_bytes, 320 * 200);
  return kBlockRowMargin + most_pixels + std::min<size_t>(row_bytes, 200) * kBlockRowMargin;
}

}  // namespace

BlockBuffer::BlockBuffer(size_t capacity)
    : bytes_(capacity, 0), pixels_(NewByteRoom<uint8_t>(PixelRoom(capacity))) {}

BlockBuffer::BlockBuffer(std::span<const uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()), pixels_(NewByteRoom<uint8_t>(PixelRoom(bytes.size()))) {}

// Strategy: a table turns each buffer byte into the pixels it holds, 4 or 8 byte lanes at once.
// The rows and their margins are cleared first; what a row's decoding writes past its end is
// cleared again.
BlockPixels BlockBuffer::Decode(int planes, int width_px, int height_px,
                                size_t plane_row_bytes) const {
  const auto width = static_cast<size_t>(width_px);
  const size_t stride = width + kBlockRowMargin;
  // The first row's leading margin, then each row and the margin after it.
  std::memset(pixels_.get(), 0, kBlockRowMargin + static_cast<size_t>(height_px) * stride);
  const uint8_t* row = bytes_.data() + kBlockHeaderBytes;
  uint8_t* out = pixels_.get() + kBlockRowMargin;
  if (planes == 1) {
    for (int r = 0; r < height_px; ++r, row += plane_row_bytes, out += stride) {
      for (size_t i = 0; i < plane_row_bytes; ++i) {
        std::memcpy(out + 4 * i, &kTwoBitPixels[row[i]], 4);
      }
      std::memset(out + width, 0, kDecodedPastRow);
    }
  } else {
    const size_t row_bytes = 4 * plane_row_bytes;
    for (int r = 0; r < height_px; ++r, row += row_bytes, out += stride) {
      for (size_t i = 0; i < plane_row_bytes; ++i) {
        const uint64_t group = kPlaneBitPixels[0][row[i]] |
                               kPlaneBitPixels[1][row[plane_row_bytes + i]] |
                               kPlaneBitPixels[2][row[2 * plane_row_bytes + i]] |
                               kPlaneBitPixels[3][row[3 * plane_row_bytes + i]];
        std::memcpy(out + 8 * i, &group, sizeof group);
      }
      std::memset(out + width, 0, kDecodedPastRow);
    }
  }
  decoded_planes_ = planes;
  decoded_stride_ = stride;
  return {pixels_.get() + kBlockRowMargin, stride};
}

}  // namespace mirval
