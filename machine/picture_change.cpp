/*
 * Reduces two pictures to one column span per row, then joins those spans into a single bounding
 * rectangle. The array of row spans is all that passes between the two steps.
 */
#include "machine/picture_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace machine {

void FindRowChanges(std::span<const uint8_t> before, std::span<const uint8_t> after, int width,
                    std::span<RowChange> changes) {
  const auto row_bytes = static_cast<size_t>(width);
  for (size_t y = 0; y < changes.size(); ++y) {
    const uint8_t* old_row = before.data() + y * row_bytes;
    const uint8_t* new_row = after.data() + y * row_bytes;
    if (std::memcmp(old_row, new_row, row_bytes) == 0) {
      changes[y] = RowChange{};
      continue;
    }
    // The rows are known to differ here, so both scans stop without a bounds check: differences at
    // columns 2 and 5 give [2, 6).
    int left = 0, right = width;
    while (old_row[left] == new_row[left]) ++left;
    while (old_row[right - 1] == new_row[right - 1]) --right;
    changes[y] = RowChange{left, right};
  }
}

Rect Enclosing(std::span<const RowChange> changes) {
  int top = -1, bottom = -1, left = 0, right = 0;
  for (size_t y = 0; y < changes.size(); ++y) {
    const RowChange& change = changes[y];
    // An unchanged row holds 0, 0 and would drag left to the picture's edge.
    if (!change.changed()) continue;
    if (top < 0) {
      top = static_cast<int>(y), left = change.left, right = change.right;
    } else {
      left = std::min(left, change.left), right = std::max(right, change.right);
    }
    bottom = static_cast<int>(y) + 1;
  }
  if (top < 0) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace machine
