#pragma once
// The PC's two kinds of screen memory, as plain values the presenters read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard 16-colour set, by standard colour number.
inline constexpr std::array<Rgb, 16> kStandardColours{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// One character cell of the text screen: a code page 437 code and a PC text attribute
// (low four bits foreground, high four bits background).
struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

// What a cleared or scrolled-in cell holds: a space in light grey on black.
inline constexpr TextCell kBlankCell{' ', 7};
// The two colours a text attribute shows.
struct AttributeColours {
  Rgb foreground;
  Rgb background;
};

// The standard colour numbers a text attribute shows.
struct AttributeColourNumbers {
  uint8_t foreground;
  uint8_t background;
};

// Foreground: the attribute's low four bits; background: the next three. The top bit is blink,
// which no presenter shows, so it never brightens the background.
constexpr AttributeColourNumbers ColourNumbersOf(uint8_t attribute) {
  return {static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>((attribute >> 4) & 0x07)};
}

constexpr AttributeColours ColoursOf(uint8_t attribute) {
  const AttributeColourNumbers numbers = ColourNumbersOf(attribute);
  return {kStandardColours[numbers.foreground], kStandardColours[numbers.background]};
}

// The text screen: width x height cells, rows and columns counted from 1.
struct TextScreen {
  int width = 80;
  int height = 25;
  std::vector<TextCell> cells = std::vector<TextCell>(80 * 25);
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;

  TextCell& At(int row, int column) {
    return cells[static_cast<size_t>((row - 1) * width + column - 1)];
  }
  const TextCell& At(int row, int column) const {
    return cells[static_cast<size_t>((row - 1) * width + column - 1)];
  }
  // Rows first_row..last_row move up one; last_row becomes blank in the given cell.
  void ScrollUp(int first_row, int last_row, TextCell blank) {
    for (int row = first_row; row < last_row; ++row) {
      for (int column = 1; column <= width; ++column) At(row, column) = At(row + 1, column);
    }
    FillRow(last_row, blank);
  }
  void FillRow(int row, TextCell blank) {
    for (int column = 1; column <= width; ++column) At(row, column) = blank;
  }
  void Resize(int new_width, int new_height) {
    width = new_width;
    height = new_height;
    cells.assign(static_cast<size_t>(width * height), TextCell{});
  }
};

// The 320 x 200 graphics screen: one colour number per pixel, and the standard colour each
// colour number shows.
struct GraphicsScreen {
  static constexpr int kWidthPx = 320;
  static constexpr int kHeightPx = 200;
  // On a 64-byte boundary: whole aligned vector stores then never leave it.
  alignas(64) std::array<uint8_t, kWidthPx * kHeightPx> pixels{};
  int colour_count = 4;                    // 4 or 16
  std::array<uint8_t, 16> shown_colour{};  // standard colour number shown by each colour number

  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * kWidthPx + x)]; }
  Rgb ColourOf(uint8_t colour_number) const {
    return kStandardColours[shown_colour[colour_number & 15] & 15];
  }
};

}  // namespace machine
