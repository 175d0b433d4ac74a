// The title sequence: the seven texts, then the six block moves that leave the card in place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/presenter.h"
#include "host/session.h"
#include "host/settings.h"
#include "tests/test_support.h"
#include "title/display_variant.h"
#include "title/title_program.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;

using test::ScratchDirectory;

// Only the first glyph of each text draws, and each draws a mark of its own; several reach the
// right or bottom edge of the rectangle that first captures them, so a capture cut short loses
// part of its mark. Every other glyph is empty and takes no room, and a space is 8 wide.
constexpr std::string_view kMarkFont =
    "214,8,8,1\r\nR230D20\r\n"  // "Varbek", alternate bank: across and down the maker line
    "83,8,8,1\r\nD5\r\n"        // "Software"
    "80,8,8,1\r\nR0\r\n"        // "Presenterar": on the maker line's bottom row
    "77,8,8,1\r\nR120D20\r\n"   // "MIRVAL III": across and down the first capture
    "70,8,8,1\r\nD20\r\n"       // "For "
    "34,8,8,1\r\nR0\r\n"        // the double quote, two spaces on
    "251,8,8,1\r\nR92\r\n"      // "{}~ PC", alternate bank: to the capture's right edge
    "0,8,8,0\r\n";

class Picture {
 public:
  void Run(int x0, int x1, int y, uint8_t colour) {
    for (int x = x0; x <= x1; ++x) pixels_[Index(x, y)] = colour;
  }
  void Column(int x, int y0, int y1, uint8_t colour) {
    for (int y = y0; y <= y1; ++y) pixels_[Index(x, y)] = colour;
  }

  // The first few pixels that differ from the screen, or "" when none does.
  std::string Differences(const machine::GraphicsScreen& screen) const {
    std::ostringstream text;
    int shown = 0;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        const int seen = screen.pixels[Index(x, y)];
        const int expected = pixels_[Index(x, y)];
        if (seen != expected && shown++ < 12) {
          text << "(" << x << ", " << y << ") is " << seen << ", not " << expected << "\n";
        }
      }
    }
    if (shown > 12) text << "and " << shown - 12 << " more\n";
    return text.str();
  }

 private:
  static size_t Index(int x, int y) { return static_cast<size_t>(y * kScreenWidthPx + x); }
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(kScreenWidthPx * kScreenHeightPx, 0);
};

TEST(TitleSequenceTest, MovedLinesEndInPlaceAndEverythingElseIsRestored) {
  for (const DisplayVariant* variant : {&kFourColourVariant, &kSixteenColourVariant}) {
    ScratchDirectory directory;
    std::ofstream(std::string(kFontFileName), std::ios::binary) << kMarkFont;
    host::OffscreenPc offscreen = test::HeadlessPc();
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, ModuleRecord{variant->module_name, {}});
    TitleProgram program(*variant, runtime);
    program.raster().SetDisplayMode(variant->mode_selector, variant->colour_switch);
    program.LoadFont();
    program.TitleSequence();

    const auto colour = [&](size_t text) {
      return static_cast<uint8_t>(variant->text_colours[text]);
    };
    Picture card;
    // Maker line, brought back up to (50, 50). The last capture of it is narrower than the line,
    // so the right end of its top row and its right column stay where it had been taken down to.
    card.Run(50, 250, 50, colour(0));
    card.Column(150, 50, 55, colour(1));
    card.Run(90, 90, 70, colour(2));
    card.Run(251, 280, 170, colour(0));
    card.Column(280, 170, 190, colour(0));
    // Title, block at (85, 80); its text began 6 pixels into the block that moved it last.
    card.Run(91, 211, 80, colour(3));
    card.Column(211, 80, 100, colour(3));
    // Texts 5 to 7, block at (78, 10).
    card.Column(78, 10, 30, colour(4));
    card.Run(94, 94, 10, colour(5));
    card.Run(128, 220, 10, colour(6));
    EXPECT_EQ(card.Differences(program.raster().screen()), "") << variant->module_name;
  }
}

}  // namespace
}  // namespace mirval
