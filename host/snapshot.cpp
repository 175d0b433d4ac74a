#include "snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/cp437.h"
#include "machine/font8x8.h"

namespace host {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool WritePng(const std::string& path, int width, int height,
              const std::vector<machine::Rgb>& palette, const std::vector<uint8_t>& rows,
              std::string* why) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *why = "out of memory";
    return false;
  }
  // libpng reports its errors by long jump; nothing with a destructor lives in this frame's
  // jump range.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *why = "the PNG could not be written";
    return false;
  }
  png_init_io(png, file.get());
  const bool indexed = !palette.empty();
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               indexed ? (palette.size() <= 4 ? 2 : 4) : 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const machine::Rgb& colour : palette)
    entries.push_back({colour.red, colour.green, colour.blue});
  if (indexed) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  if (indexed) png_set_packing(png);
  const size_t stride = static_cast<size_t>(width) * (indexed ? 1 : 3);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rows.data() + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why) {
  std::vector<machine::Rgb> palette;
  for (int number = 0; number < screen.colour_count; ++number) {
    palette.push_back(screen.ColourOf(static_cast<uint8_t>(number)));
  }
  const std::vector<uint8_t> rows(screen.pixels.begin(), screen.pixels.end());
  return WritePng(path, machine::GraphicsScreen::kWidthPx, machine::GraphicsScreen::kHeightPx,
                  palette, rows, why);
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
          const size_t at = (static_cast<size_t>((row - 1) * kCellHeightPx + y) * width +
                             static_cast<size_t>((column - 1) * kCellWidthPx + x)) *
                            3;
          rows[at] = colour.red;
          rows[at + 1] = colour.green;
          rows[at + 2] = colour.blue;
        }
      }
    }
  }
  return WritePng(path, width, height, {}, rows, why);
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
