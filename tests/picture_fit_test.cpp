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
  int picture_width_px, picture_height_px;
  double pixel_aspect;
  Rect expected;
};

TEST(FitPicture, PlacesThePictureForEachWindowSize) {
  const FitCase cases[] = {
      // The graphics picture, 320 x 200 shown as 4:3.
      {960, 720, 320, 200, 1.2, {0, 0, 960, 720}},      // three times, exactly
      {1280, 960, 320, 200, 1.2, {0, 0, 1280, 960}},    // four times, exactly
      {1600, 1200, 320, 200, 1.2, {0, 0, 1600, 1200}},  // five by six stored pixels, exactly
      {1280, 720, 320, 200, 1.2, {160, 0, 960, 720}},   // wide: bars left and right
      {1200, 600, 320, 200, 1.2, {200, 0, 800, 600}},
      {1366, 768, 320, 200, 1.2, {171, 0, 1024, 768}},
      {1281, 720, 320, 200, 1.2, {160, 0, 960, 720}},  // odd margin: the extra pixel at the right
      {640, 800, 320, 200, 1.2, {0, 160, 640, 480}},   // tall: bars above and below
      {321, 200, 320, 200, 1.2, {27, 0, 267, 200}},    // rounded to whole pixels
      {1, 1, 320, 200, 1.2, {0, 0, 1, 1}},             // tiny: still one pixel
      {0, 0, 320, 200, 1.2, {}},                       // no window
      {-5, 100, 320, 200, 1.2, {}},
      // Text screens of 8 x 8 cells, shown as 4:3 whatever their cell count.
      {960, 720, 640, 200, 2.4, {0, 0, 960, 720}},                 // 80 x 25
      {1280, 720, 640, 344, 1920.0 / 1376.0, {160, 0, 960, 720}},  // 80 x 43
      {640, 800, 640, 400, 1.2, {0, 160, 640, 480}},               // 80 x 50
  };
  for (const FitCase& fit : cases) {
    EXPECT_EQ(FitPicture(fit.window_width_px, fit.window_height_px, fit.picture_width_px,
                         fit.picture_height_px, fit.pixel_aspect),
              fit.expected)
        << "window " << fit.window_width_px << "x" << fit.window_height_px << ", picture "
        << fit.picture_width_px << "x" << fit.picture_height_px;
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
