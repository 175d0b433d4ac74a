/*
 * Holds the 8 x 8 font as pictures made of characters and turns them into bytes while the program
 * is compiled, so that running code only looks glyphs up. The pictures are grouped in sheets of
 * neighbouring codes. BuildFont first gives the codes an outline as a stand-by, then cuts each
 * sheet into glyphs and sends every eight-character piece through RowBits. Its checks stop the
 * build when a sheet has a wrong width, a misplaced separator or a code used before. FontGlyph
 * hands out views of the finished table, which is constant and needs no set-up call.
 */
#include "machine/font8x8.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace machine {
namespace {

using Glyph = std::array<uint8_t, kGlyphSizePx>;

// A run of glyphs for consecutive codes, drawn side by side: each of the eight rows holds one
// 8-pixel picture row per glyph, separated by a space. 'X' is ink, '.' is paper.
struct Sheet {
  // The code of the leftmost glyph; the others count up from it. In the sheet that starts at 64, A
  // is the second glyph, index 1, and so gets code 65.
  int first;
  // Top row first. A row left out of the braces becomes an empty view, which BuildFont refuses
  // because its length differs from that of the first row.
  std::array<std::string_view, kGlyphSizePx> rows;
};

// The distance from one glyph's first column to the next one's: eight pixels and the space, 9
// characters. The glyph at index 2 therefore starts at character 18 of its row.
constexpr int kSheetPitch = kGlyphSizePx + 1;

// Throwing makes a malformed picture a compile error, since the font is built at compile time.
constexpr uint8_t RowBits(std::string_view picture) {
  // The picture should be exactly eight characters long. A shorter one would end up in the low
  // bits, moved to the right on screen, and a longer one would lose its first pixels off the top
  // of the byte.
  uint8_t bits = 0;
  for (char pixel : picture) {
    // A space is refused as well. This catches a glyph drawn one pixel too narrow even when a
    // wider neighbour makes up the row's length, since the eight characters cut out for it then
    // take in the separator.
    if (pixel != '.' && pixel != 'X') throw "glyph pictures use only '.' and 'X'";
    // The first character is pushed up to bit 7, so the leftmost pixel is the highest bit. For
    // ".XXXXX.." the value grows 0, 1, 3, 7, 15, 31, 62, 124, which is 0x7C. The shift is done in
    // int, hence the cast back to a byte.
    bits = static_cast<uint8_t>((bits << 1) | (pixel == 'X' ? 1 : 0));
  }
  return bits;
}

// Codes without a drawn glyph show this outline, so an unexpected character is visible on screen
// rather than silently blank.
constexpr Glyph kMissing = {
    RowBits("XXXXXXX."), RowBits("X.....X."), RowBits("X.....X."), RowBits("X.....X."),
    RowBits("X.....X."), RowBits("X.....X."), RowBits("XXXXXXX."), RowBits("........"),
};

// Letters sit in columns 1..5 with the cap height on rows 0..6, so column 7 and row 7 stay
// paper and neighbouring cells never touch; descenders use row 7. Line and block characters run
// to the cell edges so they join up: single lines on column/row 3, double lines on 2 and 4.
// clang-format off
constexpr Sheet kSheets[] = {
    // space    !        "        #        $        %        &        '
    {32, {
        "........ ...X.... ..X.X... ..X.X... ...X.... .XX..... ..XX.... ...X....",
        "........ ...X.... ..X.X... ..X.X... ..XXXX.. .XX..X.. .X..X... ...X....",
        "........ ...X.... ..X.X... .XXXXX.. .X.X.... ....X... .X.X.... ..X.....",
        "........ ...X.... ........ ..X.X... ..XXX... ...X.... ..X..... ........",
        "........ ...X.... ........ .XXXXX.. ...X.X.. ..X..... .X.X.X.. ........",
        "........ ........ ........ ..X.X... .XXXX... .X..XX.. .X..X... ........",
        "........ ...X.... ........ ..X.X... ...X.... ....XX.. ..XX.X.. ........",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // (        )        *        +        ,        -        .        /
    {40, {
        "....X... ..X..... ........ ........ ........ ........ ........ .....X..",
        "...X.... ...X.... ...X.... ...X.... ........ ........ ........ .....X..",
        "..X..... ....X... .X.X.X.. ...X.... ........ ........ ........ ....X...",
        "..X..... ....X... ..XXX... .XXXXX.. ........ .XXXXX.. ........ ...X....",
        "..X..... ....X... .X.X.X.. ...X.... ........ ........ ........ ..X.....",
        "...X.... ...X.... ...X.... ...X.... ...X.... ........ ........ .X......",
        "....X... ..X..... ........ ........ ...X.... ........ ...X.... .X......",
        "........ ........ ........ ........ ..X..... ........ ........ ........",
    }},
    // 0        1        2        3        4        5        6        7
    {48, {
        "..XXX... ...X.... ..XXX... ..XXX... ....X... .XXXXX.. ...XX... .XXXXX..",
        ".X...X.. ..XX.... .X...X.. .X...X.. ...XX... .X...... ..X..... .....X..",
        ".X..XX.. .X.X.... .....X.. .....X.. ..X.X... .XXXX... .X...... ....X...",
        ".X.X.X.. ...X.... ....X... ...XX... .X..X... .....X.. .XXXX... ...X....",
        ".XX..X.. ...X.... ...X.... .....X.. .XXXXX.. .....X.. .X...X.. ...X....",
        ".X...X.. ...X.... ..X..... .X...X.. ....X... .X...X.. .X...X.. ...X....",
        "..XXX... .XXXXX.. .XXXXX.. ..XXX... ....X... ..XXX... ..XXX... ...X....",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // 8        9        :        ;        <        =        >        ?
    {56, {
        "..XXX... ..XXX... ........ ........ ....X... ........ ..X..... ..XXX...",
        ".X...X.. .X...X.. ........ ........ ...X.... ........ ...X.... .X...X..",
        ".X...X.. .X...X.. ...X.... ...X.... ..X..... .XXXXX.. ....X... .....X..",
        "..XXX... ..XXXX.. ........ ........ .X...... ........ .....X.. ....X...",
        ".X...X.. .....X.. ........ ........ ..X..... .XXXXX.. ....X... ...X....",
        ".X...X.. ....X... ........ ...X.... ...X.... ........ ...X.... ........",
        "..XXX... ..XX.... ...X.... ...X.... ....X... ........ ..X..... ...X....",
        "........ ........ ........ ..X..... ........ ........ ........ ........",
    }},
    // @        A        B        C        D        E        F        G
    {64, {
        "..XXX... ..XXX... .XXXX... ..XXX... .XXX.... .XXXXX.. .XXXXX.. ..XXX...",
        ".X...X.. .X...X.. .X...X.. .X...X.. .X..X... .X...... .X...... .X...X..",
        ".X.XXX.. .X...X.. .X...X.. .X...... .X...X.. .X...... .X...... .X......",
        ".X.X.X.. .XXXXX.. .XXXX... .X...... .X...X.. .XXXX... .XXXX... .X.XXX..",
        ".X.XXX.. .X...X.. .X...X.. .X...... .X...X.. .X...... .X...... .X...X..",
        ".X...... .X...X.. .X...X.. .X...X.. .X..X... .X...... .X...... .X...X..",
        "..XXXX.. .X...X.. .XXXX... ..XXX... .XXX.... .XXXXX.. .X...... ..XXXX..",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // H        I        J        K        L        M        N        O
    {72, {
        ".X...X.. ..XXX... ...XXX.. .X...X.. .X...... .X...X.. .X...X.. ..XXX...",
        ".X...X.. ...X.... ....X... .X..X... .X...... .XX.XX.. .X...X.. .X...X..",
        ".X...X.. ...X.... ....X... .X.X.... .X...... .X.X.X.. .XX..X.. .X...X..",
        ".XXXXX.. ...X.... ....X... .XX..... .X...... .X.X.X.. .X.X.X.. .X...X..",
        ".X...X.. ...X.... ....X... .X.X.... .X...... .X...X.. .X..XX.. .X...X..",
        ".X...X.. ...X.... .X..X... .X..X... .X...... .X...X.. .X...X.. .X...X..",
        ".X...X.. ..XXX... ..XX.... .X...X.. .XXXXX.. .X...X.. .X...X.. ..XXX...",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // P        Q        R        S        T        U        V        W
    {80, {
        ".XXXX... ..XXX... .XXXX... ..XXX... .XXXXX.. .X...X.. .X...X.. .X...X..",
        ".X...X.. .X...X.. .X...X.. .X...X.. ...X.... .X...X.. .X...X.. .X...X..",
        ".X...X.. .X...X.. .X...X.. .X...... ...X.... .X...X.. .X...X.. .X...X..",
        ".XXXX... .X...X.. .XXXX... ..XXX... ...X.... .X...X.. .X...X.. .X.X.X..",
        ".X...... .X.X.X.. .X.X.... .....X.. ...X.... .X...X.. .X...X.. .X.X.X..",
        ".X...... .X..X... .X..X... .X...X.. ...X.... .X...X.. ..X.X... .XX.XX..",
        ".X...... ..XX.X.. .X...X.. ..XXX... ...X.... ..XXX... ...X.... .X...X..",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // X        Y        Z        [        \        ]        ^        _
    {88, {
        ".X...X.. .X...X.. .XXXXX.. ..XXX... .X...... ..XXX... ...X.... ........",
        ".X...X.. .X...X.. .....X.. ..X..... .X...... ....X... ..X.X... ........",
        "..X.X... ..X.X... ....X... ..X..... ..X..... ....X... .X...X.. ........",
        "...X.... ...X.... ...X.... ..X..... ...X.... ....X... ........ ........",
        "..X.X... ...X.... ..X..... ..X..... ....X... ....X... ........ ........",
        ".X...X.. ...X.... .X...... ..X..... .....X.. ....X... ........ ........",
        ".X...X.. ...X.... .XXXXX.. ..XXX... .....X.. ..XXX... ........ ........",
        "........ ........ ........ ........ ........ ........ ........ XXXXXXXX",
    }},
    // `        a        b        c        d        e        f        g
    {96, {
        "..X..... ........ .X...... ........ .....X.. ........ ...XX... ........",
        "...X.... ........ .X...... ........ .....X.. ........ ..X..... ........",
        "........ ..XXX... .XXXX... ..XXXX.. ..XXXX.. ..XXX... .XXXX... ..XXXX..",
        "........ .....X.. .X...X.. .X...... .X...X.. .X...X.. ..X..... .X...X..",
        "........ ..XXXX.. .X...X.. .X...... .X...X.. .XXXXX.. ..X..... .X...X..",
        "........ .X...X.. .X...X.. .X...... .X...X.. .X...... ..X..... ..XXXX..",
        "........ ..XXXX.. .XXXX... ..XXXX.. ..XXXX.. ..XXXX.. ..X..... .....X..",
        "........ ........ ........ ........ ........ ........ ........ ..XXX...",
    }},
    // h        i        j        k        l        m        n        o
    {104, {
        ".X...... ...X.... ....X... .X...... ..XX.... ........ ........ ........",
        ".X...... ........ ........ .X...... ...X.... ........ ........ ........",
        ".XXXX... ..XX.... ...XX... .X..X... ...X.... .XX.X... .XXXX... ..XXX...",
        ".X...X.. ...X.... ....X... .X.X.... ...X.... .X.X.X.. .X...X.. .X...X..",
        ".X...X.. ...X.... ....X... .XX..... ...X.... .X.X.X.. .X...X.. .X...X..",
        ".X...X.. ...X.... ....X... .X.X.... ...X.... .X.X.X.. .X...X.. .X...X..",
        ".X...X.. ..XXX... .X..X... .X..X... ..XXX... .X...X.. .X...X.. ..XXX...",
        "........ ........ ..XX.... ........ ........ ........ ........ ........",
    }},
    // p        q        r        s        t        u        v        w
    {112, {
        "........ ........ ........ ........ ..X..... ........ ........ ........",
        "........ ........ ........ ........ ..X..... ........ ........ ........",
        ".XXXX... ..XXXX.. .X.XX... ..XXXX.. .XXXX... .X...X.. .X...X.. .X...X..",
        ".X...X.. .X...X.. .XX..X.. .X...... ..X..... .X...X.. .X...X.. .X...X..",
        ".X...X.. .X...X.. .X...... ..XXX... ..X..... .X...X.. .X...X.. .X.X.X..",
        ".XXXX... ..XXXX.. .X...... .....X.. ..X..X.. .X..XX.. ..X.X... .X.X.X..",
        ".X...... .....X.. .X...... .XXXX... ...XX... ..XX.X.. ...X.... ..X.X...",
        ".X...... .....X.. ........ ........ ........ ........ ........ ........",
    }},
    // x        y        z        {        |        }        ~
    {120, {
        "........ ........ ........ ....XX.. ...X.... .XX..... ........",
        "........ ........ ........ ...X.... ...X.... ...X.... ........",
        ".X...X.. .X...X.. .XXXXX.. ...X.... ...X.... ...X.... ..XX..X.",
        "..X.X... .X...X.. ....X... ..X..... ...X.... ....X... .X..XX..",
        "...X.... .X...X.. ...X.... ...X.... ...X.... ...X.... ........",
        "..X.X... ..XXXX.. ..X..... ...X.... ...X.... ...X.... ........",
        ".X...X.. .....X.. .XXXXX.. ....XX.. ...X.... .XX..... ........",
        "........ ..XXX... ........ ........ ........ ........ ........",
    }},
    // ░        ▒        ▓
    {176, {
        "X...X... X.X.X.X. .XXX.XXX",
        "..X...X. .X.X.X.X XX.XXX.X",
        "X...X... X.X.X.X. .XXX.XXX",
        "..X...X. .X.X.X.X XX.XXX.X",
        "X...X... X.X.X.X. .XXX.XXX",
        "..X...X. .X.X.X.X XX.XXX.X",
        "X...X... X.X.X.X. .XXX.XXX",
        "..X...X. .X.X.X.X XX.XXX.X",
    }},
    // │        ┤        ╡        ╢        ╖        ╕        ╣        ║
    {179, {
        "...X.... ...X.... ...X.... ..X.X... ........ ........ ..X.X... ..X.X...",
        "...X.... ...X.... ...X.... ..X.X... ........ ........ ..X.X... ..X.X...",
        "...X.... ...X.... XXXX.... ..X.X... ........ XXXX.... XXX.X... ..X.X...",
        "...X.... XXXX.... ...X.... XXX.X... XXXXX... ...X.... ....X... ..X.X...",
        "...X.... ...X.... XXXX.... ..X.X... ..X.X... XXXX.... XXX.X... ..X.X...",
        "...X.... ...X.... ...X.... ..X.X... ..X.X... ...X.... ..X.X... ..X.X...",
        "...X.... ...X.... ...X.... ..X.X... ..X.X... ...X.... ..X.X... ..X.X...",
        "...X.... ...X.... ...X.... ..X.X... ..X.X... ...X.... ..X.X... ..X.X...",
    }},
    // ╗        ╝        ╜        ╛        ┐        └        ┴        ┬
    {187, {
        "........ ..X.X... ..X.X... ...X.... ........ ...X.... ...X.... ........",
        "........ ..X.X... ..X.X... ...X.... ........ ...X.... ...X.... ........",
        "XXXXX... XXX.X... ..X.X... XXXX.... ........ ...X.... ...X.... ........",
        "....X... ....X... XXXXX... ...X.... XXXX.... ...XXXXX XXXXXXXX XXXXXXXX",
        "XXX.X... XXXXX... ........ XXXX.... ...X.... ........ ........ ...X....",
        "..X.X... ........ ........ ........ ...X.... ........ ........ ...X....",
        "..X.X... ........ ........ ........ ...X.... ........ ........ ...X....",
        "..X.X... ........ ........ ........ ...X.... ........ ........ ...X....",
    }},
    // ├        ─        ┼        ╞        ╟        ╚        ╔        ╩
    {195, {
        "...X.... ........ ...X.... ...X.... ..X.X... ..X.X... ........ ..X.X...",
        "...X.... ........ ...X.... ...X.... ..X.X... ..X.X... ........ ..X.X...",
        "...X.... ........ ...X.... ...XXXXX ..X.X... ..X.XXXX ..XXXXXX XXX.XXXX",
        "...XXXXX XXXXXXXX XXXXXXXX ...X.... ..X.XXXX ..X..... ..X..... ........",
        "...X.... ........ ...X.... ...XXXXX ..X.X... ..XXXXXX ..X.XXXX XXXXXXXX",
        "...X.... ........ ...X.... ...X.... ..X.X... ........ ..X.X... ........",
        "...X.... ........ ...X.... ...X.... ..X.X... ........ ..X.X... ........",
        "...X.... ........ ...X.... ...X.... ..X.X... ........ ..X.X... ........",
    }},
    // ╦        ╠        ═        ╬        ╧        ╨        ╤        ╥
    {203, {
        "........ ..X.X... ........ ..X.X... ...X.... ..X.X... ........ ........",
        "........ ..X.X... ........ ..X.X... ...X.... ..X.X... ........ ........",
        "XXXXXXXX ..X.XXXX XXXXXXXX XXX.XXXX XXXXXXXX ..X.X... XXXXXXXX ........",
        "........ ..X..... ........ ........ ........ XXXXXXXX ........ XXXXXXXX",
        "XXX.XXXX ..X.XXXX XXXXXXXX XXX.XXXX XXXXXXXX ........ XXXXXXXX ..X.X...",
        "..X.X... ..X.X... ........ ..X.X... ........ ........ ...X.... ..X.X...",
        "..X.X... ..X.X... ........ ..X.X... ........ ........ ...X.... ..X.X...",
        "..X.X... ..X.X... ........ ..X.X... ........ ........ ...X.... ..X.X...",
    }},
    // ╙        ╘        ╒        ╓        ╫        ╪        ┘        ┌
    {211, {
        "..X.X... ...X.... ........ ........ ..X.X... ...X.... ...X.... ........",
        "..X.X... ...X.... ........ ........ ..X.X... ...X.... ...X.... ........",
        "..X.X... ...XXXXX ...XXXXX ........ ..X.X... XXXXXXXX ...X.... ........",
        "..XXXXXX ...X.... ...X.... ..XXXXXX XXXXXXXX ...X.... XXXX.... ...XXXXX",
        "........ ...XXXXX ...XXXXX ..X.X... ..X.X... XXXXXXXX ........ ...X....",
        "........ ........ ...X.... ..X.X... ..X.X... ...X.... ........ ...X....",
        "........ ........ ...X.... ..X.X... ..X.X... ...X.... ........ ...X....",
        "........ ........ ...X.... ..X.X... ..X.X... ...X.... ........ ...X....",
    }},
    // █        ▄        ▌        ▐        ▀
    {219, {
        "XXXXXXXX ........ XXXX.... ....XXXX XXXXXXXX",
        "XXXXXXXX ........ XXXX.... ....XXXX XXXXXXXX",
        "XXXXXXXX ........ XXXX.... ....XXXX XXXXXXXX",
        "XXXXXXXX ........ XXXX.... ....XXXX XXXXXXXX",
        "XXXXXXXX XXXXXXXX XXXX.... ....XXXX ........",
        "XXXXXXXX XXXXXXXX XXXX.... ....XXXX ........",
        "XXXXXXXX XXXXXXXX XXXX.... ....XXXX ........",
        "XXXXXXXX XXXXXXXX XXXX.... ....XXXX ........",
    }},
    // ■
    {254, {
        "........",
        "........",
        "..XXXX..",
        "..XXXX..",
        "..XXXX..",
        "..XXXX..",
        "........",
        "........",
    }},
};
// clang-format on

constexpr std::array<Glyph, 256> BuildFont() {
  // The braces set every row to zero, which is all paper; codes 0 and 255 keep that value, as no
  // sheet covers them.
  std::array<Glyph, 256> font{};
  // Marks the codes a sheet has already supplied. The font itself can't tell, because a code not
  // yet drawn holds the outline and not an empty glyph.
  std::array<bool, 256> drawn{};
  // 0 and 255 stay blank: both show as empty cells on a text screen.
  for (size_t code = 1; code < 255; ++code) font[code] = kMissing;
  // Each sheet carries its own first code, so sheets may stand in any order and leave gaps between
  // them.
  for (const Sheet& sheet : kSheets) {
    // The top row sets the width for the whole sheet; the other rows are held to it below.
    const size_t width = sheet.rows[0].size();
    // The last glyph has no space after it, so one is added before dividing. Eight glyphs take 71
    // characters, and 72 is 8 times 9; the seven glyphs from code 120 take 62, and 63 is 7 times
    // 9. A row of 70 leaves a remainder of 8 and is refused, and so is an empty one, since 1 is no
    // multiple of 9.
    if ((width + 1) % kSheetPitch != 0) throw "a sheet row is not a whole number of glyphs";
    const size_t count = (width + 1) / kSheetPitch;
    for (size_t index = 0; index < count; ++index) {
      // A negative first code would turn into a huge number here and fail the range check at index
      // 0.
      const size_t code = static_cast<size_t>(sheet.first) + index;
      // The range is tested first, so drawn is not read beyond its end. Without the second test,
      // two overlapping sheets would silently leave the glyph of the later one.
      if (code >= font.size() || drawn[code]) throw "a code is drawn twice or is out of range";
      drawn[code] = true;
      // Overwrites all eight rows, so nothing of the outline remains in a drawn glyph.
      for (size_t row = 0; row < font[code].size(); ++row) {
        const std::string_view line = sheet.rows[row];
        // Has to come before the row is indexed: with the length equal to width, the separator
        // position and the eight characters of each glyph all lie inside the row.
        if (line.size() != width) throw "the rows of a sheet differ in length";
        // Looks at the character just left of the glyph, such as character 8 for index 1. The
        // first glyph has nothing to its left, and index 0 would make the position wrap around
        // below zero, so it is left out.
        if (index > 0 && line[index * kSheetPitch - 1] != ' ')
          throw "glyphs are not space-separated";
        // For the letter A, index 1 in its sheet, this takes characters 9 to 16. Its top row is
        // "..XXX...", stored as 0x38, and its row 3 is ".XXXXX..", stored as 0x7C.
        font[code][row] = RowBits(line.substr(index * kSheetPitch, kGlyphSizePx));
      }
    }
  }
  // With the sheets above, the codes that still hold the outline are 1 to 31, 127 to 175 and 224
  // to 253. Adding a sheet for some of them needs no change in this function.
  return font;
}

// Being constexpr, this forces BuildFont to run in the compiler. A throw that is reached there is
// not a constant expression, so a faulty sheet ends the build instead of raising an exception in a
// running program.
constexpr std::array<Glyph, 256> kFont = BuildFont();
// One glyph for each value a uint8_t can have, which is what lets FontGlyph index the table
// without a range check.
static_assert(kFont.size() == 256);

}  // namespace

// The view points into the constant table, so it stays valid for the whole run and the caller
// frees nothing. Rows come top to bottom with the leftmost pixel in bit 7, so a caller tests
// column x with 0x80 >> x: row 3 of the letter A, 0x7C, has ink in columns 1 to 5. Codes without a
// picture need no special case, as they give the outline, or eight zero bytes for 0 and 255.
std::span<const uint8_t, kGlyphSizePx> FontGlyph(uint8_t code) {
  // The span's length is part of its type and matches the glyph's array, so a change to only one
  // of the two sizes would not compile.
  return std::span<const uint8_t, kGlyphSizePx>(kFont[code]);
}

}  // namespace machine
