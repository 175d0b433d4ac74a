#include "host/capture/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/capture/output_file.h"

namespace host {
namespace {

void FlushNothing(png_structp) {}
// libpng's warnings would go to standard error, where only the program itself writes.
void IgnoreWarning(png_structp, png_const_charp) {}

// Packs a row of colour numbers, one a byte, into pixels of `depth` bits (2 or 4), the first
// pixel in the high bits: faster than libpng's own packing.
void PackRow(const uint8_t* row, int width, int depth, std::vector<uint8_t>& packed) {
  const auto count = static_cast<size_t>(width);
  if (depth == 4) {
    for (size_t x = 0; x + 1 < count; x += 2) {
      packed[x / 2] = static_cast<uint8_t>((row[x] & 15) << 4 | (row[x + 1] & 15));
    }
    if (count % 2 != 0) packed[count / 2] = static_cast<uint8_t>((row[count - 1] & 15) << 4);
    return;
  }
  std::fill(packed.begin(), packed.end(), uint8_t{0});
  for (size_t x = 0; x < count; ++x) {
    packed[x / 4] |= static_cast<uint8_t>((row[x] & 3) << (6 - 2 * (x % 4)));
  }
}

}  // namespace

PngWriter::~PngWriter() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
}

void PngWriter::AppendToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  // No exception may cross libpng's frames.
  try {
    writer->memory_->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    writer->out_of_memory_ = true;
  }
}

// libpng's errors come here rather than to standard error: the message is kept for the reason the
// writer gives, and libpng's jump takes the encoding back to Encode.
void PngWriter::OnError(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::snprintf(writer->error_, sizeof writer->error_, "%s", message);
  png_longjmp(png, 1);
}

bool PngWriter::Begin(const PngImage& image, std::string* why) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, IgnoreWarning);
  info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
  if (info_ == nullptr) {
    *why = "out of memory";
    return false;
  }
  // A palette row packs its pixels into bytes: at most 4 bits each.
  if (!image.palette.empty()) packed_.assign((static_cast<size_t>(image.width_px) * 4 + 7) / 8, 0);
  return true;
}

bool PngWriter::WriteFile(const PngImage& image, const std::string& path, std::string* why) {
  // Encoded whole first: the file is then written, and replaced, as every output is.
  std::string bytes;
  return WriteMemory(image, &bytes, why) && WriteFileWhole(path, bytes, why);
}

bool PngWriter::WriteMemory(const PngImage& image, std::string* bytes, std::string* why) {
  bytes->clear();
  memory_ = bytes;
  if (!Begin(image, why)) return false;
  if (!Encode(image) || out_of_memory_) {
    *why = out_of_memory_      ? std::string("out of memory")
           : error_[0] != '\0' ? std::string("the PNG could not be made: ") + error_
                               : std::string("the PNG could not be made");
    return false;
  }
  return true;
}

bool PngWriter::Encode(const PngImage& image) {
  image_ = &image;
  // libpng reports its errors by a long jump back here: this frame holds no object at all, so
  // nothing is skipped or clobbered.
  if (setjmp(png_jmpbuf(png_))) return false;
  EncodeRows();
  return true;
}

void PngWriter::EncodeRows() {
  const PngImage& image = *image_;
  const bool indexed = !image.palette.empty();
  std::array<png_color, 16> palette{};
  const size_t colour_count = std::min(image.palette.size(), palette.size());
  for (size_t entry = 0; entry < colour_count; ++entry) {
    const machine::Rgb& colour = image.palette[entry];
    palette[entry] = png_color{colour.red, colour.green, colour.blue};
  }
  const int depth = indexed ? (colour_count <= 4 ? 2 : 4) : 8;
  const size_t stride = static_cast<size_t>(image.width_px) * (indexed ? 1 : 3);
  png_set_write_fn(png_, this, AppendToMemory, FlushNothing);
  png_set_compression_level(png_, image.compression.level);
  if (image.compression.run_lengths) png_set_compression_strategy(png_, Z_RLE);
  png_set_filter(png_, PNG_FILTER_TYPE_BASE,
                 image.compression.filter_rows ? PNG_FILTER_NONE | PNG_FILTER_UP : PNG_FILTER_NONE);
  png_set_IHDR(png_, info_, static_cast<png_uint_32>(image.width_px),
               static_cast<png_uint_32>(image.height_px), depth,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png_, info_, palette.data(), static_cast<int>(colour_count));
  png_write_info(png_, info_);
  for (int y = 0; y < image.height_px; ++y) {
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * stride;
    if (!indexed) {
      png_write_row(png_, row);
      continue;
    }
    // A row like the one before packs as it did (pictures scaled up repeat their rows).
    if (y == 0 || std::memcmp(row, row - stride, stride) != 0) {
      PackRow(row, image.width_px, depth, packed_);
    }
    png_write_row(png_, packed_.data());
  }
  png_write_end(png_, info_);
}

std::string PalettePng(int width, int height, const std::vector<machine::Rgb>& palette,
                       const uint8_t* pixels, PngCompression compression) {
  std::string bytes;
  std::string why;
  const PngImage image{width, height, palette,
                       std::span(pixels, static_cast<size_t>(width) * static_cast<size_t>(height)),
                       compression};
  if (!PngWriter().WriteMemory(image, &bytes, &why)) bytes.clear();
  return bytes;
}

}  // namespace host
