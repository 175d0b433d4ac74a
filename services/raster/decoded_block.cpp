#include "services/raster/decoded_block.h"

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

}  // namespace

// Strategy: a table turns each buffer byte into the pixels it holds, 4 or 8 byte lanes at once;
// the pixels are kept with the bytes they came from for the next placement.
const uint8_t* DecodedBlock::Decode(std::span<const uint8_t> bytes, int planes, int width_px,
                                    int height_px, size_t plane_row_bytes) {
  if (planes_ == planes && size_ == bytes.size() &&
      std::memcmp(bytes_.data(), bytes.data(), bytes.size()) == 0) {
    return pixels_.data();
  }
  const uint8_t* row = bytes.data() + kBlockHeaderBytes;
  uint8_t* out = pixels_.data();
  const auto width = static_cast<size_t>(width_px);
  // Each row is decoded a whole byte at a time; the pixels past its end are overwritten by the next
  // row, or land in the spare lanes after the last.
  if (planes == 1) {
    for (int r = 0; r < height_px; ++r, row += plane_row_bytes, out += width) {
      for (size_t i = 0; i < plane_row_bytes; ++i) {
        std::memcpy(out + 4 * i, &kTwoBitPixels[row[i]], 4);
      }
    }
  } else {
    const size_t row_bytes = 4 * plane_row_bytes;
    for (int r = 0; r < height_px; ++r, row += row_bytes, out += width) {
      for (size_t i = 0; i < plane_row_bytes; ++i) {
        const uint64_t group = kPlaneBitPixels[0][row[i]] |
                               kPlaneBitPixels[1][row[plane_row_bytes + i]] |
                               kPlaneBitPixels[2][row[2 * plane_row_bytes + i]] |
                               kPlaneBitPixels[3][row[3 * plane_row_bytes + i]];
        std::memcpy(out + 8 * i, &group, sizeof group);
      }
    }
  }
  std::memcpy(bytes_.data(), bytes.data(), bytes.size());
  size_ = bytes.size();
  planes_ = planes;
  return pixels_.data();
}

}  // namespace mirval
