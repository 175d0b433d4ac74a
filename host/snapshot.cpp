#include "snapshot.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/cp437.h"
#include "machine/font8x8.h"
#include "png_writer.h"

namespace host {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why) {
  std::array<machine::Rgb, 16> palette{};
  for (int number = 0; number < screen.colour_count; ++number) {
    palette[static_cast<size_t>(number)] = screen.ColourOf(static_cast<uint8_t>(number));
  }
  const PngImage image{machine::GraphicsScreen::kWidthPx, machine::GraphicsScreen::kHeightPx,
                       std::span(palette).first(static_cast<size_t>(screen.colour_count)),
                       screen.pixels};
  return PngWriter().WriteFile(image, path, why);
}

bool WriteTextPng(const machine::TextScreen& screen, const std::string& path, std::string* why) {
  // Each cell is 8 x 16 pixels: the 8 x 8 font with every row doubled, as text modes stand taller.
  constexpr int kCellWidthPx = 8;
  constexpr int kCellHeightPx = 16;
  const int width = screen.width * kCellWidthPx;
  const int height = screen.height * kCellHeightPx;
  std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int row = 1; row <= screen.height; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      const machine::TextCell& cell = screen.At(row, column);
      const machine::Rgb foreground = machine::kStandardColours[cell.attribute & 15];
      const machine::Rgb background = machine::kStandardColours[(cell.attribute >> 4) & 7];
      const auto glyph = machine::FontGlyph(cell.character);
      for (int y = 0; y < kCellHeightPx; ++y) {
        const uint8_t bits = glyph[static_cast<size_t>(y / 2)];
        for (int x = 0; x < kCellWidthPx; ++x) {
          const machine::Rgb& colour = (bits & (0x80 >> x)) ? foreground : background;
          const size_t at =
              (static_cast<size_t>((row - 1) * kCellHeightPx + y) * static_cast<size_t>(width) +
               static_cast<size_t>((column - 1) * kCellWidthPx + x)) *
              3;
          rows[at] = colour.red;
          rows[at + 1] = colour.green;
          rows[at + 2] = colour.blue;
        }
      }
    }
  }
  return PngWriter().WriteFile(PngImage{width, height, {}, rows}, path, why);
}

std::string TextScreenAsUtf8(const machine::TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.height; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      text += machine::Cp437ToUtf8(screen.At(row, column).character);
    }
    text += '\n';
  }
  return text;
}

bool WriteTextFile(const machine::TextScreen& screen, const std::string& path, std::string* why) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  const std::string text = TextScreenAsUtf8(screen);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
