#pragma once
// Rectangles of a picture, and what changed between two pictures of the same size.
#include <cstdint>
#include <span>

namespace machine {

// A rectangle in pixels (of a picture, a window or a terminal).
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One row's change between two pictures: the columns [left, right) hold every pixel that
// differs; left == right when none does.
struct RowChange {
  int left = 0;
  int right = 0;
  bool changed() const { return right > left; }
};

// The change of each row between two pictures of width pixels a row and changes.size() rows, one
// byte a pixel, rows top down.
void FindRowChanges(std::span<const uint8_t> before, std::span<const uint8_t> after, int width,
                    std::span<RowChange> changes);

// The smallest rectangle holding every change; empty when nothing changed.
Rect Enclosing(std::span<const RowChange> changes);

}  // namespace machine
