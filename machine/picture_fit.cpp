#include "machine/picture_fit.h"

#include <algorithm>

namespace machine {

Rect FitPicture(int width, int height) {
  // Nothing to fit into.
  if (width <= 0 || height <= 0) return {};
  int shown_width = width;
  int shown_height = height;
  // The area is relatively taller than 4:3: full width, bars above and below; otherwise full
  // height, bars left and right.
  if (width * kShownHeightParts <= height * kShownWidthParts) {
    shown_height = ShownHeightOf(width);
  } else {
    shown_width = ShownWidthOf(height);
  }
  shown_width = std::clamp(shown_width, 1, width);
  shown_height = std::clamp(shown_height, 1, height);
  return {(width - shown_width) / 2, (height - shown_height) / 2, shown_width, shown_height};
}

}  // namespace machine
