/*
 * Drives the raster service through its point registers: a test stores one or two points, then
 * calls a drawing, capture or place operation that takes them, and checks pixels, last point,
 * fractions, drawing colour and failure codes. The fixture wires a headless PC, the raster and its
 * console together, and a test has to choose a display mode before it can draw. Placing blocks is
 * also compared with slow pixel-by-pixel models, once through PlaceBlock and once directly on the
 * row kernels. Refused calls are checked for leaving the picture, mode or buffer as it was.
 */
#include "services/raster/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "host/session.h"
#include "machine/font8x8.h"
#include "services/raster/raster_console.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

// The value-initialised code stands for "nothing was raised", so a test can compare success and
// failure with one EXPECT_EQ.
constexpr FailureCode kNoFailure{};

// The code of the failure that action raises, or kNoFailure.
FailureCode FailureOf(const std::function<void()>& action) {
  try {
    // Only Failure is caught below; an exception of another type leaves this function and makes
    // gtest report the test as failed.
    action();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return kNoFailure;
}

class RasterTest : public ::testing::Test {
 protected:
  // SetPixel takes its position from the first-point register, so the register has to be loaded
  // before each call. This also moves the last point to (x, y) and sets the drawing colour.
  void Dot(int16_t x, int16_t y, int16_t colour) {
    raster_.SetFirstPoint(x, y);
    raster_.SetPixel(colour);
  }
  void Box(Point first, Point second, int16_t colour) {
    raster_.SetFirstPoint(first.x, first.y);
    raster_.SetSecondPoint(second.x, second.y);
    raster_.FillBox(colour, -1);
  }
  // A picture in which neighbouring pixels differ, covering every colour of the mode.
  void DrawPattern() {
    // The steps 7 and 3 are not multiples of 4 or 16, so a pixel differs from the one beside it
    // and the one below it. In the four-colour mode (0, 0) gets 0, (1, 0) gets 7 % 4 = 3 and (0,
    // 1) gets 3. As 7 is odd, each row runs through all the colours.
    const int colours = raster_.mode()->highest_colour + 1;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        raster_.Plot(x, y, static_cast<uint8_t>((x * 7 + y * 3) % colours));
      }
    }
  }
  BlockBuffer Capture(Point first, Point second, size_t capacity = 5112) {
    // The 0xAA filling makes bytes that the capture did not write recognisable. The capacity is
    // narrowed to int16_t below, so it must not exceed 32767.
    BlockBuffer buffer(std::vector<uint8_t>(capacity, 0xAA));
    raster_.SetFirstPoint(first.x, first.y);
    raster_.SetSecondPoint(second.x, second.y);
    raster_.CaptureBlock(buffer, static_cast<int16_t>(capacity));
    return buffer;
  }
  // PlaceBlock takes the action as a plain number, so the enumerator's value is passed on. A
  // refused placement throws out of this helper, which lets FailureOf wrap it.
  void Place(const BlockBuffer& buffer, Point corner, PlaceAction action) {
    raster_.SetFirstPoint(corner.x, corner.y);
    raster_.PlaceBlock(buffer, static_cast<int16_t>(action));
  }
  // Returns a copy, so a picture taken before drawing stays as it was and can be compared
  // afterwards.
  std::vector<uint8_t> Pixels() const {
    return {raster_.screen().pixels.begin(), raster_.screen().pixels.end()};
  }
  int CountColour(uint8_t colour) const {
    int count = 0;
    // The comparison yields 0 or 1, which is added to the count.
    for (const uint8_t pixel : raster_.screen().pixels) count += pixel == colour;
    return count;
  }
  // True when exactly the pixels of the inclusive box have the colour, and no others.
  bool OnlyBoxHas(int left, int top, int right, int bottom, uint8_t colour) const {
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        const bool inside = x >= left && x <= right && y >= top && y <= bottom;
        // Comparing the two conditions catches both kinds of error: a pixel in the box without the
        // colour and a pixel outside it that has the colour.
        if ((raster_.screen().At(x, y) == colour) != inside) return false;
      }
    }
    return true;
  }

  // Members are built in this order and each refers to the one before it: pc_ is a reference into
  // offscreen_, the raster works on that PC and the console on that raster. Reordering them would
  // bind references to objects not yet built.
  host::OffscreenPc offscreen_ = test::HeadlessPc();
  machine::Pc& pc_ = offscreen_.pc;
  Raster raster_{pc_};
  RasterConsole console_{raster_};
};

// --- Modes and palette ---

TEST_F(RasterTest, ModeSwitchClearsAndResets) {
  raster_.SetDisplayMode(1, 0);
  // In graphics the PC points at the raster's own screen; in text mode the same pointer is null.
  EXPECT_EQ(pc_.graphics_screen(), &raster_.screen());
  EXPECT_EQ(raster_.screen().colour_count, 4);
  Dot(3, 4, 2);
  // Moves the point and the fractions away from their reset values, so the checks after the switch
  // can tell a reset from a state that was there anyway.
  raster_.MoveLastPoint({7, 8}, {1, 2});
  // The counter is compared with its value at this moment, because earlier mode switches may
  // already have raised it.
  const uint32_t resets = raster_.stroke_resets();

  raster_.SetDisplayMode(7, 0);
  EXPECT_EQ(raster_.mode(), &kSixteenColourMode);
  EXPECT_EQ(raster_.screen().colour_count, 16);
  EXPECT_EQ(CountColour(0), kScreenWidthPx * kScreenHeightPx);
  // The reset point is the centre of the 320 x 200 screen, and the drawing colour becomes the
  // highest colour of the new mode.
  EXPECT_EQ(raster_.last_point(), (Point{160, 100}));
  EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
  EXPECT_EQ(raster_.drawing_colour(), 15);
  EXPECT_EQ(raster_.stroke_resets(), resets + 1);
}

