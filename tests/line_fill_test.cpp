/*
 * Checks line drawing and area filling by what they leave on the screen of a headless machine, and
 * the fill's queue by itself. Line tests clear the raster, draw one line and compare the set of
 * pixels that are not colour 0 with the expected set, so drawing order doesn't matter. Fill tests
 * plot a scene, call FillArea with the fixture's queue and read the colours back, against a
 * picture, a pixel count or a plain flood fill. The queue tests number their segments by row to
 * show that none is lost or out of order.
 */
#include "services/strokes/line_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/session.h"
#include "services/raster/raster.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Both differ from 0, so PixelsSet counts border and fill alike; a test that needs only the filled
// pixels must look at the colour as well.
constexpr uint8_t kBorder = 1;
constexpr uint8_t kFill = 2;

class LineFillTest : public ::testing::Test {
 protected:
  LineFillTest() { raster_.SetDisplayMode(1, 0); }

  // The pixels of any colour but 0.
  PixelSet PixelsSet() const {
    PixelSet pixels;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        if (raster_.ColourAt(x, y) != 0) pixels.insert({x, y});
      }
    }
    return pixels;
  }

  // Clears first, so the result holds this line alone. Only screen pixels are read back: a line
  // wholly off the screen gives the empty set.
  PixelSet Line(Point p, Point q) {
    raster_.ClearScreen();
    DrawStrokeLine(raster_, p, q);
    return PixelsSet();
  }

  // A picture with its top-left corner at origin: '#' the border colour, '*' the fill colour,
  // '.' colour 0.
  void Draw(Point origin, const std::vector<std::string>& rows) {
    for (size_t row = 0; row < rows.size(); ++row) {
      for (size_t column = 0; column < rows[row].size(); ++column) {
        const char mark = rows[row][column];
        // Any mark other than '#' and '*' plots colour 0, so a picture also wipes what lay under
        // it.
        const uint8_t colour = mark == '#' ? kBorder : mark == '*' ? kFill : 0;
        raster_.Plot(origin.x + static_cast<int>(column), origin.y + static_cast<int>(row), colour);
      }
    }
  }

  std::vector<std::string> Picture(Point origin, size_t width, size_t height) const {
    std::vector<std::string> rows(height, std::string(width, '?'));
    for (size_t row = 0; row < height; ++row) {
      for (size_t column = 0; column < width; ++column) {
        const uint8_t colour =
            raster_.ColourAt(origin.x + static_cast<int>(column), origin.y + static_cast<int>(row));
        // A third colour would read as '.', the same as colour 0; PixelsSet still counts such a
        // pixel.
        rows[row][column] = colour == kBorder ? '#' : colour == kFill ? '*' : '.';
      }
    }
    return rows;
  }

  // Members are built in this order: pc_ refers into offscreen_, and raster_ is built on pc_, so
  // neither may move above what it uses.
  host::OffscreenPc offscreen_ = test::HeadlessPc();
  machine::Pc& pc_ = offscreen_.pc;
  Raster raster_{pc_};
  FillQueue queue_;
};

// Both ends are included: Row(10, 318, 319) is two pixels. With from_x beyond to_x the set is
// empty.
PixelSet Row(int y, int from_x, int to_x) {
  PixelSet pixels;
  for (int x = from_x; x <= to_x; ++x) pixels.insert({x, y});
  return pixels;
}

