#pragma once
// A model of a terminal that shows pictures in pixels, for checking what the terminal presenter
// writes: the cursor's cell, the kitty graphics protocol's images (kept by number, placed at a
// cell and a pixel offset within it, laid over each other by layer) and sixel images (painted
// into the pixels of the cells from the cursor's cell on, the rest of every cell and band they
// touch in white). Also the picture the program should
// show there, worked out on its own.
#include <gtest/gtest.h>
#include <png.h>

#ifdef MIRVAL_HAVE_SIXEL
#include <sixel.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_graphics.h"
#include "machine/picture_fit.h"
#include "machine/screen.h"

namespace test {

// Pixels of a terminal, row by row.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<machine::Rgb> pixels;
  Canvas() = default;
  Canvas(int canvas_width, int canvas_height)
      : width(canvas_width),
        height(canvas_height),
        pixels(static_cast<size_t>(canvas_width) * static_cast<size_t>(canvas_height)) {}
  machine::Rgb& At(int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  const machine::Rgb& At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// What a terminal of the geometry should show of the picture: fitted at 4:3 into its first
// usable_rows rows, centred, each terminal pixel showing the picture pixel under its centre; black
// around it.
inline Canvas ExpectedScreen(const machine::GraphicsScreen& screen,
                             const host::TerminalGeometry& geometry, int usable_rows) {
  Canvas canvas(geometry.columns * geometry.cell_width_px, geometry.rows * geometry.cell_height_px);
  const machine::Rect picture =
      machine::FitPicture(canvas.width, usable_rows * geometry.cell_height_px);
  for (int y = 0; y < picture.height; ++y) {
    const int picture_y = (2 * y + 1) * machine::GraphicsScreen::kHeightPx / (2 * picture.height);
    for (int x = 0; x < picture.width; ++x) {
      const int picture_x = (2 * x + 1) * machine::GraphicsScreen::kWidthPx / (2 * picture.width);
      canvas.At(picture.x + x, picture.y + y) = screen.ColourOf(screen.At(picture_x, picture_y));
    }
  }
  return canvas;
}

// The first pixel where two canvases differ by more than `tolerance` in a channel; nullopt when
// none does.
inline std::optional<std::string> FirstDifference(const Canvas& shown, const Canvas& expected,
                                                  int tolerance) {
  if (shown.width != expected.width || shown.height != expected.height) return "another size";
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const machine::Rgb a = shown.At(x, y), b = expected.At(x, y);
      if (std::abs(a.red - b.red) > tolerance || std::abs(a.green - b.green) > tolerance ||
          std::abs(a.blue - b.blue) > tolerance) {
        char text[120];
        std::snprintf(text, sizeof text, "pixel %d,%d is %02X%02X%02X, not %02X%02X%02X", x, y,
                      a.red, a.green, a.blue, b.red, b.green, b.blue);
        return std::string(text);
      }
    }
  }
  return std::nullopt;
}

class PixelTerminal {
 public:
  explicit PixelTerminal(const host::TerminalGeometry& geometry)
      : geometry_(geometry),
        painted_(geometry.columns * geometry.cell_width_px,
                 geometry.rows * geometry.cell_height_px) {}