TEST_F(RasterTest, SwitchToTheModeInForceKeepsThePicture) {
  // The first pair selects a mode, the second selects again. keeps tells whether the second call
  // must leave picture, last point and stroke counter alone.
  struct Case {
    int16_t selector, colour_switch, again_selector, again_switch;
    bool keeps;
  };
  // In the four-colour mode only zero against non-zero matters for the colour switch: going from 1
  // to 2 keeps the picture, going from 0 to 1 clears it.
  const Case cases[] = {
      {1, 0, 1, 0, true},  {7, 0, 7, 0, true}, {7, 0, 7, 1, true},  // 16 colours ignore it
      {1, 0, 1, 1, false}, {1, 1, 1, 2, true}, {1, 0, 7, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selector << "," << c.colour_switch << " then "
                                    << c.again_selector << "," << c.again_switch);
    raster_.SetDisplayMode(c.selector, c.colour_switch);
    // Colour 3 exists in both modes and differs from the 0 that clearing leaves, so reading it
    // back shows whether the picture survived.
    Dot(10, 10, 3);
    raster_.MoveLastPoint({1, 1}, {0, 0});
    const uint32_t resets = raster_.stroke_resets();
    raster_.SetDisplayMode(c.again_selector, c.again_switch);
    EXPECT_EQ(raster_.ReadPixel(10, 10) == 3, c.keeps);
    EXPECT_EQ(raster_.last_point() == (Point{1, 1}), c.keeps);
    EXPECT_EQ(raster_.stroke_resets() == resets, c.keeps);
    raster_.SetDisplayMode(c.selector == 1 ? 7 : 1, 0);  // start the next case afresh
  }
}

TEST_F(RasterTest, RejectedModeKeepsTheModeInForce) {
  // Both arguments are checked. The last two cases pair a valid selector with a colour switch just
  // outside 0 to 255, and the whole call has to be refused before the mode or the picture is
  // touched.
  const std::array<int16_t, 2> cases[] = {{0, 0},  {2, 0},   {13, 0}, {255, 0},
                                          {-1, 0}, {256, 0}, {1, -1}, {1, 256}};
  raster_.SetDisplayMode(1, 0);
  Dot(10, 10, 2);
  for (const auto& [selector, colour_switch] : cases) {
    SCOPED_TRACE(testing::Message() << selector << "," << colour_switch);
    EXPECT_EQ(FailureOf([&] { raster_.SetDisplayMode(selector, colour_switch); }),
              error::kIllegalFunctionCall);
    EXPECT_EQ(raster_.mode(), &kFourColourMode);
    EXPECT_EQ(raster_.ReadPixel(10, 10), 2);
  }
}

// Covers the four-colour mode, where the background and the palette number together decide what
// the drawn colours 0 to 3 look like.
TEST_F(RasterTest, PaletteDecidesTheShownColours) {
  using Shown = std::array<uint8_t, 4>;
  struct Case {
    std::optional<int16_t> background, palette;
    Shown shown;
  };
  // Each case follows the one before it, so omitted arguments keep the earlier setting.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {0, 11, 13, 15}},  // right after the mode switch
      {0, 1, {0, 3, 5, 7}},
      {8, 1, {8, 11, 13, 15}},
      {std::nullopt, 0, {8, 10, 12, 14}},
      {2, std::nullopt, {2, 2, 4, 6}},
      {24, 3, {8, 11, 13, 15}},  // low 4 bits of the background; odd palette
      {16, 254, {0, 2, 4, 6}},
  };
  raster_.SetDisplayMode(1, 0);
  for (const Case& c : cases) {
    // Once a background is given, colour n from 1 to 3 shows as 2n, plus 1 for an odd palette,
    // plus 8 if bit 3 of the background is set. For {24, 3} the background is 24 & 15 = 8, so
    // colour 1 shows as 2 + 1 + 8 = 11. Right after the mode switch the 8 is added although the
    // background is 0.
    raster_.SelectPalette(c.background, c.palette);
    const auto& shown = raster_.screen().shown_colour;
    // An omitted argument is printed as -1 in the failure text.
    EXPECT_EQ((Shown{shown[0], shown[1], shown[2], shown[3]}), c.shown)
        << c.background.value_or(-1) << "," << c.palette.value_or(-1);
  }
}

TEST_F(RasterTest, PaletteArgumentsOutsideAByteFail) {
  raster_.SetDisplayMode(1, 0);
  // Sets a known state in which colour 1 shows as 3, for the refused calls to leave alone.
  raster_.SelectPalette(0, 1);
  const std::pair<std::optional<int16_t>, std::optional<int16_t>> cases[] = {
      {256, 1}, {-1, 1}, {0, 256}, {std::nullopt, -1}};
  for (const auto& [background, palette] : cases) {
    EXPECT_EQ(FailureOf([&] { raster_.SelectPalette(background, palette); }),
              error::kIllegalFunctionCall);
    // Applying {-1, 1} by its low bits would show 11 here, and applying {0, 256} as an even
    // palette would show 2, so a refused call that still changed the palette would be noticed.
    EXPECT_EQ(raster_.screen().shown_colour[1], 3);
  }
}

TEST_F(RasterTest, SixteenColourModeShowsTheStandardColours) {
  raster_.SetDisplayMode(7, 0);
  // In the four-colour mode these arguments would show colours 0 to 3 as 8, 10, 12 and 14. In the
  // sixteen-colour mode they must change nothing, so colour n shows as n.
  raster_.SelectPalette(8, 0);
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(raster_.screen().shown_colour[n], n);
}

TEST_F(RasterTest, ClearScreenResetsDrawingButKeepsPaletteAndRegisters) {
  raster_.SetDisplayMode(1, 0);
  raster_.SelectPalette(8, 1);
  DrawPattern();
  // Leaves 1 as the drawing colour, so the 3 expected after clearing can only come from the reset.
  Dot(1, 2, 1);
  raster_.MoveLastPoint({5, 6}, {7, 8});
  // Loads the register without taking it. The point must outlive ClearScreen, although the last
  // point is reset to the centre.
  raster_.SetFirstPoint(20, 30);
  const uint32_t resets = raster_.stroke_resets();

  raster_.ClearScreen();
  EXPECT_EQ(CountColour(0), kScreenWidthPx * kScreenHeightPx);
  EXPECT_EQ(raster_.last_point(), (Point{160, 100}));
  EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
  EXPECT_EQ(raster_.drawing_colour(), 3);
  EXPECT_EQ(raster_.stroke_resets(), resets + 1);
  EXPECT_EQ(raster_.screen().shown_colour[0], 8);
  EXPECT_EQ(raster_.screen().shown_colour[3], 15);
  raster_.SetPixel(2);  // takes the point still in the register
  EXPECT_EQ(raster_.ReadPixel(20, 30), 2);
}

// --- Text mode ---

