// Checks a screenshot of a terminal showing the raster in pixels against the program's snapshot:
// the picture, fitted at 4:3 into the terminal's picture space and centred, each screen pixel
// showing the snapshot pixel under its centre, every pixel in its colour within a tolerance, and
// black around it. The terminal's corner on the screen is looked for near the one given.
//
//   picture_check SCREENSHOT.png SNAPSHOT.png X Y WIDTH HEIGHT TOLERANCE
//   picture_check --cells SCREENSHOT.png SNAPSHOT.png COLUMNS ROWS USABLE_ROWS TOLERANCE
//   [MOST_WIDTH]
//
// X Y: where the terminal's first pixel should be on the screen; WIDTH HEIGHT: the picture space
// in pixels; TOLERANCE: the largest difference of a colour channel. With --cells the terminal's
// cells are found on the screen as the box of its black pixels (the terminal's own background
// and the screen around it must not be black), COLUMNS x ROWS cells, the picture in the first
// USABLE_ROWS, and at most MOST_WIDTH pixels wide (centred all the same). Prints what it found;
// exit status 0 when every pixel is right.
#include <png.h>

#include <algorithm>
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

// The picture in a space of the size, no wider than most_width (0: no limit), centred.
machine::Rect PictureIn(int space_width, int space_height, int most_width) {
  machine::Rect picture = machine::FitPicture(
      most_width > 0 && most_width < space_width ? most_width : space_width, space_height);
  picture.x = (space_width - picture.width) / 2;
  return picture;
}

// The screen pixels around the expected corner that differ from what the terminal should show.
long Mismatches(const Image& screen, const Image& snapshot, int origin_x, int origin_y,
                int space_width, int space_height, int most_width, int tolerance,
                std::string* first) {
  const machine::Rect picture = PictureIn(space_width, space_height, most_width);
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

// The box of the rows and columns of the screen with more black pixels than a mouse pointer
// has.
machine::Rect BlackBox(const Image& screen) {
  constexpr int kPointerSize = 40;
  std::vector<int> rows(static_cast<size_t>(screen.height)),
      columns(static_cast<size_t>(screen.width));
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const png_byte* pixel = screen.At(x, y);
      if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0) continue;
      ++rows[static_cast<size_t>(y)];
      ++columns[static_cast<size_t>(x)];
    }
  }
  const auto span = [](const std::vector<int>& counts, int& first, int& last) {
    first = -1, last = -1;
    for (size_t at = 0; at < counts.size(); ++at) {
      if (counts[at] <= kPointerSize) continue;
      if (first < 0) first = static_cast<int>(at);
      last = static_cast<int>(at);
    }
  };
  int left = 0, right = 0, top = 0, bottom = 0;
  span(columns, left, right);
  span(rows, top, bottom);
  if (right < 0 || bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

int main(int argc, char** argv) {
  const bool cells = argc >= 2 && std::string(argv[1]) == "--cells";
  if (cells ? (argc != 8 && argc != 9) : argc != 8) {
    std::fprintf(stderr,
                 "usage: picture_check SCREENSHOT SNAPSHOT X Y WIDTH HEIGHT TOLERANCE\n"
                 "       picture_check --cells SCREENSHOT SNAPSHOT COLUMNS ROWS USABLE_ROWS "
                 "TOLERANCE [MOST_WIDTH]\n");
    return 2;
  }
  char** arguments = argv + (cells ? 1 : 0);
  Image screen, snapshot;
  if (!Read(arguments[1], screen) || !Read(arguments[2], snapshot)) {
    std::fprintf(stderr, "picture_check: %s or %s cannot be read\n", arguments[1], arguments[2]);
    return 2;
  }
  int x = 0, y = 0, width = 0, height = 0, most_width = 0, search = 4;
  const int tolerance = std::atoi(arguments[cells ? 6 : 7]);
  if (cells) {
    const int columns = std::atoi(arguments[3]), rows = std::atoi(arguments[4]);
    const int usable_rows = std::atoi(arguments[5]);
    if (argc == 9) most_width = std::atoi(arguments[7]);
    const machine::Rect box = BlackBox(screen);
    if (columns <= 0 || rows <= 0 || box.width < columns || box.height < rows) {
      std::printf("no terminal of %dx%d cells found (black box %dx%d+%d+%d)\n", columns, rows,
                  box.width, box.height, box.x, box.y);
      return 1;
    }
    const int cell_width = box.width / columns, cell_height = box.height / rows;
    x = box.x, y = box.y;
    width = columns * cell_width, height = usable_rows * cell_height;
    search = 0;
    std::printf("cells %dx%d px, ", cell_width, cell_height);
  } else {
    x = std::atoi(arguments[3]), y = std::atoi(arguments[4]);
    width = std::atoi(arguments[5]), height = std::atoi(arguments[6]);
  }
  // The window's border may differ by a pixel or two from the one expected.
  long best = -1;
  int best_x = x, best_y = y;
  for (int dy = -search; dy <= search; ++dy) {
    for (int dx = -search; dx <= search; ++dx) {
      const long wrong = Mismatches(screen, snapshot, x + dx, y + dy, width, height, most_width,
                                    tolerance, nullptr);
      if (best < 0 || wrong < best) best = wrong, best_x = x + dx, best_y = y + dy;
    }
  }
  std::string first;
  Mismatches(screen, snapshot, best_x, best_y, width, height, most_width, tolerance, &first);
  const machine::Rect picture = PictureIn(width, height, most_width);
  std::printf("terminal at %d,%d: picture %dx%d+%d+%d, %ld of %d pixels wrong%s%s\n", best_x,
              best_y, picture.width, picture.height, picture.x, picture.y, best, width * height,
              first.empty() ? "" : "; first: ", first.c_str());
  return best == 0 ? 0 : 1;
}
