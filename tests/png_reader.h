/*
 * Loads a PNG file through libpng into plain vectors, either as palette indices with their colours
 * or as RGB triples. Both readers follow the same path: open the file, let libpng decode the whole
 * image, check the colour type, copy the rows out, then release everything. They return false when
 * the file cannot be opened or decoded, or has the wrong colour type.
 */
#pragma once
// Reads a palette PNG back into colour numbers and palette entries, for comparing snapshots.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace test {

struct PalettePicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // one byte per pixel
  std::vector<machine::Rgb> palette;
  // Compares size, indices and palette order, so the same colours under other numbers count as
  // different.
  bool operator==(const PalettePicture&) const = default;
};

inline bool ReadPalettePng(const std::string& path, PalettePicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a damaged file at any later step ends in this
  // cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // Packing widens indices of 1, 2 or 4 bits to a byte each, so a row holds exactly width bytes.
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp entries = nullptr;
  int count = 0;
  const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                       png_get_PLTE(png, info, &entries, &count) != 0;
  if (indexed) {
    for (int i = 0; i < count; ++i)
      picture.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < picture.height; ++y) {
      // Appends, so the caller passes an empty picture; the rows belong to libpng and must be
      // copied before the destroy call.
      picture.indices.insert(picture.indices.end(), rows[y], rows[y] + picture.width);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return indexed;
}

// Any PNG as RGB pixels, row by row.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<machine::Rgb> pixels;
};

inline bool ReadRgbPng(const std::string& path, RgbPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA,
               nullptr);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  // The type after the transforms: palette images have become RGB, but greyscale ones stay grey
  // and give false.
  const bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
  if (rgb) {
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Three bytes a pixel without padding: pixel 2 starts at byte 6.
        const png_bytep at = rows[y] + 3 * x;
        picture.pixels.push_back({at[0], at[1], at[2]});
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return rgb;
}

}  // namespace test