TEST_F(RasterTest, TextModeRejectsGivenPointsAndReadPixel) {
  // No mode is selected in this test, so the raster is still in the state it was built in, which
  // the closing checks show to be text mode.
  BlockBuffer buffer(64);
  const std::function<void()> cases[] = {
      [&] { raster_.ReadPixel(0, 0); },
      [&] {
        raster_.SetFirstPoint(1, 1);
        raster_.SetPixel(1);
      },
      [&] {
        raster_.SetFirstPoint(1, 1);
        raster_.SetSecondPoint(2, 2);
        raster_.FillBox(1, -1);
      },
      [&] {
        raster_.SetFirstPoint(1, 1);
        raster_.SetSecondPoint(2, 2);
        // A 2 x 2 block needs at most 4 + 2 * 4 = 12 bytes, so 64 are ample and the failure does
        // not come from the buffer's size.
        raster_.CaptureBlock(buffer, 64);
      },
      [&] {
        raster_.SetFirstPoint(1, 1);
        raster_.PlaceBlock(buffer, 4);
      },
  };
  for (const auto& action : cases) EXPECT_EQ(FailureOf(action), error::kIllegalFunctionCall);
  raster_.ClearScreen();  // the text console clears the text screen; nothing happens here
  EXPECT_FALSE(raster_.in_graphics());
  EXPECT_EQ(pc_.graphics_screen(), nullptr);
}

// --- Pixels ---

TEST_F(RasterTest, ReadPixelAtTheEdges) {
  raster_.SetDisplayMode(7, 0);
  Dot(319, 199, 9);
  Dot(0, 0, 4);
  // Reading must neither move the last point nor reset the fractions, so both get values that no
  // drawing call above has left.
  raster_.MoveLastPoint({50, 60}, {1, 2});
  // A point off the screen reads as -1 and is not a failure. Each coordinate needs its own range
  // check: in a flat array of rows, (320, 0) would be the same element as (0, 1).
  const std::pair<Point, int16_t> cases[] = {{{319, 199}, 9}, {{0, 0}, 4},   {{320, 0}, -1},
                                             {{0, 200}, -1},  {{-1, 5}, -1}, {{5, -1}, -1}};
  for (const auto& [point, colour] : cases) {
    EXPECT_EQ(raster_.ReadPixel(point.x, point.y), colour) << point.x << "," << point.y;
  }
  EXPECT_EQ(raster_.last_point(), (Point{50, 60}));
  EXPECT_EQ(raster_.fractions(), (Fractions{1, 2}));
}

TEST_F(RasterTest, SetPixelColourRule) {
  struct Case {
    int16_t selector, colour;
    uint8_t drawn;
  };
  // The colour is reduced to its low byte first and then limited to the highest colour of the
  // mode. So 258 gives 2, -255 is 0xFF01 and gives 1, and -1 gives 255, which becomes 3 in the
  // four-colour mode. Limiting first would turn 256 into 3 instead of 0.
  const Case cases[] = {{1, 7, 3},   {1, 256, 0}, {1, 258, 2}, {1, 2, 2},   {1, -1, 3},
                        {7, 16, 15}, {7, 256, 0}, {7, 265, 9}, {7, -255, 1}};
  for (const Case& c : cases) {
    raster_.SetDisplayMode(c.selector, 0);
    Dot(5, 5, c.colour);
    EXPECT_EQ(raster_.ReadPixel(5, 5), c.drawn) << c.selector << ": " << c.colour;
    EXPECT_EQ(raster_.drawing_colour(), c.drawn);
  }
}

TEST_F(RasterTest, SetPixelMovesTheLastPointOnOrOffTheScreen) {
  raster_.SetDisplayMode(1, 0);
  DrawPattern();
  const auto before = Pixels();
  for (const Point point : {Point{12, 34}, Point{-3, 400}, Point{320, 0}}) {
    // Sets fractions other than 128, so the check below sees that a given point resets them, even
    // when it lies off the screen.
    raster_.MoveLastPoint({0, 0}, {9, 9});
    // ReadPixel returns -1 off the screen; the maximum turns that into colour 0, which is harmless
    // there because nothing is drawn.
    const int16_t colour = std::max<int16_t>(raster_.ReadPixel(point.x, point.y), 0);
    Dot(point.x, point.y, colour);  // same colour on the screen, nothing off it
    EXPECT_EQ(raster_.last_point(), point);
    EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
  }
  EXPECT_EQ(Pixels(), before);
}

TEST_F(RasterTest, PointRegisterNotGivenUsesTheLastPoint) {
  raster_.SetDisplayMode(1, 0);
  raster_.MoveLastPoint({40, 50}, {3, 4});
  // No point was stored, so the pixel goes to the last point. The fractions stay at 3 and 4,
  // whereas a stored point would set them to 128.
  raster_.SetPixel(2);
  EXPECT_EQ(raster_.ReadPixel(40, 50), 2);
  EXPECT_EQ(raster_.fractions(), (Fractions{3, 4}));
  Dot(60, 70, 1);
  raster_.SetPixel(3);  // the register was taken by the call before
  EXPECT_EQ(raster_.ReadPixel(60, 70), 3);
}

// --- Boxes ---

TEST_F(RasterTest, FillBoxOrdersAndClipsItsCorners) {
  // The corners may come in any order and may lie off the screen. filled is the visible part, both
  // edges included, or empty if the box misses the screen.
  struct Case {
    Point first, second;
    std::optional<std::array<int, 4>> filled;  // left, top, right, bottom
  };
  const Case cases[] = {
      {{10, 10}, {5, 20}, {{5, 10, 10, 20}}},
      {{5, 10}, {10, 20}, {{5, 10, 10, 20}}},
      {{-20, 50}, {-5, 60}, std::nullopt},
      {{-5, 50}, {10, 60}, {{0, 50, 10, 60}}},
      {{400, 250}, {300, 190}, {{300, 190, 319, 199}}},
      {{-100, -100}, {500, 500}, {{0, 0, 319, 199}}},
      {{0, 200}, {319, 300}, std::nullopt},
      {{7, 7}, {7, 7}, {{7, 7, 7, 7}}},
  };
  raster_.SetDisplayMode(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.first.x << "," << c.first.y << " - " << c.second.x << "," << c.second.y);
    // Removes the box of the case before and resets last point and drawing colour, so the checks
    // below see the effect of this box alone.
    raster_.ClearScreen();
    Box(c.first, c.second, 2);
    if (c.filled) {
      const auto [left, top, right, bottom] = *c.filled;
      EXPECT_TRUE(OnlyBoxHas(left, top, right, bottom, 2));
    } else {
      EXPECT_EQ(CountColour(0), kScreenWidthPx * kScreenHeightPx);
    }
    // The last point is the second corner as given, neither sorted nor clipped. After the box from
    // (-100, -100) to (500, 500) it is (500, 500), and it moves even if nothing was drawn.
    EXPECT_EQ(raster_.last_point(), c.second);
    EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
    EXPECT_EQ(raster_.drawing_colour(), 2);
  }
}

