/*
 * Writes a graphics or text screen as a PNG or as UTF-8 text. Each PNG goes through WritePng,
 * which takes its destination from a PngTarget: WritePngFile gives it an open file, PalettePng a
 * string. A non-empty palette means rows of one colour number a byte, packed on the way out; an
 * empty one means rows of three bytes a pixel, as the text picture has. Failures return false with
 * a reason in *why, except in PalettePng, which drops the reason and returns an empty string.
 */
#include "snapshot.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "machine/cp437.h"
#include "machine/font8x8.h"

namespace host {
namespace {

// Lets unique_ptr close the file on every return path. The result of fclose is not looked at, so
// the writers flush first and check that.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Where a PNG goes: a file, or bytes in memory.
struct PngTarget {
  // Neither pointer is owned. WritePng uses the file when it is set and otherwise appends to
  // memory, so one of them must be set.
  std::FILE* file = nullptr;
  std::string* memory = nullptr;
  bool out_of_memory = false;  // the memory could not take all the bytes
};

// libpng's C code calls this, and an exception must not unwind through it. A failed append
// therefore only sets the flag, and WritePng fails once libpng is done.
void AppendToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
  try {
    target->memory->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    target->out_of_memory = true;
  }
}
// Needed because libpng replaces a null flush function with its default, which treats the I/O
// pointer as a FILE.
void FlushNothing(png_structp) {}
// libpng's warnings would go to standard error, where only the program itself writes.
void IgnoreWarning(png_structp, png_const_charp) {}

// Packs a row of colour numbers, one a byte, into pixels of `depth` bits (2 or 4), the first
// pixel in the high bits.
void PackRow(const uint8_t* row, int width, int depth, std::vector<uint8_t>& packed) {
  const auto count = static_cast<size_t>(width);
  if (depth == 4) {
    // Stops before an unpaired last pixel, which the line after the loop handles. Colours 10 and 3
    // pack to 0xA3; a lone 10 packs to 0xA0.
    for (size_t x = 0; x + 1 < count; x += 2) {
      packed[x / 2] = static_cast<uint8_t>((row[x] & 15) << 4 | (row[x + 1] & 15));
    }
    if (count % 2 != 0) packed[count / 2] = static_cast<uint8_t>((row[count - 1] & 15) << 4);
    return;
  }
  // The loop below ORs into the bytes, so the previous row's bits must go first.
  std::fill(packed.begin(), packed.end(), uint8_t{0});
  for (size_t x = 0; x < count; ++x) {
    // The shifts run 6, 4, 2, 0: colours 1, 2, 3, 0 pack to 0x6C.
    packed[x / 4] |= static_cast<uint8_t>((row[x] & 3) << (6 - 2 * (x % 4)));
  }
}

// Writes rows of bytes as a PNG; palette empty means RGB rows.
bool WritePng(PngTarget& target, int width, int height, const std::vector<machine::Rgb>& palette,
              const uint8_t* rows, PngCompression compression, std::string* why) {
  // A palette row packs its pixels into bytes, the first pixel in the high bits: at most 4 bits.
  std::vector<uint8_t> packed(palette.empty() ? 0 : (static_cast<size_t>(width) * 4 + 7) / 8);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also true when png itself is null, which png_destroy_write_struct accepts.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *why = "out of memory";
    return false;
  }
  // libpng reports its errors by long jump; nothing with a destructor begins to live in this
  // frame's jump range.
  if (setjmp(png_jmpbuf(png))) {
    // png and info got their values before setjmp and keep them while rows are written, so they
    // are still valid after a jump.
    png_destroy_write_struct(&png, &info);
    *why = "the PNG could not be written";
    return false;
  }
  if (target.file != nullptr) {
    png_init_io(png, target.file);
  } else {
    png_set_write_fn(png, &target, AppendToMemory, FlushNothing);
  }
  const bool indexed = !palette.empty();
  // The packed buffer is sized for 4 bits a pixel; at 2 bits its tail stays unused.
  const int depth = indexed ? (palette.size() <= 4 ? 2 : 4) : 8;
  png_set_compression_level(png, compression.level);
  if (compression.run_lengths) png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 compression.filter_rows ? PNG_FILTER_NONE | PNG_FILTER_UP : PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A plain array, since a vector here would have a destructor inside the jump range. Colours past
  // the sixteenth are dropped.
  std::array<png_color, 16> entries{};
  for (size_t index = 0; index < palette.size() && index < entries.size(); ++index) {
    entries[index] = {palette[index].red, palette[index].green, palette[index].blue};
  }
  if (indexed) {
    png_set_PLTE(png, info, entries.data(),
                 static_cast<int>(std::min(palette.size(), entries.size())));
  }
  png_write_info(png, info);
  // The stride of the caller's rows, not of the packed ones: a width of 320 gives 320 bytes
  // indexed and 960 as RGB.
  const size_t stride = static_cast<size_t>(width) * (indexed ? 1 : 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + static_cast<size_t>(y) * stride;
    if (!indexed) {
      png_write_row(png, row);
      continue;
    }
    // A row like the one before packs as it did (pictures scaled up repeat their rows).
    if (y == 0 || std::memcmp(row, row - stride, stride) != 0) PackRow(row, width, depth, packed);
    png_write_row(png, packed.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (target.out_of_memory) {
    *why = "out of memory";
    return false;
  }
  return true;
}

bool WritePngFile(const std::string& path, int width, int height,
                  const std::vector<machine::Rgb>& palette, const std::vector<uint8_t>& rows,
                  std::string* why) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  PngTarget target;
  target.file = file.get();
  if (!WritePng(target, width, height, palette, rows.data(), PngCompression{}, why)) return false;
  // The last bytes may still sit in the stdio buffer, so a full disk may show only here.
  if (std::fflush(file.get()) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// The pixels pass through unchanged as palette indexes, so the palette must list the colours in
// number order. Four colours give a 2-bit PNG, sixteen a 4-bit one.
bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why) {
  std::vector<machine::Rgb> palette;
  for (int number = 0; number < screen.colour_count; ++number) {
    palette.push_back(screen.ColourOf(static_cast<uint8_t>(number)));
  }
  const std::vector<uint8_t> rows(screen.pixels.begin(), screen.pixels.end());
  return WritePngFile(path, machine::GraphicsScreen::kWidthPx, machine::GraphicsScreen::kHeightPx,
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
      // Only bits 4 to 6 choose the background: attributes 0x1F and 0x9F both give colour 15 on
      // colour 1.
      const machine::Rgb background = machine::kStandardColours[(cell.attribute >> 4) & 7];
      const auto glyph = machine::FontGlyph(cell.character);
      for (int y = 0; y < kCellHeightPx; ++y) {
        const uint8_t bits = glyph[static_cast<size_t>(y / 2)];
        for (int x = 0; x < kCellWidthPx; ++x) {
          const machine::Rgb& colour = (bits & (0x80 >> x)) ? foreground : background;
          // Cells count from 1, pixels from 0. With 80 columns (640 pixels), row 2, column 3, y 5,
          // x 1 is pixel 21 * 640 + 17 = 13457, at byte 40371.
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
  return WritePngFile(path, width, height, {}, rows, why);
}

// pixels must hold width * height bytes. An empty palette is refused because WritePng would take
// the pixels for RGB rows and read three times as many bytes.
std::string PalettePng(int width, int height, const std::vector<machine::Rgb>& palette,
                       const uint8_t* pixels, PngCompression compression) {
  std::string png;
  PngTarget target;
  target.memory = &png;
  std::string why;
  if (width <= 0 || height <= 0 || palette.empty() ||
      !WritePng(target, width, height, palette, pixels, compression, &why)) {
    return {};
  }
  return png;
}

// Blanks at the end of a line are kept, so each line has the full width in characters, though its
// byte length can vary.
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
  // fwrite may only fill the buffer, so the flush is checked as well.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
