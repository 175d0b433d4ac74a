#include "picture_fit.h"

#include <algorithm>
#include <cmath>

namespace machine {

Rect FitPicture(int window_width_px, int window_height_px, int picture_width_px,
                int picture_height_px, double pixel_aspect) {
  // Nothing to fit into, or nothing to fit.
  if (window_width_px <= 0 || window_height_px <= 0 || picture_width_px <= 0 ||
      picture_height_px <= 0 || !(pixel_aspect > 0)) {
    return {};
  }
  const double shown_width = picture_width_px;
  const double shown_height = picture_height_px * pixel_aspect;
  int width = window_width_px;
  int height = window_height_px;
  // The window is relatively taller than the picture: full width, bars above and below;
  // otherwise full height, bars left and right.
  if (window_width_px * shown_height <= window_height_px * shown_width) {
    height = static_cast<int>(std::lround(window_width_px * shown_height / shown_width));
  } else {
    width = static_cast<int>(std::lround(window_height_px * shown_width / shown_height));
  }
  width = std::clamp(width, 1, window_width_px);
  height = std::clamp(height, 1, window_height_px);
  return {(window_width_px - width) / 2, (window_height_px - height) / 2, width, height};
}

}  // namespace machine