TEST_F(RasterTest, FillBoxDefaultAndReducedColours) {
  // The modes alternate, so each SetDisplayMode below really switches and clears the picture.
  // Colour -1 draws in the highest colour; 9 is limited to 3 and 257 is reduced to 1.
  const std::array<int16_t, 3> cases[] = {{1, -1, 3}, {7, -1, 15}, {1, 9, 3}, {7, 257, 1}};
  for (const auto& [selector, colour, drawn] : cases) {
    raster_.SetDisplayMode(selector, 0);
    Box({0, 0}, {3, 3}, colour);
    EXPECT_EQ(raster_.ReadPixel(3, 3), drawn);
    EXPECT_EQ(raster_.drawing_colour(), drawn);
  }
}

// --- Capture ---

TEST_F(RasterTest, CaptureHeaderAndSize) {
  // The size is 4 header bytes plus rows padded to whole bytes, per plane. For 121 x 21 pixels the
  // four-colour mode needs 242 bits or 31 bytes a row: 4 + 31 * 21 = 655. The sixteen-colour mode
  // needs 16 bytes for each of 4 planes: 4 + 16 * 4 * 21 = 1348.
  struct Case {
    int16_t selector;
    uint16_t row_bits;
    int size;
  };
  for (const Case& c : {Case{1, 242, 655}, Case{7, 121, 1348}}) {
    raster_.SetDisplayMode(c.selector, 0);
    EXPECT_EQ(BlockBufferSize(*raster_.mode(), 121, 21), c.size);
    // The corners are given in reverse and include both ends: 200 - 80 + 1 = 121 columns and 80 -
    // 60 + 1 = 21 rows. The capacity is exactly the size needed, so an exact fit has to succeed.
    const auto buffer = Capture({200, 80}, {80, 60}, static_cast<size_t>(c.size));
    // Both header words are stored low byte first: the bits of one row in one plane, then the
    // number of rows.
    EXPECT_EQ(buffer.bytes()[0] | buffer.bytes()[1] << 8, c.row_bits);
    EXPECT_EQ(buffer.bytes()[2] | buffer.bytes()[3] << 8, 21);
    EXPECT_EQ(raster_.last_point(), (Point{80, 60}));
  }
  EXPECT_EQ(BlockBufferSize(kFourColourMode, 231, 21), 1222);
  EXPECT_EQ(BlockBufferSize(kSixteenColourMode, 231, 21), 2440);
}

TEST_F(RasterTest, CaptureIntoTooSmallABufferFailsAndLeavesIt) {
  // The 121 x 21 block needs 655 or 1348 bytes, so the first three buffers are one byte short. The
  // last has room enough, but its stated capacity is negative.
  struct Case {
    int16_t selector;
    size_t buffer_size;
    int16_t capacity;
  };
  // A stated capacity beyond the buffer's real size counts only as far as the buffer reaches.
  const Case cases[] = {{1, 654, 654}, {7, 1347, 1347}, {1, 654, 655}, {7, 2000, -1}};
  for (const Case& c : cases) {
    raster_.SetDisplayMode(c.selector, 0);
    BlockBuffer buffer(std::vector<uint8_t>(c.buffer_size, 0xAA));
    raster_.SetFirstPoint(80, 60);
    raster_.SetSecondPoint(200, 80);
    EXPECT_EQ(FailureOf([&] { raster_.CaptureBlock(buffer, c.capacity); }),
              error::kIllegalFunctionCall);
    // The header bytes must be untouched as well, so the size has to be checked before the first
    // byte is written.
    EXPECT_EQ(std::vector(buffer.bytes().begin(), buffer.bytes().end()),
              std::vector<uint8_t>(c.buffer_size, 0xAA));
  }
}

TEST_F(RasterTest, CapturePacksFourColourRowsFromBitSeven) {
  raster_.SetDisplayMode(1, 0);
  Box({0, 0}, {20, 10}, 3);  // neighbours that must not leak into the rows
  const uint8_t rows[2][6] = {{1, 2, 3, 0, 3, 1}, {3, 3, 3, 3, 2, 2}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) raster_.Plot(5 + x, 3 + y, rows[y][x]);
  }
  const auto buffer = Capture({5, 3}, {10, 4});
  // Four pixels fill a byte, the leftmost in the top two bits. Row 0 begins 1, 2, 3, 0, which is
  // 01 10 11 00 or 0x6C; the remaining 3, 1 give 11 01 and four zero bits, 0xD0. The surrounding
  // colour 3 would show up in those spare bits if it leaked in.
  const std::vector<uint8_t> expected{12, 0, 2, 0, 0x6C, 0xD0, 0xFF, 0xA0};
  EXPECT_EQ(std::vector<uint8_t>(buffer.bytes().begin(), buffer.bytes().begin() + 8), expected);
  EXPECT_EQ(buffer.bytes()[8], 0xAA);  // nothing written past the size
}

