#pragma once
// PNG encoding with libpng: palette images (up to 16 colours) and RGB images, to a file or to
// memory.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "machine/screen.h"

struct png_struct_def;
struct png_info_def;

namespace host {

// How hard a PNG is squeezed: zlib's level (1 fastest .. 9 smallest); whether a row may be
// stored as its difference from the row above, which makes a repeated row almost free; and
// whether zlib looks only for runs of one byte, much faster and as good for pictures scaled up.
struct PngCompression {
  int level = 6;
  bool filter_rows = false;
  bool run_lengths = false;
};

// Rows of pixels: one palette index a pixel when the palette is given, else three bytes (R, G, B).
struct PngImage {
  int width_px = 0;
  int height_px = 0;
  std::span<const machine::Rgb> palette;  // empty for an RGB image; at most 16 entries
  std::span<const uint8_t> pixels;        // width_px * height_px (* 3 for RGB) bytes, rows top down
  PngCompression compression;
};

class PngWriter final {
 public:
  PngWriter() = default;
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Each returns false and says why when the image cannot be written.
  bool WriteFile(const PngImage& image, const std::string& path, std::string* why);
  bool WriteMemory(const PngImage& image, std::string* bytes, std::string* why);

 private:
  static void AppendToMemory(png_struct_def* png, uint8_t* data, size_t length);
  static void OnError(png_struct_def* png, const char* message);

  bool Begin(const PngImage& image, std::string* why);
  // Encodes with libpng's state already made: false when libpng failed. The rows are written by
  // EncodeRows, whose frame libpng's error jump may leave; it holds nothing with a destructor.
  bool Encode(const PngImage& image);
  void EncodeRows();

  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  std::vector<uint8_t> packed_;      // one palette row packed into 2- or 4-bit pixels
  const PngImage* image_ = nullptr;  // the image being encoded
  std::string* memory_ = nullptr;    // where WriteMemory's bytes go
  bool out_of_memory_ = false;       // the memory could not take all the bytes
  char error_[160] = {};             // libpng's message, when it failed
};

// A palette PNG in memory: width x height colour numbers, one byte each, row by row, shown in
// the palette's colours (at most 16). Empty when it cannot be made.
std::string PalettePng(int width, int height, const std::vector<machine::Rgb>& palette,
                       const uint8_t* pixels, PngCompression compression = {});

}  // namespace host
