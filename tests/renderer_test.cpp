// The glyph text renderer: where each glyph goes, what it draws, and what lies behind it.
#include "title/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <compare>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/presenter.h"
#include "host/session.h"
#include "host/settings.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

using namespace std::string_view_literals;

// Mode selectors for SetDisplayMode. The box test shows how they differ: a box colour of -1 comes
// out as 3 in the first, and draw colour 10 is used with the second.
constexpr int16_t kFourColour = 1;
constexpr int16_t kSixteenColour = 7;

// One pixel that is not colour 0.
struct Dot {
  int x;
  int y;
  int colour;
  // Compares member by member: x first, then y, then colour. Expected and actual dots both go
  // through this order, so lists can be written in any sequence.
  friend auto operator<=>(const Dot&, const Dot&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the dots of a failed
// comparison with it.
void PrintTo(const Dot& dot, std::ostream* out) {
  *out << "(" << dot.x << ", " << dot.y << ": " << dot.colour << ")";
}

struct PenAt {
  int x;
  int y;
  friend bool operator==(const PenAt&, const PenAt&) = default;
};

void PrintTo(const PenAt& pen, std::ostream* out) {
  *out << "pen (" << pen.x << ", " << pen.y << ")";
}

// The dots of a horizontal run from x0 to x1, both included, in either direction.
std::vector<Dot> Across(int x0, int x1, int y, int colour) {
  // The end points may come in drawing order: 140 and 134 give the seven dots from 134 to 140.
  std::vector<Dot> dots;
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) dots.push_back({x, y, colour});
  return dots;
}

// Repeats are kept, so an expected list that names a pixel twice cannot equal Dots(), which
// reports a pixel at most once.
std::vector<Dot> Sorted(std::vector<Dot> dots) {
  std::sort(dots.begin(), dots.end());
  return dots;
}

// A test defines glyphs, renders a text, then compares the returned pen and the dots on the
// screen. GoogleTest builds a new fixture for each test, so glyphs, pen and stroke state start
// afresh there, but they carry over between the Render calls of one test.
class RendererTest : public testing::Test {
 protected:
  RendererTest() {
    raster_.SetDisplayMode(kFourColour, 0);
    pen_.screen_width = kScreenWidthPx;
    pen_.draw_colour = 1;
  }

  // Writes all the slots, those not given with an empty view, so defining a glyph again leaves
  // none of its earlier strokes.
  void Define(int glyph, int16_t advance, int16_t height,
              std::array<std::string_view, kStrokeSlots> strokes = {}) {
    const auto index = static_cast<size_t>(glyph);
    glyphs_.advance[index] = advance;
    glyphs_.height[index] = height;
    for (size_t slot = 0; slot < kStrokeSlots; ++slot)
      glyphs_.strokes.Set(index, slot, strokes[slot]);
  }
  // The space's sizes; its strokes stay.
  void Spacing(int16_t line_step, int16_t space_advance) {
    // The sizes are stored twice, as the table's spacing and as the advance and height of glyph
    // 32, and the two must agree.
    glyphs_.line_step = line_step;
    glyphs_.space_advance = space_advance;
    glyphs_.advance[' '] = space_advance;
    glyphs_.height[' '] = line_step;
  }

  // Returns where the pen rests after the text, including any line break made behind the last
  // glyph. Bank and colours are taken from pen_ as the test left them.
  PenAt Render(std::string_view text, int16_t x, int16_t y) {
    pen_.x = x;
    pen_.y = y;
    renderer_.RenderText(text);
    return {pen_.x, pen_.y};
  }

  // Reads the whole screen, so a stray dot fails a comparison just as a missing one does.
  std::vector<Dot> Dots() const {
    std::vector<Dot> dots;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        if (raster_.ColourAt(x, y) != 0) dots.push_back({x, y, raster_.ColourAt(x, y)});
      }
    }
    // The scan runs row by row, while the order of Dot puts x first.
    return Sorted(dots);
  }

  // Members are initialised in the order declared, and the later ones are built from those above
  // them; pc_ refers into offscreen_, so that one has to come first.
  host::OffscreenPc offscreen_ = test::HeadlessPc();
  machine::Pc& pc_ = offscreen_.pc;
  Raster raster_{pc_};
  StrokeInterpreter strokes_{raster_};
  GlyphTable glyphs_;
  TextPen pen_;
  TextRenderer renderer_{raster_, strokes_, glyphs_, pen_};
};