TEST_F(RasterTest, CapturePacksSixteenColourPlanes) {
  raster_.SetDisplayMode(7, 0);
  Box({0, 0}, {20, 10}, 15);
  const uint8_t row[10] = {1, 2, 4, 8, 15, 0, 3, 5, 9, 6};
  for (int x = 0; x < 10; ++x) {
    raster_.Plot(3 + x, 2, row[x]);
    raster_.Plot(3 + x, 3, 1);
  }
  const auto buffer = Capture({3, 2}, {12, 3});
  // Each row holds its four planes one after the other, lowest colour bit first, and each plane is
  // padded to whole bytes. Bit 0 of the first eight pixels 1, 2, 4, 8, 15, 0, 3, 5 is 1 0 0 0 1 0
  // 1 1, which is 0x8B; the last two pixels 9 and 6 give 1 0, which is 0x80.
  const std::vector<uint8_t> expected{
      10,   0,    2,    0,                              // header
      0x8B, 0x80, 0x4A, 0x40, 0x29, 0x40, 0x18, 0x80,   // row 0, planes 0..3
      0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // row 1
  EXPECT_EQ(std::vector<uint8_t>(buffer.bytes().begin(), buffer.bytes().begin() + 20), expected);
}

TEST_F(RasterTest, CaptureBeyondTheScreenStoresColourZero) {
  raster_.SetDisplayMode(1, 0);
  Box({0, 0}, {319, 199}, 3);
  // The rectangle is 8 x 4 pixels, of which only the left 4 columns and the upper 2 rows are on
  // the screen. Each row takes 2 bytes: 0xFF for the visible half and 0x00 for the rest in the
  // first two rows, zeros in the others. The block ends after 12 bytes, so the thirteenth is still
  // 0xAA.
  const auto buffer = Capture({316, 198}, {323, 201});
  const std::vector<uint8_t> expected{16, 0, 4, 0, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0x00, 0, 0xAA};
  EXPECT_EQ(std::vector<uint8_t>(buffer.bytes().begin(), buffer.bytes().begin() + 13), expected);
  // The largest rectangle 16-bit corners allow needs more than any capacity.
  BlockBuffer large(32767);
  // These corners span 65536 x 65536 pixels. A row would take 131072 bits, more than the 16-bit
  // header word can hold, so the size must be worked out in a wider type for the call to be
  // refused.
  raster_.SetFirstPoint(-32768, -32768);
  raster_.SetSecondPoint(32767, 32767);
  EXPECT_EQ(FailureOf([&] { raster_.CaptureBlock(large, 32767); }), error::kIllegalFunctionCall);
}

// --- Place ---

TEST_F(RasterTest, PlaceBlockMustLieOnTheScreen) {
  raster_.SetDisplayMode(1, 0);
  DrawPattern();
  const auto block = Capture({0, 0}, {129, 9});  // 130 x 10
  // The block is 130 x 10, so the last corners that fit are x = 320 - 130 = 190 and y = 200 - 10 =
  // 190. One step further is refused outright; a block is not clipped as a box is.
  const std::pair<Point, bool> cases[] = {
      {{190, 0}, true}, {{191, 0}, false}, {{0, -1}, false},
      {{-1, 0}, false}, {{0, 190}, true},  {{0, 191}, false},
  };
  for (const auto& [corner, fits] : cases) {
    SCOPED_TRACE(testing::Message() << corner.x << "," << corner.y);
    // Taken anew for each case, because every placement that succeeds changes the picture.
    const auto before = Pixels();
    const FailureCode failure = FailureOf([&] { Place(block, corner, PlaceAction::kXor); });
    EXPECT_EQ(failure, fits ? kNoFailure : error::kIllegalFunctionCall);
    if (fits) {
      EXPECT_EQ(raster_.last_point(), corner);
    } else {
      EXPECT_EQ(Pixels(), before);
    }
  }
}

TEST_F(RasterTest, PlaceActionsCombineBitByBit) {
  struct Case {
    int16_t selector;
    PlaceAction action;
  };
  const Case cases[] = {
      {1, PlaceAction::kOr},   {1, PlaceAction::kAnd},        {1, PlaceAction::kInvertCopy},
      {1, PlaceAction::kCopy}, {1, PlaceAction::kXor},        {7, PlaceAction::kOr},
      {7, PlaceAction::kAnd},  {7, PlaceAction::kInvertCopy}, {7, PlaceAction::kCopy},
      {7, PlaceAction::kXor},
  };
  // Works out the expected colour from screen pixel s and block pixel b. For s = 2, b = 1 and
  // highest = 3 the results are or 3, and 0, inverted copy 2, copy 1 and xor 3. Subtracting from
  // the highest colour equals inverting just the bits the mode uses.
  auto combine = [](PlaceAction action, int s, int b, int highest) {
    switch (action) {
      case PlaceAction::kOr:
        return s | b;
      case PlaceAction::kAnd:
        return s & b;
      case PlaceAction::kInvertCopy:
        return highest - b;
      case PlaceAction::kCopy:
        return b;
      case PlaceAction::kXor:
        return s ^ b;
    }
    // Not a colour a pixel on the screen can have, so an action missing from the switch would make
    // the comparison fail.
    return -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selector << ": " << static_cast<int>(c.action));
    raster_.SetDisplayMode(c.selector, 0);
    // Selecting the mode already in force keeps the picture, so what the case before drew has to
    // be cleared separately.
    raster_.ClearScreen();
    const int colours = raster_.mode()->highest_colour + 1;
    // Block pixel b = column + 1 modulo colours, screen pixel s = row: every pair, in whole groups
    // of 8 pixels and in a part group of 5. The block goes to x = 3, off any byte boundary, between
    // two columns that must stay as they are.
    const int width = 2 * colours + 5;
    const auto colour = [](int number) { return static_cast<uint8_t>(number); };
    const auto at = [](int coordinate) { return static_cast<int16_t>(coordinate); };
    for (int r = 0; r < colours; ++r) {
      for (int col = 0; col < width; ++col) {
        // The source lies at (100, 100) and the target starts at (3, 5). The widest block is 2 *
        // 16 + 5 = 37 pixels and ends at x = 39, so the two areas do not overlap.
        raster_.Plot(100 + col, 100 + r, colour((col + 1) % colours));
        raster_.Plot(3 + col, 5 + r, colour(r));
      }
      raster_.Plot(2, 5 + r, 1);
      raster_.Plot(3 + width, 5 + r, 2);
    }
    const auto block = Capture({100, 100}, {at(100 + width - 1), at(100 + colours - 1)});
    Place(block, {3, 5}, c.action);
    for (int r = 0; r < colours; ++r) {
      for (int col = 0; col < width; ++col) {
        // Block and screen colours come from the drawing formulas above, not from the buffer, so
        // an error in capturing would also be noticed here.
        EXPECT_EQ(raster_.ReadPixel(at(3 + col), at(5 + r)),
                  combine(c.action, r, (col + 1) % colours, colours - 1))
            << "x " << 3 + col << " s " << r << " b " << (col + 1) % colours;
      }
      EXPECT_EQ(raster_.ReadPixel(2, at(5 + r)), 1);
      EXPECT_EQ(raster_.ReadPixel(at(3 + width), at(5 + r)), 2);
    }
  }
}

