#pragma once
// PNG encoding with libpng: palette images (up to 16 colours) and RGB images, to a file or to
// memory.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "machine/screen.h"

struct png_struct_def;
struct png_info_def;

namespace host {

// Rows of pixels: one palette index a pixel when the palette is given, else three bytes (R, G, B).
struct PngImage {
  int width_px = 0;
  int height_px = 0;
  std::span<const machine::Rgb> palette;  // empty for an RGB image; at most 16 entries
  std::span<const uint8_t> pixels;        // width_px * height_px (* 3 for RGB) bytes, rows top down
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
  // Encodes with libpng's state already made; the one frame that libpng's error jump returns
  // to, so it holds nothing with a destructor.
  bool Encode(const PngImage& image, std::FILE* file, std::string* bytes);
  bool Begin(std::string* why);

  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
};

}  // namespace host
