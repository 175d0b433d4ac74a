#pragma once
// The block PlaceBlock decoded last, kept for the next placement.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mirval {

// The two header words of a BlockBuffer: row width in bits, row count.
inline constexpr size_t kBlockHeaderBytes = 4;

// The block decoded last: its bytes as placed (header and rows), the planes they were read in and
// its pixels, one colour number a byte, row after row. Each step of a title move places the same
// block again, which then needs only a comparison, not a second decoding. About 96 KB: the raster
// makes it when it first places a block, apart from itself.
class DecodedBlock final {
 public:
  // The bytes of the largest block: 320 x 200 pixels in 4 planes.
  static constexpr size_t kMostBytes = kBlockHeaderBytes + 40 * 4 * 200;

  // The pixels of the block in bytes (header and rows, at most kMostBytes): width_px x height_px,
  // each row plane_row_bytes a plane; planes 1 holds 2-bit pixels, 4 one bit of each pixel a plane.
  const uint8_t* Decode(std::span<const uint8_t> bytes, int planes, int width_px, int height_px,
                        size_t plane_row_bytes);

 private:
  static constexpr size_t kMostPixels = 320 * 200;

  int planes_ = 0;  // 0: nothing decoded yet
  size_t size_ = 0;
  std::array<uint8_t, kMostBytes> bytes_;
  std::array<uint8_t, kMostPixels + 8> pixels_;  // a row may be decoded 8 pixels past its end
};

}  // namespace mirval