TEST_F(RasterTest, XorTwiceAndCopyInPlaceLeaveThePicture) {
  for (const int16_t selector : {int16_t{1}, int16_t{7}}) {
    raster_.SetDisplayMode(selector, 0);
    DrawPattern();
    const auto before = Pixels();
    const auto block = Capture({37, 11}, {267, 31});  // 231 x 21, as the title moves
    // Applying the same xor twice gives s ^ b ^ b = s, so the second placement has to restore the
    // picture exactly.
    Place(block, {1, 150}, PlaceAction::kXor);
    // Makes sure the first xor drew something; otherwise the restored picture below would prove
    // nothing.
    EXPECT_NE(Pixels(), before);
    Place(block, {1, 150}, PlaceAction::kXor);
    EXPECT_EQ(Pixels(), before);
    // The block still holds what was captured here before the xors, so copying it back tests that
    // capturing and placing agree on the layout.
    Place(block, {37, 11}, PlaceAction::kCopy);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(raster_.last_point(), (Point{37, 11}));
    EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
  }
}

TEST_F(RasterTest, PlaceBlockRejectsFaultyBuffersAndActions) {
  raster_.SetDisplayMode(1, 0);
  DrawPattern();
  const auto block = Capture({0, 0}, {9, 9});  // 20 bits x 10 rows, 3 bytes a row
  const auto before = Pixels();
  auto with_header = [](int row_bits, int rows, size_t size) {
    // With the pixel bytes at 0xFF, a faulty block that was accepted would change every pixel it
    // covers under xor, which the final comparison would catch.
    std::vector<uint8_t> buffer(size, 0xFF);
    buffer[0] = static_cast<uint8_t>(row_bits), buffer[1] = static_cast<uint8_t>(row_bits >> 8);
    buffer[2] = static_cast<uint8_t>(rows), buffer[3] = static_cast<uint8_t>(rows >> 8);
    return BlockBuffer(buffer);
  };
  const std::pair<BlockBuffer, int16_t> cases[] = {
      {block, -1},
      {block, 5},
      {BlockBuffer(std::vector<uint8_t>{20, 0, 10}), 4},  // shorter than its header
      {with_header(0, 10, 64), 4},                        // width 0
      {with_header(1, 10, 64), 4},                        // one bit: no whole 4-colour pixel
      {with_header(20, 0, 64), 4},                        // height 0
      {with_header(20, 10, 4 + 3 * 10 - 1), 4},  // header claims one byte more than it holds
  };
  for (const auto& [buffer, action] : cases) {
    // Stored again for each case, so all of them start from the same point. A 10 x 10 block fits
    // on the screen there, so the position is not the reason for the refusal.
    raster_.SetFirstPoint(50, 50);
    EXPECT_EQ(FailureOf([&] { raster_.PlaceBlock(buffer, action); }), error::kIllegalFunctionCall)
        << buffer.size() << " bytes, action " << action;
  }
  EXPECT_EQ(Pixels(), before);
}

// PlaceBlock pixel by pixel, straight from the buffer layout: the yardstick for the fast path.
std::vector<uint8_t> PlacedByReference(std::vector<uint8_t> screen, std::span<const uint8_t> buffer,
                                       const DisplayMode& mode, Point corner, PlaceAction action) {
  // Does no checks of its own: the buffer must hold every byte its header calls for and the block
  // must lie on the screen. The screen is passed by value, so the caller's copy stays unchanged.
  const int row_bits = buffer[0] | buffer[1] << 8;
  // The division drops bits that do not make a whole pixel: 463 bits at 2 bits a pixel are 231
  // pixels.
  const int width = row_bits / mode.bits_per_pixel_per_plane;
  const int height = buffer[2] | buffer[3] << 8;
  const int plane_row_bytes = (row_bits + 7) / 8;
  for (int r = 0; r < height; ++r) {
    // Skips the 4 header bytes and r complete rows, where one row consists of the padded bytes of
    // all its planes.
    const size_t row = 4 + static_cast<size_t>(r * plane_row_bytes * mode.planes);
    for (int c = 0; c < width; ++c) {
      int b = 0;
      if (mode.planes == 1) {
        // Pixel c = 5 is the second in byte 1, so it is shifted down by 6 - 2 * 1 = 4 bits.
        b = (buffer[row + static_cast<size_t>(c / 4)] >> (6 - 2 * (c % 4))) & 3;
      } else {
        for (int p = 0; p < 4; ++p) {
          // Plane p of the row starts p * plane_row_bytes further on and supplies bit p of the
          // colour. Pixel c = 9 is bit 7 - 1 = 6 of the plane's second byte.
          const size_t at = row + static_cast<size_t>(p * plane_row_bytes + c / 8);
          b |= ((buffer[at] >> (7 - c % 8)) & 1) << p;
        }
      }
      uint8_t& s = screen[static_cast<size_t>((corner.y + r) * kScreenWidthPx + corner.x + c)];
      switch (action) {
        case PlaceAction::kOr:
          s = static_cast<uint8_t>(s | b);
          break;
        case PlaceAction::kAnd:
          s = static_cast<uint8_t>(s & b);
          break;
        case PlaceAction::kInvertCopy:
          s = static_cast<uint8_t>(mode.highest_colour - b);
          break;
        case PlaceAction::kCopy:
          s = static_cast<uint8_t>(b);
          break;
        case PlaceAction::kXor:
          s = static_cast<uint8_t>(s ^ b);
          break;
      }
    }
  }
  return screen;
}

