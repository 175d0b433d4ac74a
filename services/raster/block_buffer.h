#pragma once
// A captured rectangle in a buffer of fixed capacity: a header of two 16-bit words (row width in
// bits, row count) and the rows. Its bytes change only through Edit, so the pixels decoded from
// them for the last placement are kept until they do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "services/runtime/byte_room.h"

namespace mirval {

// The two header words: row width in bits, row count.
inline constexpr size_t kBlockHeaderBytes = 4;

// Bytes of colour 0 beside each decoded row, on both sides: a row can then be combined in whole
// aligned vectors of up to this many bytes that reach past its ends, where or and exclusive or
// leave the screen as it was.
inline constexpr size_t kBlockRowMargin = 64;

// Decoded block pixels, one colour number a byte; rows lie stride bytes apart, each with
// kBlockRowMargin bytes of 0 before and after it.
struct BlockPixels {
  const uint8_t* first = nullptr;  // the first row's first pixel
  size_t stride = 0;
};

class BlockBuffer final {
 public:
  // capacity bytes of 0. Everything a placement needs is allocated here, none at placement.
  explicit BlockBuffer(size_t capacity);
  // A copy of bytes.
  explicit BlockBuffer(std::span<const uint8_t> bytes);
  BlockBuffer(const BlockBuffer& other) : BlockBuffer(other.bytes()) {}
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }
  // The bytes for writing: the next placement decodes them again.
  std::span<uint8_t> Edit() {
    decoded_planes_ = 0;
    return bytes_;
  }

  // The pixels of the block in a mode of the given planes (1: 2-bit pixels; 4: a bit of each
  // pixel in each plane): width_px x height_px, each row plane_row_bytes a plane. The rows lie
  // within the bytes, width_px <= 320 and height_px <= 200, as the raster has checked. Decoded
  // only when the bytes or the mode changed since the last time.
  BlockPixels Pixels(int planes, int width_px, int height_px, size_t plane_row_bytes) const {
    if (decoded_planes_ == planes) return {pixels_.get() + kBlockRowMargin, decoded_stride_};
    return Decode(planes, width_px, height_px, plane_row_bytes);
  }

 private:
  BlockPixels Decode(int planes, int width_px, int height_px, size_t plane_row_bytes) const;

  std::vector<uint8_t> bytes_;
  // The cache of the last decoding; it changes nothing a caller can see.
  mutable int decoded_planes_ = 0;  // 0: none since the bytes last changed
  mutable size_t decoded_stride_ = 0;
  // Room for the largest block the bytes can hold, written only as far as a decoding reaches:
  // memory not written takes no page of its own.
  ByteRoom<uint8_t> pixels_;
};

}  // namespace mirval
