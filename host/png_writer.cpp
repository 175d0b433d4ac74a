/*
 * Encodes pixel rows as a PNG through libpng, sending the result to a stdio file or into a string.
 * Both public writers first call Begin to make libpng's two structs, then Encode, which uses them;
 * the destructor frees them. An empty palette selects RGB output, otherwise pixels are palette
 * indices.
 */
#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
  bytes->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, but passing null instead would make libpng fall back to its own
// flush, which treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

}  // namespace

PngWriter::~PngWriter() {
  // Also covers a Begin that made only the first struct: libpng accepts a null info_ here.
  if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
}

bool PngWriter::Begin(std::string* why) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
  if (info_ == nullptr) {
    *why = "out of memory";
    return false;
  }
  return true;
}

bool PngWriter::WriteFile(const PngImage& image, const std::string& path, std::string* why) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  bool written = Begin(why);
  if (written && !Encode(image, file, nullptr)) {
    *why = "the PNG could not be written";
    written = false;
  }
  // Closing flushes buffered bytes, so a full disk may show up only here; an earlier failure keeps
  // its own reason.
  if (std::fclose(file) != 0 && written) {
    *why = std::strerror(errno);
    written = false;
  }
  return written;
}

bool PngWriter::WriteMemory(const PngImage& image, std::string* bytes, std::string* why) {
  bytes->clear();
  if (!Begin(why)) return false;
  if (!Encode(image, nullptr, bytes)) {
    *why = "the PNG could not be made";
    return false;
  }
  return true;
}

bool PngWriter::Encode(const PngImage& image, std::FILE* file, std::string* bytes) {
  const bool indexed = !image.palette.empty();
  std::array<png_color, 16> palette{};
  const size_t colour_count = std::min(image.palette.size(), palette.size());
  for (size_t entry = 0; entry < colour_count; ++entry) {
    const machine::Rgb& colour = image.palette[entry];
    palette[entry] = png_color{colour.red, colour.green, colour.blue};
  }
  // Bytes per input row: a 320-pixel row takes 320 when indexed, 960 as RGB.
  const size_t stride = static_cast<size_t>(image.width_px) * (indexed ? 1 : 3);
  // libpng reports its errors by a long jump back here: nothing in this frame has a destructor,
  // and nothing set before it changes after it.
  if (setjmp(png_jmpbuf(png_))) return false;
  if (file != nullptr) {
    png_init_io(png_, file);
  } else {
    png_set_write_fn(png_, bytes, AppendToString, NoFlush);
  }
  // Up to 4 colours fit in 2 bits a pixel, 5 to 16 need 4; RGB has 8 bits per channel.
  png_set_IHDR(png_, info_, static_cast<png_uint_32>(image.width_px),
               static_cast<png_uint_32>(image.height_px), indexed ? (colour_count <= 4 ? 2 : 4) : 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_set_PLTE(png_, info_, palette.data(), static_cast<int>(colour_count));
  }
  png_write_info(png_, info_);
  // Input rows hold one index per byte; this has libpng squeeze them to the depth declared above.
  if (indexed) png_set_packing(png_);
  for (int y = 0; y < image.height_px; ++y) {
    png_write_row(png_, image.pixels.data() + static_cast<size_t>(y) * stride);
  }
  png_write_end(png_, info_);
  return true;
}

}  // namespace host
