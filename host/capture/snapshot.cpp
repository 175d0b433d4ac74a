/*
 * Turns a screen into a PNG or UTF-8 text. Graphics screens become palette images and text screens
 * RGB ones, both encoded by PngWriter; plain text goes through WriteBytesFile. Either way the
 * content is complete in memory before WriteFileWhole replaces the target, and a failure returns
 * false with the reason in why.
 */
#include "host/capture/snapshot.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/capture/output_file.h"
#include "host/capture/png_writer.h"
#include "machine/cp437.h"
#include "machine/text_picture.h"

namespace host {

bool WriteGraphicsPng(const machine::GraphicsScreen& screen, const std::string& path,
                      std::string* why) {
  std::array<machine::Rgb, 16> palette{};
  for (int number = 0; number < screen.colour_count; ++number) {
    palette[static_cast<size_t>(number)] = screen.ColourOf(static_cast<uint8_t>(number));
  }
  // The image only borrows the palette and the screen's pixels, so both must outlive the call
  // below. Four colours give 2-bit pixels, sixteen give 4-bit; an empty palette would make the
  // encoder read three bytes a pixel.
  const PngImage image{machine::GraphicsScreen::kWidthPx,
                       machine::GraphicsScreen::kHeightPx,
                       std::span(palette).first(static_cast<size_t>(screen.colour_count)),
                       screen.pixels,
                       {}};
  return PngWriter().WriteFile(image, path, why);
}

bool WriteTextPng(const machine::TextScreen& screen, const std::string& path, std::string* why) {
  const machine::TextPicture picture = machine::DrawTextScreen(screen);
  // The empty palette passed below selects RGB, hence three bytes a pixel: pixel 5 fills bytes 15
  // to 17.
  std::vector<uint8_t> rows(picture.colours.size() * 3);
  for (size_t at = 0; at < picture.colours.size(); ++at) {
    const machine::Rgb& colour = machine::kStandardColours[picture.colours[at]];
    rows[3 * at] = colour.red;
    rows[3 * at + 1] = colour.green;
    rows[3 * at + 2] = colour.blue;
  }
  return PngWriter().WriteFile(PngImage{picture.width_px, picture.height_px, {}, rows, {}}, path,
                               why);
}

std::string TextScreenAsUtf8(const machine::TextScreen& screen) {
  std::string text;
  // Cells count from 1. Trailing blanks are not trimmed, and the last row ends in a newline too.
  for (int row = 1; row <= screen.height; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      text += machine::Cp437ToUtf8(screen.At(row, column).character);
    }
    text += '\n';
  }
  return text;
}

bool WriteTextFile(const machine::TextScreen& screen, const std::string& path, std::string* why) {
  // The temporary string lives until the call returns, so the view of it stays valid throughout
  // the write.
  return WriteBytesFile(TextScreenAsUtf8(screen), path, why);
}

bool WriteBytesFile(std::string_view text, const std::string& path, std::string* why) {
  return WriteFileWhole(path, text, why);
}

}  // namespace host