// Random blocks of every width, with junk in their spare bits, placed by every action at random
// points, again unchanged, again with one byte changed, and in the other mode.
TEST_F(RasterTest, PlaceBlockMatchesThePixelByPixelReference) {
  // A fixed seed repeats the same trials on each run with the same standard library, so a failing
  // trial can be reproduced by its number.
  std::mt19937 random(20240611);
  // Gives a number from 0 to n - 1, so n has to be at least 1.
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  // Returns true when the raster and the reference agree on the whole screen. It reads the block's
  // width by the mode in force at the call, so it also serves after a mode switch.
  const auto place_and_compare = [&](const BlockBuffer& block) {
    const std::span<const uint8_t> buffer = block.bytes();
    const int row_bits = buffer[0] | buffer[1] << 8;
    const int width = row_bits / raster_.mode()->bits_per_pixel_per_plane;
    const int height = buffer[2] | buffer[3] << 8;
    // The + 1 lets the block touch the right and bottom edges, and a block as wide as the screen
    // gets below(1), which is 0.
    const Point corner{static_cast<int16_t>(below(kScreenWidthPx - width + 1)),
                       static_cast<int16_t>(below(kScreenHeightPx - height + 1))};
    const auto action = static_cast<PlaceAction>(below(5));
    // Has to be worked out before Place, because it starts from the picture as it is now.
    const auto expected = PlacedByReference(Pixels(), buffer, *raster_.mode(), corner, action);
    Place(block, corner, action);
    return Pixels() == expected;
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int16_t selector = below(2) == 0 ? 1 : 7;
    raster_.SetDisplayMode(selector, 0);
    const DisplayMode& mode = *raster_.mode();
    for (int i = 0; i < kScreenWidthPx * kScreenHeightPx; ++i) {
      raster_.Plot(i % kScreenWidthPx, i / kScreenWidthPx,
                   static_cast<uint8_t>(below(mode.highest_colour + 1)));
    }
    // The first 40 trials go through the widths 1 to 40 at heights of 1 to 4 rows; the later ones
    // take any size up to the full screen.
    const int width = trial < 40 ? trial + 1 : 1 + below(kScreenWidthPx);
    const int height = 1 + below(trial < 40 ? 4 : kScreenHeightPx);
    // The header may give up to a pixel's bits less one beyond the width.
    const int row_bits =
        width * mode.bits_per_pixel_per_plane + below(mode.bits_per_pixel_per_plane);
    const int plane_row_bytes = (row_bits + 7) / 8;
    // Up to two bytes more than the block needs are added at the end, which placing has to ignore.
    std::vector<uint8_t> buffer(4 + static_cast<size_t>(plane_row_bytes * mode.planes * height) +
                                static_cast<size_t>(below(3)));
    // Fills the spare bits with junk too; the header is written over the first 4 bytes afterwards.
    for (uint8_t& byte : buffer) byte = static_cast<uint8_t>(below(256));
    buffer[0] = static_cast<uint8_t>(row_bits), buffer[1] = static_cast<uint8_t>(row_bits >> 8);
    buffer[2] = static_cast<uint8_t>(height), buffer[3] = static_cast<uint8_t>(height >> 8);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", mode " << selector << ", " << width
                                    << " x " << height << ", " << row_bits << " bits");

    BlockBuffer block(buffer);
    ASSERT_TRUE(place_and_compare(block));
    ASSERT_TRUE(place_and_compare(block)) << "placed again";
    // The offset starts behind the header, so the block's dimensions stay valid, and xor with a
    // number from 1 to 255 always changes the byte. A placement that reused pixels decoded from
    // the old bytes would then differ from the reference.
    block.Edit()[4 + static_cast<size_t>(below(static_cast<int>(buffer.size()) - 4))] ^=
        static_cast<uint8_t>(1 + below(255));
    ASSERT_TRUE(place_and_compare(block)) << "with a byte changed";
    raster_.SetDisplayMode(selector == 1 ? 7 : 1, 0);
    // The same bits read differently in the other mode. A sixteen-colour row of 40 bits becomes 20
    // four-colour pixels and needs a quarter of the bytes; the other way round the width doubles
    // and the need is fourfold.
    const int other_width = row_bits / raster_.mode()->bits_per_pixel_per_plane;
    const size_t other_size =
        4 + static_cast<size_t>(plane_row_bytes * raster_.mode()->planes * height);
    // The reference reads without checks, so a block with no whole pixel, wider than the screen or
    // too short in the new mode is left out.
    if (other_width > 0 && other_width <= kScreenWidthPx && buffer.size() >= other_size) {
      ASSERT_TRUE(place_and_compare(block)) << "in the other mode";
    }
  }
}

// Every way of combining rows that this processor runs, every action, every x offset on a row and
// widths about each register width: the same pixels as one pixel at a time, and nothing changed
// beside the block. The screen lies on 64-byte boundaries as the raster's does, or one byte off
// them (the vector kernels then do without whole aligned chunks); the block's rows lie packed, or
// with margins of colour 0 as a BlockBuffer decodes them (whole chunks may then reach into them).
TEST(CombineBlockRows, EveryKernelMatchesOnePixelAtATime) {
  std::mt19937 random(20261221);
  constexpr int kRows = 3;
  constexpr size_t kStride = kScreenWidthPx;
  // The screen rows with a guard row above and below them, and a spare byte.
  struct alignas(64) Screen {
    // 320 is 5 * 64, so if the first row lies on a 64-byte boundary, every row does. The 64 bytes
    // at the end leave room for shifting the rows by one byte.
    std::array<uint8_t, (kRows + 2) * kStride + 64> bytes;
  };
  for (const RowKernel kernel : {RowKernel::kPortable, RowKernel::kAvx2, RowKernel::kAvx512}) {
    // A kernel with instructions this processor lacks would stop the test program, so it is
    // skipped.
    if (!RowKernelRuns(kernel)) continue;
    for (const uint8_t highest : {uint8_t{3}, uint8_t{15}}) {
      std::uniform_int_distribution<int> colour(0, highest);
      Screen start{};
      for (uint8_t& pixel : start.bytes) pixel = static_cast<uint8_t>(colour(random));
      for (const bool margins : {false, true}) {
        for (const size_t skew : {size_t{0}, size_t{1}}) {
          // Widths go up one by one to 70, which covers both sides of 16, 32 and 64 pixels, then
          // in steps of 31: 101, 132 and on to 318.
          for (int width = 1; width <= kScreenWidthPx; width += width < 70 ? 1 : 31) {
            const auto row_width = static_cast<size_t>(width);
            // With margins, one margin lies before the first row and one after every row, so each
            // row has colour 0 on both sides. lead is the offset of the first real pixel.
            const size_t block_stride = margins ? row_width + kBlockRowMargin : row_width;
            const size_t lead = margins ? kBlockRowMargin : 0;
            std::vector<uint8_t> block(lead + kRows * block_stride, 0);
            for (size_t r = 0; r < kRows; ++r) {
              for (size_t c = 0; c < row_width; ++c) {
                block[lead + r * block_stride + c] = static_cast<uint8_t>(colour(random));
              }
            }
            // Relies on the actions being numbered from 0 without gaps, with kXor as the last.
            for (int action = 0; action <= static_cast<int>(PlaceAction::kXor); ++action) {
              for (int x = 0; x + width <= kScreenWidthPx; ++x) {
                Screen expected = start;
                // Offset of the block's first pixel from the start of bytes: the skew, one guard
                // row, then x.
                const size_t first = skew + kStride + static_cast<size_t>(x);
                for (size_t r = 0; r < kRows; ++r) {
                  for (size_t c = 0; c < row_width; ++c) {
                    uint8_t& s = expected.bytes[first + r * kStride + c];
                    const uint8_t b = block[lead + r * block_stride + c];
                    // Indexed by the action's number, so the order has to match PlaceAction: or,
                    // and, inverted copy, copy, xor.
                    const std::array<uint8_t, 5> results{
                        static_cast<uint8_t>(s | b), static_cast<uint8_t>(s & b),
                        static_cast<uint8_t>(highest - b), b, static_cast<uint8_t>(s ^ b)};
                    s = results[static_cast<size_t>(action)];
                  }
                }
                Screen placed = start;
                const std::span<uint8_t> screen =
                    std::span(placed.bytes).subspan(skew, (kRows + 2) * kStride);
                // The span already starts at skew, so the skew is taken off the offset again. The
                // block pointer is set to the first real pixel, with any margin lying in front of
                // it.
                CombineBlockRows(kernel, static_cast<PlaceAction>(action), highest,
                                 BlockPixels{block.data() + lead, block_stride}, margins, width,
                                 kRows, screen, first - skew, kStride);
                // Compares the whole array, guard rows and spare bytes included, so a kernel that
                // writes beside, above or below the block fails too.
                ASSERT_EQ(placed.bytes, expected.bytes)
                    << "kernel " << static_cast<int>(kernel) << ", highest " << int{highest}
                    << ", margins " << margins << ", skew " << skew << ", width " << width
                    << ", action " << action << ", x " << x;
              }
            }
          }
        }
      }
    }
  }
}

