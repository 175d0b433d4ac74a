// Checks a screenshot of a terminal showing the raster in pixels against the program's snapshot:
// the picture, fitted at 4:3 into the terminal's picture space and centred, each screen pixel
// showing the snapshot pixel under its centre, every pixel in its colour within a tolerance, and
// black around it. The terminal's corner on the screen is looked for near the one given.
//
//   picture_check SCREENSHOT.png SNAPSHOT.png X Y WIDTH HEIGHT TOLERANCE
//
// X Y: where the terminal's first pixel should be on the screen; WIDTH HEIGHT: the picture space
// in pixels; TOLERANCE: the largest difference of a colour channel. Prints what it found; exit
// status 0 when every pixel is right.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/picture_fit.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;  // three bytes a pixel
  const png_byte* At(int x, int y) const {
    return rgb.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

bool Read(const char* path, Image& image) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&reader, path) == 0) return false;
  reader.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.rgb.resize(PNG_IMAGE_SIZE(reader));
  if (png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&reader);
    return false;
  }
  return true;
}

// The screen pixels around the expected corner that differ from what the terminal should show.
long Mismatches(const Image& screen, const Image& snapshot, int origin_x, int origin_y,
                int space_width, int space_height, int tolerance, std::string* first) {
  const machine::Rect picture = machine::FitPicture(space_width, space_height);
  long wrong = 0;
  for (int y = 0; y < space_height; ++y) {
    for (int x = 0; x < space_width; ++x) {
      const int screen_x = origin_x + x, screen_y = origin_y + y;
      if (screen_x < 0 || screen_y < 0 || screen_x >= screen.width || screen_y >= screen.height) {
        ++wrong;
        continue;
      }
      static const png_byte kBlack[3] = {0, 0, 0};
      const png_byte* expected = kBlack;
      const int inside_x = x - picture.x, inside_y = y - picture.y;
      if (inside_x >= 0 && inside_y >= 0 && inside_x < picture.width && inside_y < picture.height) {
        // The snapshot pixel under the centre of this one.
        expected = snapshot.At((2 * inside_x + 1) * snapshot.width / (2 * picture.width),
                               (2 * inside_y + 1) * snapshot.height / (2 * picture.height));
      }
      const png_byte* shown = screen.At(screen_x, screen_y);
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(shown[channel] - expected[channel]) > tolerance) {
          if (wrong == 0 && first != nullptr) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "terminal pixel %d,%d shows #%02X%02X%02X, not #%02X%02X%02X", x, y,
                          shown[0], shown[1], shown[2], expected[0], expected[1], expected[2]);
            *first = text;
          }
          ++wrong;
          break;
        }
      }
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: picture_check SCREENSHOT SNAPSHOT X Y WIDTH HEIGHT TOLERANCE\n");
    return 2;
  }
  Image screen, snapshot;
  if (!Read(argv[1], screen) || !Read(argv[2], snapshot)) {
    std::fprintf(stderr, "picture_check: %s or %s cannot be read\n", argv[1], argv[2]);
    return 2;
  }
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
  const int tolerance = std::atoi(argv[7]);
  // The window's border may differ by a pixel or two from the one expected.
  constexpr int kSearch = 4;
  long best = -1;
  int best_x = x, best_y = y;
  for (int dy = -kSearch; dy <= kSearch; ++dy) {
    for (int dx = -kSearch; dx <= kSearch; ++dx) {
      const long wrong =
          Mismatches(screen, snapshot, x + dx, y + dy, width, height, tolerance, nullptr);
      if (best < 0 || wrong < best) best = wrong, best_x = x + dx, best_y = y + dy;
    }
  }
  std::string first;
  Mismatches(screen, snapshot, best_x, best_y, width, height, tolerance, &first);
  const machine::Rect picture = machine::FitPicture(width, height);
  std::printf("terminal at %d,%d: picture %dx%d+%d+%d, %ld of %d pixels wrong%s%s\n", best_x,
              best_y, picture.width, picture.height, picture.x, picture.y, best, width * height,
              first.empty() ? "" : "; first: ", first.c_str());
  return best == 0 ? 0 : 1;
}
