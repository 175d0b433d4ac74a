#pragma once
// Snapshots of the screen as files: a palette PNG of the graphics screen, an RGB PNG or a UTF-8
// text file of the text screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/screen.h"

namespace host {

// Each returns false and says why when the file cannot be written.
bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why);
bool WriteTextPng(const machine::TextScreen& screen, const std::string& path, std::string* why);
bool WriteTextFile(const machine::TextScreen& screen, const std::string& path, std::string* why);
// Any other output of bytes (the font tool's fonts), written as the text snapshot is.
bool WriteBytesFile(std::string_view bytes, const std::string& path, std::string* why);

// The text screen as height lines of width characters, code page 437 mapped to UTF-8, LF ends.
std::string TextScreenAsUtf8(const machine::TextScreen& screen);

}  // namespace host
