#pragma once
// Where a screen of the PC goes in a window or a terminal: shown at 4:3, as large as fits,
// centred, with black bars on the remaining sides.
#include "machine/picture_change.h"

namespace machine {

// Every screen is shown at 4:3 whatever it stores: the graphics modes' 320 x 200 pixels (each
// 5:6, taller than wide) and every text mode's cells alike.
inline constexpr int kShownWidthParts = 4;
inline constexpr int kShownHeightParts = 3;

// The height that shows a picture width units wide at 4:3, in whole units (halves rounded up).
constexpr int ShownHeightOf(int width) {
  return (2 * kShownHeightParts * width + kShownWidthParts) / (2 * kShownWidthParts);
}
// The width that shows a picture height units tall at 4:3, in whole units (halves rounded up).
constexpr int ShownWidthOf(int height) {
  return (2 * kShownWidthParts * height + kShownHeightParts) / (2 * kShownHeightParts);
}
static_assert(ShownHeightOf(320) == 240 && ShownWidthOf(480) == 640);

// The largest 4:3 rectangle centred in an area of the given size, in units that are as wide as
// tall. An area that is a whole multiple of 4:3 gets exactly that multiple; any other size is
// rounded to whole units. An empty area gets an empty rectangle.
Rect FitPicture(int width, int height);

}  // namespace machine
