#include "machine/picture_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace machine {

void PrintTo(const Rect& rect, std::ostream* out) {
  *out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

namespace {

struct FitCase {
  int window_width_px, window_height_px;
  Rect expected;
};

TEST(FitPicture, PlacesThePictureForEachWindowSize) {
  const FitCase cases[] = {
      {960, 720, {0, 0, 960, 720}},      // three times the graphics picture, exactly
      {1280, 960, {0, 0, 1280, 960}},    // four times, exactly
      {1600, 1200, {0, 0, 1600, 1200}},  // five by six stored pixels, exactly
      {1280, 720, {160, 0, 960, 720}},   // wide: bars left and right
      {1200, 600, {200, 0, 800, 600}},
      {1366, 768, {171, 0, 1024, 768}},
      {1281, 720, {160, 0, 960, 720}},  // odd margin: the extra pixel at the right
      {640, 800, {0, 160, 640, 480}},   // tall: bars above and below
      {321, 200, {27, 0, 267, 200}},    // rounded to whole pixels
      {2, 9, {0, 3, 2, 2}},             // half a pixel rounded up
      {1, 1, {0, 0, 1, 1}},             // tiny: still one pixel
      {0, 0, {}},                       // no window
      {-5, 100, {}},
  };
  for (const FitCase& fit : cases) {
    EXPECT_EQ(FitPicture(fit.window_width_px, fit.window_height_px), fit.expected)
        << "window " << fit.window_width_px << "x" << fit.window_height_px;
  }
}

// Every window size: the picture lies inside, centred, spans the window one way, and is 4:3 to
// within the rounding of one pixel.
TEST(FitPicture, FillsOneDirectionCentredAtFourToThree) {
  for (int width = 1; width <= 700; width += 7) {
    for (int height = 1; height <= 700; height += 11) {
      const Rect rect = FitPicture(width, height);
      SCOPED_TRACE(testing::Message() << "window " << width << "x" << height);
      ASSERT_GE(rect.x, 0);
      ASSERT_GE(rect.y, 0);
      ASSERT_LE(rect.x + rect.width, width);
      ASSERT_LE(rect.y + rect.height, height);
      EXPECT_LE(std::abs((width - rect.width - rect.x) - rect.x), 1);
      EXPECT_LE(std::abs((height - rect.height - rect.y) - rect.y), 1);
      EXPECT_TRUE(rect.width == width || rect.height == height);
      if (rect.width > 1 && rect.height > 1) {
        EXPECT_LE(std::abs(rect.width * 3 - rect.height * 4), 4);
      }
    }
  }
}

}  // namespace
}  // namespace machine
