#pragma once
// The two drawing primitives of the stroke language: the clipped line of a drawing move and the
// bordered area fill of the fill command. Both draw on the raster one pixel at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/raster/raster.h"
#include "services/runtime/failure.h"

namespace mirval {

// Sets the on-screen pixels of the line from p to q, both ends included, in the raster's current
// drawing colour. The ends may lie anywhere in the 16-bit range; only the line is clipped.
void DrawStrokeLine(Raster& raster, Point p, Point q);

// The row a fill segment spreads into: the one above it or the one below it.
enum class FillDirection : uint8_t { kUp, kDown };

// A run of a row whose neighbouring row the fill has yet to visit.
struct FillSegment {
  int16_t left;  // first column
  int16_t row;
  int16_t width_px;  // columns left .. left + width_px - 1
  FillDirection direction;
  friend bool operator==(const FillSegment&, const FillSegment&) = default;
};

// The fill's pending segments, first in, first out, in a ring that grows (by doubling) only when a
// fill needs more room, up to a fixed capacity: a program that never fills allocates nothing. The
// default capacity is far more than any closed shape on a 320 x 200 screen keeps pending at once.
class FillQueue final {
 public:
  static constexpr size_t kDefaultCapacity = 16384;

  explicit FillQueue(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == capacity_; }
  void Clear() { oldest_ = count_ = 0; }
  // The queue must not be full.
  void Push(const FillSegment& segment) {
    if (count_ == ring_.size()) Grow();
    ring_[Wrapped(oldest_ + count_)] = segment;
    ++count_;
  }
  // The queue must not be empty.
  FillSegment Pop() {
    const FillSegment segment = ring_[oldest_];
    oldest_ = Wrapped(oldest_ + 1);
    --count_;
    return segment;
  }

 private:
  // The smallest ring allocated: a simple fill keeps a few dozen segments pending.
  static constexpr size_t kFirstRingSize = 256;

  // An index of at most twice the ring's size, brought back into the ring. Not a division: a
  // fill pushes and pops a segment for every run it finds.
  size_t Wrapped(size_t index) const {
    return index >= ring_.size() ? index - ring_.size() : index;
  }
  // A larger ring, the segments held moved to its start in their order.
  void Grow() {
    std::vector<FillSegment> larger(
        std::min(capacity_, std::max(kFirstRingSize, 2 * ring_.size())));
    for (size_t i = 0; i < count_; ++i) larger[i] = ring_[Wrapped(oldest_ + i)];
    ring_ = std::move(larger);
    oldest_ = 0;
  }

  size_t capacity_;                // the most segments ever held
  std::vector<FillSegment> ring_;  // empty until the first push
  size_t oldest_ = 0;              // index of the segment to take out next
  size_t count_ = 0;               // segments held
};

// Fills the area around start that is bounded by the border colour with the fill colour (both
// already reduced by the colour rule), using queue for its pending segments. A start off the
// screen or on the border colour fills nothing. Fails with "Out of memory" when the queue is
// full; the pixels set so far stay set.
void FillArea(Raster& raster, FillQueue& queue, Point start, uint8_t fill, uint8_t border,
              CallSite site = CallSite::current());

}  // namespace mirval