TEST_F(LineFillTest, SetsThePixelsOfTheClippedLine) {
  // The line rises 3 in 10. At x = 1 the exact height 0.3 already gives row 1, at x = 4 the height
  // 1.2 stays in row 1, at x = 7 2.1 stays in row 2 and at x = 8 2.4 gives row 3. Rounding to the
  // nearest row would give 0 at x = 1 and 2 at x = 8.
  const PixelSet quarter_pixel_rule{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2},
                                    {6, 2}, {7, 2}, {8, 3}, {9, 3}, {10, 3}};
  const struct {
    Point p, q;
    PixelSet pixels;
  } cases[] = {
      {{0, 0}, {10, 3}, quarter_pixel_rule},
      {{10, 3}, {0, 0}, quarter_pixel_rule},
      {{5, 7}, {5, 7}, {{5, 7}}},
      {{3, 5}, {3, 2}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
      {{0, 3}, {2, 0}, {{0, 3}, {1, 2}, {2, 1}, {2, 0}}},
      {{-10, 50}, {10, 50}, Row(50, 0, 10)},
      {{318, 10}, {330, 10}, Row(10, 318, 319)},
      // The end is clipped before the rule applies: (-1, 0) becomes (0, 0).
      {{-1, 0}, {3, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
      // Clipping rounds halves away from zero: to (0, 1), then to (0, 0).
      {{-2, 0}, {2, 1}, Row(1, 0, 2)},
      {{-2, 1}, {2, 0}, Row(0, 0, 2)},
      // Q is moved first; moving P first would end the line at (1, 0).
      {{-2, 3}, {3, -1}, {{0, 1}, {1, 0}, {2, 0}}},
      // Wholly off the screen.
      {{-10, -5}, {-1, 300}, {}},
      {{-5, -5}, {400, -1}, {}},
      {{-1, -1}, {-1, -1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "(" << c.p.x << ", " << c.p.y << ") to (" << c.q.x << ", " << c.q.y << ")");
    EXPECT_EQ(Line(c.p, c.q), c.pixels);
  }
}

TEST_F(LineFillTest, DrawsInTheDrawingColour) {
  raster_.SetDrawingColour(2);
  DrawStrokeLine(raster_, {4, 4}, {6, 4});
  EXPECT_EQ(raster_.ColourAt(5, 4), 2);
}

TEST_F(LineFillTest, ClipsEndsFarApart) {
  // The ends are 60000 apart on each axis, too far for 16 bits, and the product of two such
  // distances, 3.6 thousand million, is too large for a signed 32-bit integer.
  PixelSet diagonal;
  for (int k = 0; k < kScreenHeightPx; ++k) diagonal.insert({k, k});
  EXPECT_EQ(Line({-30000, -30000}, {30000, 30000}), diagonal);
  EXPECT_EQ(Line({-32768, 100}, {32767, 100}), Row(100, 0, 319));
}

// Any two ends: a line that has an end on the screen sets it, and every pixel it sets lies
// between its ends.
TEST_F(LineFillTest, AnyLineStaysBetweenItsEnds) {
  // A fixed seed, so a failing trial comes back on the next run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anywhere(-32768, 32767);
  // Wide random ends seldom come near the screen, so every odd trial takes them from this range,
  // which reaches past the screen on all sides and gives many lines that cross an edge.
  std::uniform_int_distribution<int> near(-400, 700);
  for (int trial = 0; trial < 3000; ++trial) {
    const auto coordinate = [&] {
      return static_cast<int16_t>(trial % 2 == 0 ? anywhere(random) : near(random));
    };
    // Braces evaluate left to right, which keeps the order of the random numbers fixed: x, then y,
    // and p before q.
    const Point p{coordinate(), coordinate()};
    const Point q{coordinate(), coordinate()};
    const PixelSet pixels = Line(p, q);
    SCOPED_TRACE(::testing::Message()
                 << "(" << p.x << ", " << p.y << ") to (" << q.x << ", " << q.y << ")");
    if (Raster::OnScreen(p.x, p.y)) {
      EXPECT_TRUE(pixels.contains({p.x, p.y}));
    }
    if (Raster::OnScreen(q.x, q.y)) {
      EXPECT_TRUE(pixels.contains({q.x, q.y}));
    }
    for (const auto& [x, y] : pixels) {
      // ASSERT ends the test at the first stray pixel instead of reporting each one of a long
      // line.
      ASSERT_TRUE(x >= std::min(p.x, q.x) && x <= std::max(p.x, q.x));
      ASSERT_TRUE(y >= std::min(p.y, q.y) && y <= std::max(p.y, q.y));
    }
  }
}

TEST_F(LineFillTest, FillsThePictureFromTheStart) {
  const struct {
    const char* what;
    Point origin;
    Point start;
    std::vector<std::string> before, after;
  } cases[] = {
      {"start on the border", {10, 10}, {10, 10}, {"###", "#.#", "###"}, {"###", "#.#", "###"}},
      {"outline touching corner to corner",
       {10, 10},
       {13, 13},
       {"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."},
       {"...#...", "..#*#..", ".#***#.", "#*****#", ".#***#.", "..#*#..", "...#..."}},
      {"winding area",
       {30, 40},
       {34, 43},
       {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#...#...#", "#########"},
       {"#########", "#*******#", "#*#####*#", "#*#***#*#", "#*#*#*#*#", "#***#***#", "#########"}},
      {"a row already in the fill colour stops the spread",
       {50, 50},
       {51, 51},
       {"#####", "#...#", "#***#", "#...#", "#####"},
       {"#####", "#***#", "#***#", "#...#", "#####"}},
      {"a long row already in the fill colour stops the spread",
       {10, 60},
       {11, 61},
       {"######################", "#....................#", "#********************#",
        "#....................#", "######################"},
       {"######################", "#********************#", "#********************#",
        "#....................#", "######################"}},
      {"a long row with one pixel to change spreads on",
       {10, 70},
       {11, 71},
       {"######################", "#....................#", "#*********.**********#",
        "#....................#", "######################"},
       {"######################", "#********************#", "#********************#",
        "#********************#", "######################"}},
      {"sent back across a border column",
       {297, 19},
       {299, 21},
       {"#######################", "##....................#", "##.##################.#",
        "#######################"},
       {"#######################", "##********************#", "##*##################*#",
        "#######################"}},
      {"sent back across the right screen edge: column 319 is left",
       {298, 19},
       {300, 21},
       {"######################", "##....................", "##.##################.",
        "######################"},
       {"######################", "##********************", "##*##################.",
        "######################"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share screen positions, and the count below covers the whole screen, so nothing of the
    // case before may remain.
    raster_.ClearScreen();
    Draw(c.origin, c.before);
    FillArea(raster_, queue_, c.start, kFill, kBorder);
    EXPECT_EQ(Picture(c.origin, c.before[0].size(), c.before.size()), c.after);
    // Border and fill marks both count. The first case has 9 marks, one of them '.', so 8 pixels
    // of the whole screen must be set; a fill that leaked out of the picture would match the
    // picture but not this number.
    size_t marked = 0;
    for (const std::string& row : c.after) {
      marked += row.size() - static_cast<size_t>(std::ranges::count(row, '.'));
    }
    EXPECT_EQ(PixelsSet().size(), marked) << "set outside the picture";
  }
}

TEST_F(LineFillTest, FillsTheEmptyScreen) {
  // With no border at all the fill does reach column 319, unlike the picture above that is sent
  // back at the right edge.
  FillArea(raster_, queue_, {160, 100}, kFill, kBorder);
  EXPECT_EQ(PixelsSet().size(), size_t{kScreenWidthPx * kScreenHeightPx});
}

TEST_F(LineFillTest, StartOffTheScreenFillsNothing) {
  FillArea(raster_, queue_, {-1, 100}, kFill, kBorder);
  FillArea(raster_, queue_, {100, 200}, kFill, kBorder);
  EXPECT_TRUE(PixelsSet().empty());
}

// Open pixels reachable from start through open pixels that share a side.
PixelSet Reachable(const Raster& raster, Point start, uint8_t border) {
  // The start goes in without a look at its colour, so the caller must make sure it is open.
  PixelSet reached{{start.x, start.y}};
  std::deque<std::pair<int, int>> pending{{start.x, start.y}};
  while (!pending.empty()) {
    const auto [x, y] = pending.front();
    pending.pop_front();
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (!Raster::OnScreen(nx, ny) || raster.ColourAt(nx, ny) == border) continue;
      // A pixel is marked as reached when it is queued, not when it is taken out, so it is queued
      // once even if several neighbours lead to it, and the loop ends.
      if (reached.insert({nx, ny}).second) pending.push_back({nx, ny});
    }
  }
  return reached;
}

// Scattered border pixels over the whole screen, a border column keeping the fill from the right
// edge: the fill sets exactly the pixels a flood through shared sides reaches.
TEST_F(LineFillTest, FillsWhatAFloodThroughSharedSidesReaches) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    raster_.ClearScreen();
    std::mt19937 random(seed);
    std::bernoulli_distribution border_pixel(0.3);
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        // The start is at x = 150, so nothing beyond column 300 can be reached, and the special
        // case of the screen's right edge stays out of the comparison.
        if (x == 300 || border_pixel(random)) raster_.Plot(x, y, kBorder);
      }
    }
    const Point start{150, 100};
    // The random border may have covered the start, and a fill that starts on the border changes
    // nothing.
    raster_.Plot(start.x, start.y, 0);
    // Taken before the fill, from the border as drawn: a border pixel that the fill overwrote
    // would show as a difference.
    const PixelSet expected = Reachable(raster_, start, kBorder);
    FillArea(raster_, queue_, start, kFill, kBorder);
    PixelSet filled;
    for (const auto& [x, y] : PixelsSet()) {
      if (raster_.ColourAt(x, y) == kFill) filled.insert({x, y});
    }
    EXPECT_EQ(filled, expected);
  }
}

TEST(FillQueue, TakesSegmentsOutInTheirOrderAcrossTheEndOfItsRing) {
  FillQueue queue(3);
  // The row serves as a serial number, so a segment lost, repeated or out of order fails the
  // comparison.
  const auto segment = [](int16_t row) { return FillSegment{0, row, 1, FillDirection::kUp}; };
  int16_t next_in = 0;
  int16_t next_out = 0;
  // Round 0 puts in 0, 1, 2 and takes out 0, 1; each later round adds two and takes two, leaving
  // one behind. The segments thus move on through the three places and pass the ring's end; 8 is
  // left for the last loop.
  for (int round = 0; round < 4; ++round) {
    while (!queue.full()) queue.Push(segment(next_in++));
    for (int taken = 0; taken < 2; ++taken) EXPECT_EQ(queue.Pop(), segment(next_out++));
  }
  while (!queue.empty()) EXPECT_EQ(queue.Pop(), segment(next_out++));
  EXPECT_EQ(next_out, next_in);
}

// The ring grows while its segments wrap around its end: they keep their order.
TEST(FillQueue, KeepsTheOrderWhenItGrowsAcrossTheEndOfItsRing) {
  FillQueue queue(2000);
  const auto segment = [](int16_t row) { return FillSegment{0, row, 1, FillDirection::kDown}; };
  int16_t next_in = 0;
  int16_t next_out = 0;
  // After each step 50, 250 and then 1100 segments remain. The most held at once is 1150, below
  // the limit of 2000, so Push never meets a full queue.
  for (const auto& [pushes, pops] : {std::pair{200, 150}, {300, 100}, {900, 50}, {0, 0}}) {
    for (int i = 0; i < pushes; ++i) queue.Push(segment(next_in++));
    for (int i = 0; i < pops; ++i) EXPECT_EQ(queue.Pop(), segment(next_out++));
  }
  while (!queue.empty()) EXPECT_EQ(queue.Pop(), segment(next_out++));
  EXPECT_EQ(next_out, next_in);
}

TEST_F(LineFillTest, FullQueueFailsKeepingThePixelsSet) {
  FillQueue one_segment(1);
  try {
    FillArea(raster_, one_segment, {160, 100}, kFill, kBorder);
    // FAIL records the failure and returns from the test, so the pixel check below runs only after
    // a caught Failure.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), error::kOutOfMemory);
  }
  // The start row 100 and row 99 above it are complete when the queue runs out of room; row 101 is
  // still untouched.
  PixelSet rows = Row(99, 0, 319);
  rows.merge(Row(100, 0, 319));
  EXPECT_EQ(PixelsSet(), rows);
}

}  // namespace
}  // namespace mirval
