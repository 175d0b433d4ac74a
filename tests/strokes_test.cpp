/*
 * Runs short stroke strings on an offscreen machine and compares where the pen ends, its fractions
 * within the pixel, the failure and the pixels drawn. The fixture's raster and interpreter share
 * one machine. RunFrom clears the screen, places the pen and runs a string; Run carries on from
 * whatever state is there, so tests of lasting state call RunFrom first and Run afterwards.
 */
#include "services/strokes/strokes.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "host/session.h"
#include "services/raster/raster.h"
#include "tests/test_support.h"

namespace mirval {

// GoogleTest finds PrintTo by argument-dependent lookup, so these three stand in the namespace of
// their types; inside the unnamed namespace below they would not be found.
void PrintTo(const Point& point, std::ostream* out) {
  *out << "(" << point.x << ", " << point.y << ")";
}
void PrintTo(const Fractions& fractions, std::ostream* out) {
  *out << "fractions " << int{fractions.x} << ", " << int{fractions.y};
}
void PrintTo(const FailureCode& code, std::ostream* out) {
  *out << "failure " << static_cast<int>(code.failure_class) << "/" << code.number;
}

namespace {

using namespace std::string_view_literals;

// A line from here to the right edge sets 220 pixels, columns 100 to 319; one to the left or top
// edge sets 101, 0 to 100.
constexpr Point kStart{100, 100};

// Where a stroke string left the pen, and how it failed.
struct Outcome {
  Point point;
  Fractions fractions;
  std::optional<FailureCode> failure;
};

class StrokesTest : public ::testing::Test {
 protected:
  StrokesTest() { raster_.SetDisplayMode(1, 0); }

  // Turns a thrown Failure into its code and resets nothing, so pen, scale and rotation carry over
  // from the string before.
  std::optional<FailureCode> Run(std::string_view strokes) {
    try {
      strokes_.RunStrokes(strokes);
    } catch (const Failure& failure) {
      return failure.code();
    }
    return std::nullopt;
  }

  // Runs the string on a cleared screen with a fresh stroke state, from `from` at the centre of
  // its pixel.
  Outcome RunFrom(std::string_view strokes, Point from = kStart) {
    // Clearing comes first because it also moves the pen to the centre, (160, 100), and drops
    // scale and rotation; done after MoveLastPoint it would lose `from`.
    raster_.ClearScreen();
    raster_.MoveLastPoint(from, Fractions{});
    // Needs a statement of its own: a braced list is evaluated left to right, so inside the return
    // below the pen would be read before the string had moved it.
    const std::optional<FailureCode> failure = Run(strokes);
    return {raster_.last_point(), raster_.fractions(), failure};
  }

  int PixelsOfColour(uint8_t colour) const {
    int count = 0;
    for (const uint8_t pixel : raster_.screen().pixels) count += pixel == colour ? 1 : 0;
    return count;
  }
  int PixelsSet() const {
    return static_cast<int>(raster_.screen().pixels.size()) - PixelsOfColour(0);
  }

