#pragma once
// Where a stored picture goes in a window: shown in its true proportion, as large as fits,
// centred, with black bars on the remaining sides.
#include "machine/screen.h"

namespace machine {

// The pixel proportion of the graphics modes: 320 x 200 stored, shown as 4:3.
inline constexpr double kGraphicsPixelAspect = 1.2;

// A rectangle in window pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest rectangle of the picture's shown proportion (picture_width_px wide,
// picture_height_px * pixel_aspect tall) centred in a window of the given size. A window that is a
// whole multiple of the shown picture gets exactly that multiple; any other size is rounded to
// whole pixels. An empty window gets an empty rectangle.
Rect FitPicture(int window_width_px, int window_height_px,
                int picture_width_px = machine::GraphicsScreen::kWidthPx,
                int picture_height_px = machine::GraphicsScreen::kHeightPx,
                double pixel_aspect = kGraphicsPixelAspect);

}  // namespace machine
