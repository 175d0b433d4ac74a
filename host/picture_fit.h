#pragma once
// Where a stored picture goes in a window: shown in its true proportion, as large as fits,
// centred, with black bars on the remaining sides.
namespace host {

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
Rect FitPicture(int window_width_px, int window_height_px, int picture_width_px = 320,
                int picture_height_px = 200, double pixel_aspect = 1.2);

}  // namespace host