TEST_F(RendererTest, BankChoosesTheGlyphAndTheSpaceStaysGlyph32) {
  // Each glyph draws a shape of its own beside its corner; the stroke strings of a glyph go on
  // from where the one before left the pen.
  Define('A', 10, 5, {"BR1", "R1"});    // (x+1, y), (x+2, y)
  Define('A' + 128, 10, 5, {"BD1R1"});  // (x, y+1), (x+1, y+1)
  Define(' ' + 128, 10, 5, {"R5"});     // must never be drawn
  Spacing(12, 10);
  // Set directly, because Spacing gives the space its sizes but no strokes. In "A A" from x 20 the
  // space stands at 30, so its dot is (30, 32) in every bank.
  glyphs_.strokes.Set(' ', 0, "BD2R0");  // (x, y+2)
  struct Case {
    int16_t bank;
    std::vector<Dot> dots;
  };
  const std::vector<Dot> plain = {{21, 30, 1}, {22, 30, 1}, {30, 32, 1}, {41, 30, 1}, {42, 30, 1}};
  const Case cases[] = {
      {127, plain},
      {128, {{20, 31, 1}, {21, 31, 1}, {30, 32, 1}, {40, 31, 1}, {41, 31, 1}}},
      {129, plain},
      {0, plain},
  };
  // Of the banks tried only 128 is the alternate one, drawing glyph 65 + 128 = 193 for 'A'; 127,
  // 129 and 0 draw the plain glyph.
  for (const Case& test : cases) {
    raster_.ClearScreen();
    pen_.glyph_bank = test.bank;
    EXPECT_EQ(Render("A A", 20, 30), (PenAt{50, 30})) << "bank " << test.bank;
    EXPECT_EQ(Dots(), Sorted(test.dots)) << "bank " << test.bank;
  }
}

// An edge may be reached but not passed: 220 + 100 = 320 stays, 221 + 100 = 321 wraps. From (300,
// 170) the new line would be at 195, and 195 + 20 passes 200, so the glyph goes to (0, 0).
TEST_F(RendererTest, GlyphsWrapAtTheRightAndBottomEdges) {
  Define('W', 100, 20, {"R0"});  // a dot at its corner
  Define('i', 5, 20, {"R0"});
  struct Case {
    const char* name;
    PenAt from;
    // With 0 the check for a space behind the glyph cannot cause a break. With 30, a glyph from
    // 191 ends at 291, and 291 + 30 = 321 breaks the line, although the 'i' itself would still
    // fit. The space's height, 25, counts too: after a break to 175, 175 + 25 = 200 fits, but 185
    // + 25 = 210 does not.
    int16_t space_advance;
    std::string_view text;
    std::vector<PenAt> corners;
    PenAt to;
  };
  const Case cases[] = {
      {"a right edge of 320 fits", {220, 10}, 0, "W", {{220, 10}}, {320, 10}},
      {"past 320 goes one line step lower", {221, 10}, 0, "W", {{0, 35}}, {100, 35}},
      {"the second glyph wraps", {200, 10}, 0, "WW", {{200, 10}, {0, 35}}, {100, 35}},
      {"a bottom edge of 200 fits", {40, 180}, 0, "W", {{40, 180}}, {140, 180}},
      {"past 200 goes to the top left", {40, 181}, 0, "W", {{0, 0}}, {100, 0}},
      {"a new line that is too low goes to the top", {300, 170}, 0, "W", {{0, 0}}, {100, 0}},
      {"a space still fits behind", {190, 10}, 30, "W", {{190, 10}}, {290, 10}},
      {"no space fits behind: the line breaks before the next glyph",
       {191, 10},
       30,
       "Wi",
       {{191, 10}, {0, 35}},
       {5, 35}},
      {"that break reaches y 200 exactly", {191, 150}, 30, "W", {{191, 150}}, {0, 175}},
      {"that break passes y 200 and goes to the top", {191, 160}, 30, "W", {{191, 160}}, {0, 0}},
  };
  for (const Case& test : cases) {
    raster_.ClearScreen();
    Spacing(25, test.space_advance);
    EXPECT_EQ(
        Render(test.text, static_cast<int16_t>(test.from.x), static_cast<int16_t>(test.from.y)),
        test.to)
        << test.name;
    std::vector<Dot> dots;
    for (const PenAt& corner : test.corners) dots.push_back({corner.x, corner.y, 1});
    EXPECT_EQ(Dots(), Sorted(dots)) << test.name;
  }
}

// 321 is wider than the screen even from x 0, and 201 taller even from y 0, so no wrap can find
// room and the renderer has to fail instead.
TEST_F(RendererTest, GlyphThatCanNeverFitIsIllegal) {
  Spacing(25, 0);
  struct Case {
    int16_t advance;
    int16_t height;
    PenAt from;
  };
  const Case cases[] = {
      {321, 10, {0, 0}},
      {321, 10, {100, 50}},
      {10, 201, {0, 0}},
      {10, 201, {100, 50}},
  };
  for (const Case& test : cases) {
    Define('W', test.advance, test.height, {"R0"});
    // Stays value-initialised if Render returns normally, and the check after the catch then
    // reports the case.
    FailureCode code{};
    try {
      Render("W", static_cast<int16_t>(test.from.x), static_cast<int16_t>(test.from.y));
    } catch (const Failure& failure) {
      code = failure.code();
    }
    EXPECT_TRUE(code == error::kIllegalFunctionCall)
        << test.advance << " x " << test.height << " from " << test.from.x << ", " << test.from.y;
  }
}