  // Each member is built from the one before it, and members are built in the order of their
  // declaration, so this order must stay.
  host::OffscreenPc offscreen_ = test::HeadlessPc();
  machine::Pc& pc_ = offscreen_.pc;
  Raster raster_{pc_};
  StrokeInterpreter strokes_{raster_};
};

// Pixel counts include the start pixel: U without a number moves 1 and sets 2, while "U;" has a
// number without digits, 0, and sets 1. Two minus signs cancel, and "U1 2" moves 12. R40000 wraps
// to 40000 - 65536 = -25536 and runs off to the left.
TEST_F(StrokesTest, MovesThePen) {
  // The scaled product wraps before it is divided: S255 with 200 gives 51000, which wraps to
  // -14536, and a quarter of that is -3634. An M without a sign names a place, so S8M10,10 still
  // ends at (10, 10).
  const struct {
    std::string_view strokes;
    Point end;
    int pixels_set;
  } cases[] = {
      {"", kStart, 0},
      {"U", {100, 99}, 2},
      {"UR5", {105, 99}, 7},
      {"U R5", {105, 99}, 7},
      {"U;", kStart, 1},
      {"U0", kStart, 1},
      {"U-R5", {105, 100}, 6},
      {"u5r5", {105, 95}, 11},
      {"U1 2", {100, 88}, 13},
      {"U--5", {100, 95}, 6},
      {"U-+-5", {100, 95}, 6},
      {"U-5", {100, 105}, 6},
      {"D3L3", {97, 103}, 7},
      {"E3", {103, 97}, 4},
      {"F3", {103, 103}, 4},
      {"G3", {97, 103}, 4},
      {"H3", {97, 97}, 4},
      {"R1234;U1", {1334, 99}, 220},
      {"R12345", {12445, 100}, 220},
      {"R12345 ", {12445, 100}, 220},
      {"R40000", {100 - 25536, 100}, 101},
      {"M10,-5", {10, -5}, 101},
      {"M+10,-5", {110, 95}, 11},
      {"M -3 , 4", {97, 104}, 5},
      {"M,5", {0, 5}, 101},
      {"BM10,10", {10, 10}, 0},
      {"BC2U5", {100, 95}, 0},
      {"NU10NR10", kStart, 21},
      {"BR32767", {100 + 32767 - 65536, 100}, 0},
      // Scale: times scale / 4, wrapped to 16 bits, truncated toward zero.
      {"S1U3", kStart, 1},
      {"S8U3", {100, 94}, 7},
      {"S3U-5", {100, 103}, 4},
      {"S4M+10,-5", {110, 95}, 11},
      {"S8M10,10", {10, 10}, 91},
      {"S255BR200", {100 - 3634, 100}, 0},
      // Off the screen and back: only the part on the screen is drawn.
      {"BM-110,-50R20", {10, 50}, 11},
      {"BM-110,-50L5", {-15, 50}, 0},
      // A code of 96 or more is folded, then compared on its low seven bits: 245 acts as "U".
      {"\xF5\x35", {100, 95}, 6},
      // Only a letter's own code, or its lower case, leaves a move's number out: 245 after a
      // move is a number without digits, 0, and then the next command.
      {"U\xF5", {100, 99}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    const Outcome outcome = RunFrom(c.strokes);
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(outcome.point, c.end);
    EXPECT_EQ(PixelsSet(), c.pixels_set);
  }
}

TEST_F(StrokesTest, FaultyStringsFailAndKeepWhatCameBefore) {
  const auto illegal = error::kIllegalFunctionCall;
  const auto mismatch = error::kTypeMismatch;
  // The sv suffix keeps the zero bytes of a variable reference; a plain literal would become a
  // view that ends at the first zero, and a shorter string would be tested.
  const struct {
    std::string_view strokes;
    FailureCode failure;
    Point end;
  } cases[] = {
      {"\t", illegal, kStart},
      {"U\t", illegal, kStart},
      {"5", illegal, kStart},
      {";", illegal, kStart},
      {",", illegal, kStart},
      {"R5Q", illegal, {105, 100}},
      {"R5U5;Z", illegal, {105, 95}},
      {"R12345;", illegal, kStart},
      {"R123456", illegal, kStart},
      {"M32767,0", illegal, kStart},
      {"U-", illegal, kStart},
      {"U+ ", illegal, kStart},
      {"C", illegal, kStart},
      {"CU", illegal, kStart},
      {"A", illegal, kStart},
      {"A4", illegal, kStart},
      {"A-1", illegal, kStart},
      {"S", illegal, kStart},
      {"S0", illegal, kStart},
      {"S256", illegal, kStart},
      {"S-1", illegal, kStart},
      {"T", illegal, kStart},
      {"TB", illegal, kStart},
      {"TA", illegal, kStart},
      {"TA361", illegal, kStart},
      {"TA-361", illegal, kStart},
      {"M", illegal, kStart},
      {"M10", illegal, kStart},
      {"M10;5", illegal, kStart},
      {"M10,", illegal, kStart},
      {"M+", illegal, kStart},
      {"P", illegal, kStart},
      {"P1", illegal, kStart},
      {"P1,", illegal, kStart},
      // Variable references: three bytes, a kind below 9, a string after "X" and a number after
      // "="; none names a variable.
      {"X", illegal, kStart},
      {"X\x03\x00"sv, illegal, kStart},
      {"X\x09\x00\x00"sv, illegal, kStart},
      {"X\x02\x00\x00"sv, mismatch, kStart},
      {"X\x08\x00\x00"sv, mismatch, kStart},
      {"X\x00\x00\x00"sv, mismatch, kStart},
      {"X\x03\x00\x00"sv, illegal, kStart},
      {"X \x03\x00"sv, illegal, kStart},
      {"U=\x03\x10\x00"sv, mismatch, kStart},
      {"U=\x02\x10\x00"sv, illegal, kStart},
      {"U=\x04\x10\x00"sv, illegal, kStart},
      {"U=\xFF\x10\x00"sv, illegal, kStart},
      {"U=\x02\x10"sv, illegal, kStart},
      {"U-=\x03\x10\x00"sv, mismatch, kStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    const Outcome outcome = RunFrom(c.strokes);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.point, c.end);
  }
}

// A font author is pointed at the command that failed: its offset in the string, blanks before
// it passed over, its numbers and the rest of the string after it.
TEST_F(StrokesTest, AFailureSaysWhereItsCommandBegins) {
  // B counts as a command of its own, so in BM10;5 the failing M is at 1. In R12345; the number is
  // at fault, yet the offset is that of R, 0.
  const struct {
    std::string_view strokes;
    size_t offset;
  } cases[] = {
      {"R5Q", 2}, {"R5U5;Z", 5}, {"  S0", 2}, {"BM10;5", 1}, {"R5 TA400", 3}, {"R12345;", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    EXPECT_EQ(RunFrom(c.strokes).failure, error::kIllegalFunctionCall);
    EXPECT_EQ(strokes_.last_command_offset(), c.offset);
  }
}

// After the three failures U3 still moves 3 * 8 / 4 = 6 pixels in colour 2, so S0 and C changed
// nothing; the empty rotation shows the same for A4.
TEST_F(StrokesTest, FailingCommandLeavesTheState) {
  RunFrom("S8C2");
  EXPECT_EQ(Run("S0"), error::kIllegalFunctionCall);
  EXPECT_EQ(Run("C"), error::kIllegalFunctionCall);
  EXPECT_EQ(Run("A4"), error::kIllegalFunctionCall);
  EXPECT_EQ(Run("U3"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{100, 94}));
  EXPECT_EQ(raster_.ColourAt(100, 95), 2);
  EXPECT_FALSE(strokes_.state().rotation.has_value());
}

// A raster on which SetDisplayMode was not called refuses even the empty string, so the failure
// does not depend on any command.
TEST_F(StrokesTest, TextModeFails) {
  Raster text_mode_raster(pc_);
  StrokeInterpreter strokes(text_mode_raster);
  try {
    strokes.RunStrokes("");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), error::kIllegalFunctionCall);
  }
}

// Fractions count 256ths of a pixel from 128, the centre. A1R10 goes from 100 * 256 + 128 = 25728
// to 92 * 256 + 36 = 23588, up 2140 parts or about 8.4 rows. A second R10 goes up 2140 more, to
// row 83 and 200: the remainder is carried between moves.
TEST_F(StrokesTest, TurnsRelativeMoves) {
  const struct {
    std::string_view strokes;
    Point end;
    Fractions fractions;
  } cases[] = {
      {"A1R10", {100, 92}, {128, 36}},
      {"A1R10R10", {100, 83}, {128, 200}},
      {"A1U10", {88, 100}, {138, 128}},
      {"A2R10", {90, 100}, {128, 128}},
      {"A3U10", {112, 100}, {118, 128}},
      {"A0R10", {110, 100}, {128, 128}},
      {"TA0R10", {110, 100}, {128, 128}},
      {"TA360R10", {110, 100}, {128, 128}},
      // An absolute move sets both fractions back to 128.
      {"A1R10M50,50", {50, 50}, {128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    const Outcome outcome = RunFrom(c.strokes);
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(outcome.point, c.end);
    EXPECT_EQ(outcome.fractions, c.fractions);
  }
}

TEST_F(StrokesTest, AnglesWrittenAlikeTurnAlike) {
  const struct {
    std::string_view strokes, same_as;
  } cases[] = {
      {"TA-90R37U11", "TA270R37U11"}, {"T A 30R37U11", "TA30R37U11"}, {"ta30r37u11", "TA30R37U11"},
      {"A257R37U11", "A1R37U11"},     {"TA90R37U11", "A1R37U11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    const Outcome outcome = RunFrom(c.strokes);
    // A copy, because the second RunFrom clears the screen these pixels came from.
    const auto pixels = raster_.screen().pixels;
    const Outcome expected = RunFrom(c.same_as);
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(outcome.point, expected.point);
    EXPECT_EQ(outcome.fractions, expected.fractions);
    EXPECT_TRUE(pixels == raster_.screen().pixels);
  }
}

// With scale 8 and a quarter turn, U1 becomes 2 units to the left, about 2.4 columns, so the pen
// goes from 100 to 98.
TEST_F(StrokesTest, ScaleAndRotationLastUntilAReset) {
  RunFrom("S8A1");
  EXPECT_EQ(Run("U1"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{98, 100}));

  // Entering the mode already in force resets nothing.
  raster_.SetDisplayMode(1, 0);
  // The pen is put back by hand because RunFrom would clear the screen, and with it the scale and
  // rotation under test.
  raster_.MoveLastPoint(kStart, Fractions{});
  EXPECT_EQ(Run("U1"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{98, 100}));

  raster_.ClearScreen();
  EXPECT_EQ(Run("U1"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{160, 99}));

  EXPECT_EQ(Run("S8A1"), std::nullopt);
  raster_.SetDisplayMode(7, 0);
  EXPECT_EQ(Run("U1"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{160, 99}));
}

TEST_F(StrokesTest, PrefixesEndWithTheString) {
  RunFrom("B");
  EXPECT_EQ(Run("U5"), std::nullopt);
  EXPECT_EQ(PixelsSet(), 6);

  RunFrom("N");
  EXPECT_EQ(Run("U5"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{100, 95}));
}

// The low byte of the number is taken, then capped at the mode's highest colour: 256 gives 0 and
// -255 gives 1, while 10 gives 3 in mode 1 and 20 gives 15 in mode 7.
TEST_F(StrokesTest, ColourFollowsTheColourRule) {
  const struct {
    int16_t mode;
    std::string_view strokes;
    uint8_t colour;
  } cases[] = {
      {1, "C10", 3},  {1, "C256", 0}, {1, "C-255", 1},  {1, "C2", 2},
      {7, "C10", 10}, {7, "C20", 15}, {7, "P20,0", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strokes);
    raster_.SetDisplayMode(c.mode, 0);
    EXPECT_EQ(RunFrom(c.strokes).failure, std::nullopt);
    EXPECT_EQ(raster_.drawing_colour(), c.colour);
  }
}

// The box from 10 to 20 has 4 * 10 = 40 border pixels and 9 * 9 = 81 inside it.
TEST_F(StrokesTest, FillsAroundTheCurrentPoint) {
  EXPECT_EQ(RunFrom("C1BM10,10R10D10L10U10BM15,15P2,1").failure, std::nullopt);
  EXPECT_EQ(PixelsOfColour(1), 40);
  EXPECT_EQ(PixelsOfColour(2), 81);
  EXPECT_EQ(raster_.last_point(), (Point{15, 15}));
}

// Uses Run throughout, since RunFrom would clear the plotted pixel. R5 then draws 6 pixels in the
// new colour, the plotted one included.
TEST_F(StrokesTest, FillOnTheBorderColourOnlyChangesTheColour) {
  raster_.MoveLastPoint(kStart, Fractions{});
  raster_.Plot(kStart.x, kStart.y, 3);
  EXPECT_EQ(Run("P2,3"), std::nullopt);
  EXPECT_EQ(PixelsSet(), 1);
  EXPECT_EQ(Run("R5"), std::nullopt);
  EXPECT_EQ(PixelsOfColour(2), 6);
}

TEST_F(StrokesTest, FillOffTheScreenFillsNothing) {
  EXPECT_EQ(RunFrom("BM-105,-105P2,1").failure, std::nullopt);
  EXPECT_EQ(PixelsSet(), 0);
  EXPECT_EQ(raster_.drawing_colour(), 2);
}

TEST_F(StrokesTest, FullFillQueueFailsKeepingPixelsAndColour) {
  // With one queue entry the fill covers two full rows before it runs out of room; those rows and
  // the colour set by P stay.
  StrokeInterpreter strokes(raster_, 1);
  raster_.ClearScreen();
  try {
    strokes.RunStrokes("P2,3");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), error::kOutOfMemory);
  }
  EXPECT_EQ(PixelsOfColour(2), 2 * kScreenWidthPx);
  EXPECT_EQ(raster_.drawing_colour(), 2);
}

// The raster's point-taking operations place the pen at the pixel's centre.
TEST_F(StrokesTest, RasterOperationsPlaceThePen) {
  RunFrom("A1R10");
  EXPECT_EQ(raster_.fractions(), (Fractions{128, 36}));
  raster_.SetFirstPoint(50, 60);
  raster_.SetPixel(2);
  // From row 60 at 128, going up 2140 parts ends at row 52 and 36. Had the old fraction of 36 been
  // kept, the pen would end at row 51 and 200.
  EXPECT_EQ(Run("R10"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{50, 52}));
  EXPECT_EQ(raster_.fractions(), (Fractions{128, 36}));
  EXPECT_EQ(raster_.ColourAt(50, 55), 2);

  RunFrom("A1R10C1");
  BlockBuffer block(64);
  raster_.SetFirstPoint(10, 10);
  raster_.SetSecondPoint(12, 11);
  raster_.CaptureBlock(block, 64);
  EXPECT_EQ(Run("TA0R5"), std::nullopt);
  EXPECT_EQ(raster_.last_point(), (Point{17, 11}));
  EXPECT_EQ(raster_.fractions(), (Fractions{128, 128}));
  EXPECT_EQ(raster_.ColourAt(15, 11), 1);
}

// Any bytes either run or fail with a numbered error.
TEST_F(StrokesTest, AnyStringRunsOrFails) {
  constexpr std::string_view kAlphabet = "UDLRMEFGHATBNXCSPudr0123456789+-;,= \t\x03";
  std::mt19937 random(11);
  std::uniform_int_distribution<size_t> letter(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string strokes;
    for (int i = length(random); i > 0; --i) {
      strokes += trial % 4 == 0 ? static_cast<char>(byte(random)) : kAlphabet[letter(random)];
    }
    SCOPED_TRACE(strokes);
    const std::optional<FailureCode> failure = RunFrom(strokes).failure;
    if (failure) {
      EXPECT_TRUE(*failure == error::kIllegalFunctionCall || *failure == error::kTypeMismatch);
    }
  }
  // Grows to 32766 bytes, and the U below makes it 32767. The 16383 moves of 9 pixels also take
  // the coordinates well past 16 bits.
  std::string longest;
  while (longest.size() + 2 <= 32767) longest += "E9";
  EXPECT_EQ(RunFrom(longest + "U").failure, std::nullopt);
}

}  // namespace
}  // namespace mirval
