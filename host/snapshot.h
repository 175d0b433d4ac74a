#pragma once
// Snapshots of the screen as files: a palette PNG of the graphics screen, an RGB PNG or a UTF-8
// text file of the text screen.
#include <string>
#include <vector>

#include "machine/screen.h"

namespace host {

// Writes width x height pixels, row after row, as a PNG: with a palette of up to 16 entries, one
// colour number a byte; with an empty palette, three bytes (red, green, blue) a pixel. Returns
// false and says why when the file cannot be written.
bool WritePng(const std::string& path, int width, int height,
              const std::vector<machine::Rgb>& palette, const std::vector<uint8_t>& rows,
              std::string* why);

// Each returns false and says why when the file cannot be written.
bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why);
bool WriteTextPng(const machine::TextScreen& screen, const std::string& path, std::string* why);
bool WriteTextFile(const machine::TextScreen& screen, const std::string& path, std::string* why);

// The text screen as height lines of width characters, code page 437 mapped to UTF-8, LF ends.
std::string TextScreenAsUtf8(const machine::TextScreen& screen);

}  // namespace host