// --- Console characters ---

TEST_F(RasterTest, ConsoleCharacterDrawsAnOpaqueCell) {
  raster_.SetDisplayMode(7, 0);
  // Paints four character cells in colour 1, so the zero pixels of a glyph must really be drawn to
  // pass.
  Box({0, 0}, {31, 7}, 1);
  for (const int character : {'C', '\r', 'A', 'B'})
    console_.WriteConsoleCharacter(static_cast<uint8_t>(character));
  // Columns count from 1. 'C' is written first and the carriage return goes back to column 1, so
  // 'A' has to cover it completely, and 'B' leaves the cursor in column 3.
  EXPECT_EQ(console_.cursor_column(), 3);
  const auto glyph = machine::FontGlyph('A');
  for (int16_t y = 0; y < 8; ++y) {
    for (int16_t x = 0; x < 8; ++x) {
      // The top bit of a glyph byte is its leftmost pixel. Set bits show the drawing colour, 15
      // after the mode switch, and clear bits show 0.
      EXPECT_EQ(raster_.ReadPixel(x, y), (glyph[static_cast<size_t>(y)] & (0x80 >> x)) ? 15 : 0)
          << x << "," << y;
    }
  }
  EXPECT_EQ(raster_.ReadPixel(24, 0), 1);  // the fourth cell is untouched
}

TEST_F(RasterTest, ConsoleControlCodesAndWrap) {
  raster_.SetDisplayMode(1, 0);
  const auto at = [&] { return std::pair{console_.cursor_row(), console_.cursor_column()}; };
  for (int i = 0; i < 3; ++i) console_.WriteConsoleCharacter('x');
  // Three characters lead to column 4 and the backspace returns to column 3. Next, code 7 leaves
  // the cursor where it is and code 10 goes down a row in the same column.
  console_.WriteConsoleCharacter(8);
  EXPECT_EQ(at(), std::pair(1, 3));
  console_.WriteConsoleCharacter(7);
  console_.WriteConsoleCharacter(10);
  EXPECT_EQ(at(), std::pair(2, 3));
  console_.WriteConsoleCharacter(13);
  // A backspace in column 1 stays there and does not go back to the row above.
  console_.WriteConsoleCharacter(8);
  EXPECT_EQ(at(), std::pair(2, 1));
  // A row has 320 / 8 = 40 cells. The cursor wraps as soon as the fortieth character is written,
  // without waiting for another.
  for (int i = 0; i < 40; ++i) console_.WriteConsoleCharacter('x');
  EXPECT_EQ(at(), std::pair(3, 1));
}

TEST_F(RasterTest, ConsoleScrollsThePictureAtTheLastRow) {
  raster_.SetDisplayMode(1, 0);
  // This dot is on the top line of the second text row and the next one on the bottom line of the
  // screen, so one scroll of 8 lines takes them to y = 0 and y = 191.
  Dot(5, 8, 2);
  Dot(5, 199, 1);
  // Goes from row 1 to row 25, the last one, so nothing has scrolled yet and the dot at y = 8 is
  // still in place.
  for (int i = 0; i < 24; ++i) console_.WriteConsoleCharacter(10);
  EXPECT_EQ(console_.cursor_row(), 25);
  EXPECT_EQ(raster_.ReadPixel(5, 8), 2);
  console_.WriteConsoleCharacter(10);
  EXPECT_EQ(console_.cursor_row(), 25);
  EXPECT_EQ(raster_.ReadPixel(5, 0), 2);
  EXPECT_EQ(raster_.ReadPixel(5, 191), 1);
  // The 8 lines that come free at the bottom are filled with colour 0.
  EXPECT_EQ(raster_.ReadPixel(5, 199), 0);
  // Writing the last cell of the last row wraps and scrolls as well.
  for (int i = 0; i < 40; ++i) console_.WriteConsoleCharacter('x');
  EXPECT_EQ(console_.cursor_row(), 25);
  // The second scroll moves the dot from y = 191 up to 183.
  EXPECT_EQ(raster_.ReadPixel(5, 183), 1);
}

}  // namespace
}  // namespace mirval
