#pragma once
// Snapshots of the screen as files: a palette PNG of the graphics screen, an RGB PNG or a UTF-8
// text file of the text screen.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace host {

// Each returns false and says why when the file cannot be written.
bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why);
bool WriteTextPng(const machine::TextScreen& screen, const std::string& path, std::string* why);
bool WriteTextFile(const machine::TextScreen& screen, const std::string& path, std::string* why);

// How hard a PNG is squeezed: zlib's level (1 fastest .. 9 smallest); whether a row may be
// stored as its difference from the row above, which makes a repeated row almost free; and
// whether zlib looks only for runs of one byte, much faster and as good for pictures scaled up.
struct PngCompression {
  int level = 6;
  bool filter_rows = false;
  bool run_lengths = false;
};

// A palette PNG in memory: width x height colour numbers, one byte each, row by row, shown in
// the palette's colours (at most 16). Empty when it cannot be made.
std::string PalettePng(int width, int height, const std::vector<machine::Rgb>& palette,
                       const uint8_t* pixels, PngCompression compression = {});

// The text screen as height lines of width characters, code page 437 mapped to UTF-8, LF ends.
std::string TextScreenAsUtf8(const machine::TextScreen& screen);

}  // namespace host