// Both glyphs stand at y 5: 'A' has the box x 10 to 13, y 5 to 7, and 'e' the box x 14 to 16, y 5
// to 6. The pen ends at 10 + 4 + 3 = 17.
TEST_F(RendererTest, BoxBehindEachGlyphAndTheCornerKeepsItsColour) {
  Define('A', 4, 3, {"BR1", "R1"});  // draws (x+1, y) and (x+2, y), never its corner
  Define('e', 3, 2);                 // no strokes: only its box, if any
  struct Case {
    const char* name;
    int16_t mode;
    int16_t draw_colour;
    int16_t box_colour;
    int under;      // the colour the picture holds beneath the text
    int box_shown;  // -1: no box
  };
  const Case cases[] = {
      {"box 0", kFourColour, 2, 0, 3, 0},
      {"box 3", kFourColour, 2, 3, 0, 3},
      {"box 4 is none", kFourColour, 2, 4, 2, -1},
      {"a negative box colour is below 4: the highest colour", kFourColour, 2, -1, 0, 3},
      {"box 4 is none in 16 colours too", kSixteenColour, 10, 4, 0, -1},
      {"box 12 is none", kSixteenColour, 10, 12, 5, -1},
      {"box 3 in 16 colours", kSixteenColour, 10, 3, 0, 3},
  };
  for (const Case& test : cases) {
    raster_.SetDisplayMode(test.mode, 0);
    raster_.ClearScreen();
    // The coloured ground reaches at least two pixels beyond the boxes on each side, so a box
    // drawn too large shows up.
    for (int y = 3; y <= 9; ++y) {
      for (int x = 8; x <= 19; ++x) raster_.Plot(x, y, static_cast<uint8_t>(test.under));
    }
    pen_.draw_colour = test.draw_colour;
    pen_.box_colour = test.box_colour;
    EXPECT_EQ(Render("Ae", 10, 5), (PenAt{17, 5})) << test.name;

    std::vector<Dot> dots;
    for (int y = 3; y <= 9; ++y) {
      for (int x = 8; x <= 19; ++x) {
        // Only the right and lower limits; the condition below adds x >= 10 and y >= 5.
        const bool in_box = (x <= 13 && y <= 7) || (x <= 16 && y <= 6);
        int colour =
            (test.box_shown >= 0 && x >= 10 && y >= 5 && in_box) ? test.box_shown : test.under;
        // The strokes lie over the box, so they are applied last. The corner (10, 5) is not among
        // them and keeps the colour of the box or the ground.
        if (y == 5 && (x == 11 || x == 12)) colour = test.draw_colour;
        // Dots() leaves out colour 0, so box 0 on ground 3 is expected as a gap in the list.
        if (colour != 0) dots.push_back({x, y, colour});
      }
    }
    EXPECT_EQ(Dots(), Sorted(dots)) << test.name;
  }
}

TEST_F(RendererTest, AlternateBankPastGlyph255IsEmpty) {
  // Codes 128 and 193 in the alternate bank would be glyphs 256 and 321: none of the table's
  // glyphs, and in particular not 0 and 65 by wrapping round.
  Define(0, 7, 5, {"BR2R0"});
  // If code 193 wrapped round to this glyph, the pen would move 9 further and a dot would appear
  // three to the right.
  Define('A', 9, 5, {"BR3R0"});
  Define('A' + 128, 10, 5, {"R0"});
  Spacing(12, 0);
  pen_.glyph_bank = 128;
  // The literal is split because 'A' is a hexadecimal digit and would otherwise become part of the
  // \xC1 escape. The two empty glyphs advance nothing, so the last one is drawn at 20 and ends at
  // 30.
  EXPECT_EQ(Render("\x80\xC1"
                   "A",
                   20, 30),
            (PenAt{30, 30}));
  EXPECT_EQ(Dots(), (std::vector<Dot>{{20, 30, 1}}));
}

// 'S' draws nothing but changes the state: the first 'L' runs from 100 to 103, the second, at 140,
// six pixels left to 134. The advances are not scaled: three glyphs of 20 end at 160. The separate
// text at 200 is still doubled and turned.
TEST_F(RendererTest, ScaleAndRotationCarryOverToLaterGlyphsAndTexts) {
  Define('L', 20, 5, {"R3"});
  Define('S', 20, 5, {"S8A2"});  // twice the length, half a turn
  Spacing(12, 0);
  EXPECT_EQ(Render("LSL", 100, 50), (PenAt{160, 50}));
  Render("L", 200, 100);
  std::vector<Dot> dots = Across(100, 103, 50, 1);
  for (const Dot& dot : Across(140, 134, 50, 1)) dots.push_back(dot);
  for (const Dot& dot : Across(200, 194, 100, 1)) dots.push_back(dot);
  EXPECT_EQ(Dots(), Sorted(dots));
}

}  // namespace
}  // namespace mirval
