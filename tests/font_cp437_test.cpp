/*
 * Checks the code page 437 conversions to and from Unicode and UTF-8, and the shapes of the 8x8
 * font. A glyph is eight bytes, top row first, with bit 7 as the leftmost pixel. The font tests
 * judge glyphs by the amount of ink, by comparison with each other and by exact rows where
 * characters have to join up, so most letter shapes can be redrawn without changing a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>

#include "machine/cp437.h"
#include "machine/font8x8.h"

namespace machine {
namespace {

// Counts the set pixels of a glyph: 0 for a blank, 64 for the full block. The row parameter must
// stay unsigned, as std::popcount accepts only unsigned types.
int Ink(uint8_t code) {
  const auto glyph = FontGlyph(code);
  return std::accumulate(glyph.begin(), glyph.end(), 0,
                         [](int sum, uint8_t row) { return sum + std::popcount(row); });
}

bool SameGlyph(uint8_t a, uint8_t b) {
  const auto first = FontGlyph(a);
  const auto second = FontGlyph(b);
  return std::equal(first.begin(), first.end(), second.begin());
}

TEST(Cp437, MapsToUnicode) {
  struct Case {
    uint8_t code;
    char32_t expected;
  };
  // Code 0 becomes a plain space, and code 255 the no-break space U+00A0, written as a number
  // because it can't be told from a space in the source.
  constexpr Case kCases[] = {
      {0, U' '},   {1, U'☺'},   {3, U'♥'},   {31, U'▼'},  {127, U'⌂'}, {128, U'Ç'}, {176, U'░'},
      {177, U'▒'}, {178, U'▓'}, {179, U'│'}, {196, U'─'}, {201, U'╔'}, {205, U'═'}, {218, U'┌'},
      {219, U'█'}, {220, U'▄'}, {223, U'▀'}, {225, U'ß'}, {254, U'■'}, {255, 0xA0},
  };
  for (const Case& c : kCases) EXPECT_EQ(Cp437ToUnicode(c.code), c.expected) << int{c.code};
  for (int code = 32; code <= 126; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(code)), static_cast<char32_t>(code));
  }
}

// Code 0 is left out because it shares the space with code 32. For a repeated character insert()
// returns false in second, which names the later of the two codes.
TEST(Cp437, CodesOtherThanZeroMapToDistinctCharacters) {
  std::set<char32_t> seen;
  for (int code = 1; code <= 255; ++code) {
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<uint8_t>(code))).second) << code;
  }
}

TEST(Cp437, EncodesUtf8) {
  struct Case {
    uint8_t code;
    std::string expected;
  };
  const Case kCases[] = {
      {'A', "A"},          {0, " "}, {128, "\xC3\x87"}, {255, "\xC2\xA0"}, {219, "\xE2\x96\x88"},
      {1, "\xE2\x98\xBA"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Cp437ToUtf8(c.code), c.expected) << int{c.code};
  for (int code = 0; code <= 255; ++code) {
    const char32_t point = Cp437ToUnicode(static_cast<uint8_t>(code));
    // UTF-8 takes one byte below 0x80, two below 0x800 and three up to 0xFFFF. Code 128 is U+00C7
    // and needs two; code 219 is U+2588 and needs three.
    const size_t length = point < 0x80 ? 1 : point < 0x800 ? 2 : 3;
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(code)).size(), length) << code;
  }
}

TEST(Cp437, DecodesUtf8AndFindsTheCodeOfACharacter) {
  struct Case {
    std::string bytes;
    // Holds the number of bytes used up, the character or nothing if they are malformed, and
    // whether the input ended inside a sequence.
    Utf8Character expected;
  };
  // Both overlong cases would spell 'A' (0x41) if decoded. 0xC1 can't begin any valid sequence, so
  // only that byte is consumed, while the form led by 0xE0 is consumed as a whole.
  const Case kCases[] = {
      {"A", {1, U'A'}},
      {"\xC3\x87x", {2, U'\u00C7'}},
      {"\xF0\x9F\x98\x80", {4, U'\U0001F600'}},
      {"\xE2\x96", {2, std::nullopt, true}},  // cut short
      {"\xE2x", {1, std::nullopt}},           // the x starts what follows
      {"\x80", {1, std::nullopt}},            // a continuation byte alone
      {"\xC1\x81", {1, std::nullopt}},        // an overlong lead
      {"\xE0\x81\x81", {3, std::nullopt}},    // an overlong form
  };
  for (const Case& c : kCases) {
    const Utf8Character decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded.length, c.expected.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.character, c.expected.character) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.cut, c.expected.cut) << testing::PrintToString(c.bytes);
  }
  // Every code above ASCII is found again from its character; the symbols below are not.
  for (int code = 128; code <= 255; ++code) {
    EXPECT_EQ(Cp437CodeOf(Cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(Cp437CodeOf(U'a'), 'a');
  // Code 1 has a character, but the search does not lead back to it; U+20AC is not in the code
  // page at all.
  EXPECT_EQ(Cp437CodeOf(Cp437ToUnicode(1)), std::nullopt);
  EXPECT_EQ(Cp437CodeOf(U'\u20AC'), std::nullopt);
}

TEST(Font, PrintableAsciiIsDrawnAndKeepsOffTheRightEdge) {
  for (int code = 33; code <= 126; ++code) {
    const auto c = static_cast<uint8_t>(code);
    EXPECT_GT(Ink(c), 0) << code;
    // Each glyph is compared with the one before it, starting with '!' against the space.
    EXPECT_FALSE(SameGlyph(c, static_cast<uint8_t>(code - 1))) << code;
    if (code == '_') continue;  // the underline runs the full width so it joins up
    // Bit 0 is the rightmost pixel; keeping it clear leaves a gap between neighbouring letters.
    for (uint8_t row : FontGlyph(c)) EXPECT_EQ(row & 1, 0) << code;
  }
}

TEST(Font, BlanksBlocksAndShades) {
  for (uint8_t code : {uint8_t{0}, uint8_t{' '}, uint8_t{255}})
    EXPECT_EQ(Ink(code), 0) << int{code};
  struct Block {
    uint8_t code;
    std::array<uint8_t, 8> rows;
  };
  // The half blocks split the cell exactly at 4 pixels, so 220 and 223, or 221 and 222, together
  // cover it without overlap.
  constexpr Block kBlocks[] = {
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {220, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
  };
  for (const Block& block : kBlocks) {
    const auto glyph = FontGlyph(block.code);
    EXPECT_TRUE(std::equal(glyph.begin(), glyph.end(), block.rows.begin())) << int{block.code};
  }
  // The shades must grow strictly denser up to the full block; their dot patterns are free to
  // change.
  EXPECT_LT(Ink(176), Ink(177));
  EXPECT_LT(Ink(177), Ink(178));
  EXPECT_LT(Ink(178), Ink(219));
  EXPECT_GT(Ink(254), 0);
}

TEST(Font, UndrawnCodesShowAVisibleMark) {
  // Only some ink is required, so giving one of these codes a different visible glyph keeps the
  // test passing.
  for (uint8_t code : {uint8_t{1}, uint8_t{31}, uint8_t{127}, uint8_t{128}, uint8_t{253}}) {
    EXPECT_GT(Ink(code), 0) << int{code};
  }
}

// Each line character must meet its neighbours at the cell edges: a single line crosses an edge
// at the middle pixel, a double line at the two pixels either side of it.
TEST(Font, LineCharactersJoinAtTheCellEdges) {
  // The values are edge patterns: 0x10 is the fourth pixel from the left or top, and 0x28 the
  // third and fifth, one on either side of it.
  enum Weight : uint8_t { kNone = 0, kSingle = 0x10, kDouble = 0x28 };
  struct Line {
    uint8_t code;
    Weight up, down, left, right;
  };
  constexpr Weight N = kNone, S = kSingle, D = kDouble;
  // Covers codes 179 to 218 without a gap. Code 201, for example, is a corner with double lines
  // leaving downwards and to the right.
  constexpr Line kLines[] = {
      {179, S, S, N, N}, {180, S, S, S, N}, {181, S, S, D, N}, {182, D, D, S, N}, {183, N, D, S, N},
      {184, N, S, D, N}, {185, D, D, D, N}, {186, D, D, N, N}, {187, N, D, D, N}, {188, D, N, D, N},
      {189, D, N, S, N}, {190, S, N, D, N}, {191, N, S, S, N}, {192, S, N, N, S}, {193, S, N, S, S},
      {194, N, S, S, S}, {195, S, S, N, S}, {196, N, N, S, S}, {197, S, S, S, S}, {198, S, S, N, D},
      {199, D, D, N, S}, {200, D, N, N, D}, {201, N, D, N, D}, {202, D, N, D, D}, {203, N, D, D, D},
      {204, D, D, N, D}, {205, N, N, D, D}, {206, D, D, D, D}, {207, S, N, D, D}, {208, D, N, S, S},
      {209, N, S, D, D}, {210, N, D, S, S}, {211, D, N, N, S}, {212, S, N, N, D}, {213, N, S, N, D},
      {214, N, D, N, S}, {215, D, D, S, S}, {216, S, S, D, D}, {217, S, N, S, N}, {218, N, S, N, S},
  };
  for (const Line& line : kLines) {
    const auto glyph = FontGlyph(line.code);
    // Collecting the side columns this way lets them use the same weights as the rows: a single
    // line in row 3 gives 0x80 >> 3 = 0x10, and a double one in rows 2 and 4 gives 0x20 | 0x08 =
    // 0x28.
    uint8_t left = 0, right = 0;  // bit 7 - row, like a row byte turned on its side
    for (int row = 0; row < 8; ++row) {
      if (glyph[static_cast<size_t>(row)] & 0x80) left |= static_cast<uint8_t>(0x80 >> row);
      if (glyph[static_cast<size_t>(row)] & 0x01) right |= static_cast<uint8_t>(0x80 >> row);
    }
    // Compares the whole edge, so a stray pixel fails as well as a missing one.
    EXPECT_EQ(glyph[0], line.up) << int{line.code};
    EXPECT_EQ(glyph[7], line.down) << int{line.code};
    EXPECT_EQ(left, line.left) << int{line.code};
    EXPECT_EQ(right, line.right) << int{line.code};
  }
}

}  // namespace
}  // namespace machine