  // Takes what the program wrote; a failure where it is not understood.
  void Apply(std::string_view bytes) {
    pending_.append(bytes);
    size_t at = 0;
    while (at < pending_.size()) {
      const char byte = pending_[at];
      if (byte != '\x1b') {
        ++at;  // text: the raster in pixels writes none, and this model shows none
        continue;
      }
      if (at + 1 >= pending_.size()) break;
      const char kind = pending_[at + 1];
      if (kind == '[') {
        size_t end = at + 2;
        while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7E)) ++end;
        if (end >= pending_.size()) break;
        Control(std::string_view(pending_).substr(at + 2, end - at - 2), pending_[end]);
        at = end + 1;
      } else if (kind == '_' || kind == 'P') {
        const size_t end = pending_.find("\x1b\\", at + 2);
        if (end == std::string::npos) break;
        const std::string_view body = std::string_view(pending_).substr(at + 2, end - at - 2);
        if (kind == '_') {
          Kitty(body);
        } else if (body.starts_with("$q")) {
          // A question about the terminal's settings: nothing to show.
        } else {
          Sixel(std::string_view(pending_).substr(at, end + 2 - at));
        }
        at = end + 2;
      } else {
        ADD_FAILURE() << "unknown escape " << kind;
        at += 2;
      }
    }
    pending_.erase(0, at);
  }

  // What the screen shows: the painted pixels, then the images by layer and age.
  Canvas Screen() const {
    Canvas canvas = painted_;
    std::vector<const Image*> order;
    for (const auto& [id, image] : images_) order.push_back(&image);
    std::sort(order.begin(), order.end(), [](const Image* a, const Image* b) {
      return a->layer != b->layer ? a->layer < b->layer : a->age < b->age;
    });
    for (const Image* image : order) {
      for (int y = 0; y < image->pixels.height; ++y) {
        for (int x = 0; x < image->pixels.width; ++x) {
          const int cx = image->x + x, cy = image->y + y;
          if (cx < canvas.width && cy < canvas.height) canvas.At(cx, cy) = image->pixels.At(x, y);
        }
      }
    }
    return canvas;
  }

  size_t images() const { return images_.size(); }
  int images_sent() const { return images_sent_; }
  int sixels_sent() const { return sixels_sent_; }
  // The last picture the screen showed before it was cleared or its images taken off, or the one
  // it shows now when nothing took it away.
  std::optional<Canvas> last_picture() const { return drawn_ ? Screen() : last_picture_; }
  // The lowest pixel row a sixel image reached, -1 before any.
  int sixel_bottom() const { return sixel_bottom_; }

 private:
  struct Image {
    int x = 0, y = 0;  // top-left, terminal pixels
    int layer = 0;
    int age = 0;
    Canvas pixels;
  };

  // The picture drawn is taken away.
  void Taken() {
    if (drawn_) last_picture_ = Screen();
    drawn_ = false;
  }

  void Control(std::string_view parameters, char final_byte) {
    if (final_byte == 'H') {
      int row = 1, column = 1;
      if (!parameters.empty()) std::sscanf(std::string(parameters).c_str(), "%d;%d", &row, &column);
      cursor_row_ = row - 1, cursor_column_ = column - 1;
    } else if (final_byte == 'J' && parameters == "2") {
      Taken();
      // Cleared in the background colour the presenter sets: black.
      std::fill(painted_.pixels.begin(), painted_.pixels.end(), machine::Rgb{});
    }
  }

  static std::map<std::string, std::string> Keys(std::string_view text) {
    std::map<std::string, std::string> keys;
    while (!text.empty()) {
      const size_t comma = std::min(text.find(','), text.size());
      const std::string_view pair = text.substr(0, comma);
      const size_t equals = pair.find('=');
      if (equals != std::string_view::npos) {
        keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
      }
      text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return keys;
  }

  static std::string Base64Decoded(std::string_view text) {
    std::string bytes;
    unsigned group = 0;
    int bits = 0;
    for (char digit : text) {
      int value = -1;
      if (digit >= 'A' && digit <= 'Z') value = digit - 'A';
      if (digit >= 'a' && digit <= 'z') value = digit - 'a' + 26;
      if (digit >= '0' && digit <= '9') value = digit - '0' + 52;
      if (digit == '+') value = 62;
      if (digit == '/') value = 63;
      if (value < 0) continue;  // padding
      group = group << 6 | static_cast<unsigned>(value);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((group >> bits) & 0xFF);
      }
    }
    return bytes;
  }

  void Kitty(std::string_view body) {
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(body[0], 'G');
    const size_t separator = body.find(';');
    const auto keys = Keys(body.substr(
        1, separator == std::string_view::npos ? std::string_view::npos : separator - 1));
    const std::string_view payload =
        separator == std::string_view::npos ? std::string_view{} : body.substr(separator + 1);
    if (!chunks_.empty() || keys.count("a") == 0) {
      // A chunk after the first carries only m.
      ASSERT_FALSE(chunks_.empty()) << "a payload chunk with no command before it";
    } else {
      command_ = keys;
    }
    chunks_.append(payload);
    if (keys.count("m") != 0 && keys.at("m") == "1") return;
    const std::map<std::string, std::string> command = command_;
    const std::string data = Base64Decoded(chunks_);
    chunks_.clear();
    const std::string action = command.count("a") ? command.at("a") : "t";
    if (action == "q") return;  // the query whether the terminal has the protocol
    ASSERT_EQ(command.count("q"), 1u) << "a command the terminal would answer";
    if (action == "d") {
      const std::string what = command.count("d") ? command.at("d") : "a";
      if (what == "A" || what == "a") {
        Taken();
        images_.clear();
      } else if (what == "I" || what == "i") {
        images_.erase(std::atoi(command.at("i").c_str()));
      } else {
        ADD_FAILURE() << "unknown delete " << what;
      }
      return;
    }
    ASSERT_EQ(action, "T");
    ASSERT_EQ(command.at("f"), "100");
    ASSERT_EQ(command.at("C"), "1") << "a placement that moves the cursor may scroll";
    Image image;
    const auto key = [&command](const char* name) {
      return command.count(name) ? std::atoi(command.at(name).c_str()) : 0;
    };
    ASSERT_LT(key("X"), geometry_.cell_width_px);
    ASSERT_LT(key("Y"), geometry_.cell_height_px);
    image.x = cursor_column_ * geometry_.cell_width_px + key("X");
    image.y = cursor_row_ * geometry_.cell_height_px + key("Y");
    image.layer = key("z");
    image.age = ++images_sent_;
    drawn_ = true;
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&reader, data.data(), data.size()), 0);
    reader.format = PNG_FORMAT_RGB;
    image.pixels = Canvas(static_cast<int>(reader.width), static_cast<int>(reader.height));
    ASSERT_NE(png_image_finish_read(&reader, nullptr, image.pixels.pixels.data(), 0, nullptr), 0);
    ASSERT_LE(image.x + image.pixels.width, painted_.width) << "an image past the right edge";
    ASSERT_LE(image.y + image.pixels.height, painted_.height) << "an image past the bottom";
    images_[key("i")] = std::move(image);
  }

  void Sixel(std::string_view sequence) {
#ifdef MIRVAL_HAVE_SIXEL
    ++sixels_sent_;
    drawn_ = true;
    // Its second parameter 1: pixels the image leaves unset keep their colour.
    ASSERT_TRUE(sequence.substr(0, 6) == "\x1bP0;1q");
    std::string copy(sequence);
    unsigned char* indices = nullptr;
    unsigned char* palette = nullptr;
    int width = 0, height = 0, colours = 0;
    ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()),
                               static_cast<int>(copy.size()), &indices, &width, &height, &palette,
                               &colours, nullptr),
              SIXEL_OK);
    const int left = cursor_column_ * geometry_.cell_width_px;
    const int top = cursor_row_ * geometry_.cell_height_px;
    // As the strictest terminals draw it: the pixels the image leaves unset in the cells and the
    // six-row bands it touches are painted in the terminal's own background colour, here white.
    const int band_bottom = top + (height + 5) / 6 * 6;
    const int cells_right = left + (width + geometry_.cell_width_px - 1) / geometry_.cell_width_px *
                                       geometry_.cell_width_px;
    const int cells_bottom = (band_bottom + geometry_.cell_height_px - 1) /
                             geometry_.cell_height_px * geometry_.cell_height_px;
    for (int y = top; y < std::min(cells_bottom, painted_.height); ++y) {
      for (int x = left; x < std::min(cells_right, painted_.width); ++x) {
        painted_.At(x, y) = machine::Rgb{255, 255, 255};
      }
    }
    for (int y = 0; y < height && top + y < painted_.height; ++y) {
      for (int x = 0; x < width && left + x < painted_.width; ++x) {
        const size_t index =
            indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        painted_.At(left + x, top + y) =
            machine::Rgb{palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
      }
    }
    sixel_bottom_ = std::max(sixel_bottom_, cells_bottom - 1);
    std::free(indices);
    std::free(palette);
#else
    ADD_FAILURE() << "a sixel image from a build without sixel: " << sequence.size() << " bytes";
#endif
  }

  host::TerminalGeometry geometry_;
  std::string pending_;  // bytes of a sequence not finished yet
  int cursor_row_ = 0, cursor_column_ = 0;
  Canvas painted_;                              // pixels painted into the cells (sixel, clearing)
  std::map<int, Image> images_;                 // kitty images by number
  std::map<std::string, std::string> command_;  // the keys of the kitty command being sent
  std::string chunks_;                          // its payload so far
  bool drawn_ = false;  // pictures were drawn since the screen was last cleared
  std::optional<Canvas> last_picture_;
  int images_sent_ = 0;
  int sixels_sent_ = 0;
  int sixel_bottom_ = -1;
};

}  // namespace test
