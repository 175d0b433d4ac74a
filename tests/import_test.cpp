// mirvalfont import: a Hershey font of known coordinates made into the stroke strings worked out
// by hand, and the rules of the strings a glyph is written as.
#include "fonttool/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fonttool/card_fit.h"
#include "fonttool/font_file.h"
#include "fonttool/hershey.h"
#include "tests/png_reader.h"
#include "tests/skip_missing.h"
#include "tests/test_support.h"
#include "title/display_variant.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using fonttool::PixelStroke;

// Codes 32 to 97: the space (extents -8 to 8), H at 72, a at 97, the others empty. H: stems at
// x = -4 and 4 from y = -12 to 9, the bar at y = -2, extents -8 to 8. a: a box from (-3, -5) to
// (3, 9), extents -5 to 5.
const fs::path kFixture = fs::path(MIRVAL_SOURCE_DIR) / "tests/data/fixture.jhf";

class ImportTest : public testing::Test {
 protected:
  test::CommandRun Run(const std::string& arguments) {
    return test::RunCommand("'" + std::string(MIRVAL_BINARY_DIR) + "/mirvalfont' " + arguments,
                            fs::current_path());
  }

  // The lines of the record of `glyph`: its head and its strings.
  static std::string Record(const std::string& font, int glyph) {
    const std::string head = "\r\n" + std::to_string(glyph) + ",";
    size_t start = ("\r\n" + font).find(head);
    if (start == std::string::npos) return "";
    size_t end = font.find("\r\n", start);
    while (end != std::string::npos && font.compare(end + 2, 1, "\"") == 0) {
      end = font.find("\r\n", end + 2);
    }
    return font.substr(start, end - start);
  }

  test::ScratchDirectory directory_;
};

// --height 22 on capitals 21 units tall makes a unit one pixel down and 1.2 across (the screen's
// pixels stand 1.2 times as tall as wide); the highest stroke (y = -12) is the box's top row.
TEST_F(ImportTest, TheFixtureBecomesTheStringsWorkedOutByHand) {
  const test::CommandRun run =
      Run("import '" + kFixture.string() + "' font.pcx --height 22 --alternate '" +
          kFixture.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string font = test::ReadAll("font.pcx");
  struct Case {
    int glyph;
    std::string record;
  };
  const Case cases[] = {
      // Height: the lowest stroke (y = 9) is row 21; advance 16 units = 19.2 pixels.
      {'H', "72,22,19,1\r\n\"BM+5,+0M+0,+21BM+9,-21M+0,+21BM-9,-11M+9,+0\""},
      {'a', "97,22,12,1\r\n\"BM+2,+7M+8,+0M+0,+14M-8,+0M+0,-14\""},
      // The dots of the diaeresis 3 rows above the a (2 rows for capitals of 14 pixels, scaled),
      // 2 rows tall, 6 apart around its middle.
      {132, "132,22,12,1\r\n\"BM+2,+7M+8,+0M+0,+14M-8,+0M+0,-14BM+1,-3M+0,-2BM+6,+2M+0,-2\""},
      {'H' + 128, "200,22,19,1\r\n\"BM+5,+0M+0,+21BM+9,-21M+0,+21BM-9,-11M+9,+0\""},
      {'!', "33,22,19,0"},
      // The font's body, 21 units, and a tenth; the space 16 units across.
      {0, "0,23,19,0"},
  };
  for (const Case& test : cases) EXPECT_EQ(Record(font, test.glyph), test.record) << test.glyph;
  EXPECT_EQ(Record(font, 'b'), "");
  EXPECT_TRUE(font.ends_with("0,23,19,0\r\n"));
  // Each code the source lacks, and each accent whose base letter it lacks, is one line.
  EXPECT_NE(run.errors.find("mirvalfont: " + kFixture.string() +
                            ": glyph 98 'b': the source has no glyph for it, so it is left out\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("glyph 129 'ü' is not composed: its base letter 'u' has no strokes\n"),
            std::string::npos);
  EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;

  const test::CommandRun check = Run("check font.pcx");
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.output, "");
}

// The default height is the shipped font's: its capitals, drawn as the programs draw them, are
// that many rows tall.
TEST_F(ImportTest, TheDefaultHeightIsThatOfTheShippedCapitals) {
  const std::string font = std::string(MIRVAL_SOURCE_DIR) + "/data/MIRVAL3.PCX";
  for (const char* letter : {"H", "E", "M"}) {
    const test::CommandRun run = Run("text '" + font + "' " + letter + " letter.png --at 10,10");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    test::PalettePicture picture;
    ASSERT_TRUE(test::ReadPalettePng("letter.png", picture));
    int top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (picture.indices[static_cast<size_t>(y * picture.width + x)] == 0) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(bottom - top + 1, fonttool::kShippedCapitalPx) << letter;
  }
}

TEST_F(ImportTest, StrokesBecomeRelativeMovesWithinTheLoadersLimits) {
  struct Case {
    const char* name;
    std::vector<PixelStroke> strokes;
    int weight;
    size_t longest;
    std::vector<std::string> strings;
    size_t left_out;
  };
  const std::vector<PixelStroke> two{{{1, 2}, {4, 2}, {4, 6}}, {{0, 0}, {0, 0}}};
  const Case cases[] = {
      {"a stroke, and a dot drawn where it is",
       two,
       1,
       100,
       {"BM+1,+2M+3,+0M+0,+4BM-4,-6M+0,+0"},
       0},
      {"weight 2: each stroke again one pixel right, back from its end",
       two,
       2,
       100,
       {"BM+1,+2M+3,+0M+0,+4BM+1,+0M+0,-4M-3,+0BM-2,-2M+0,+0BM+1,+0M+0,+0"},
       0},
      {"strings split between moves, the pen going on",
       two,
       1,
       14,
       {"BM+1,+2M+3,+0", "M+0,+4BM-4,-6", "M+0,+0"},
       0},
      {"what three strings cannot hold is left out",
       two,
       2,
       14,
       {"BM+1,+2M+3,+0", "M+0,+4BM+1,+0", "M+0,-4M-3,+0"},
       4},
  };
  for (const Case& test : cases) {
    const fonttool::StrokeStrings written =
        fonttool::WriteStrokeStrings(test.strokes, test.weight, 3, test.longest);
    EXPECT_EQ(written.strings, test.strings) << test.name;
    EXPECT_EQ(written.moves_left_out, test.left_out) << test.name;
  }
}

TEST_F(ImportTest, TheCardGetsItsLettersAndTheDotsOverTheO) {
  std::vector<fonttool::HersheyGlyph> glyphs(95);
  const auto letter = [&](char code, std::vector<std::vector<fonttool::HersheyPoint>> strokes) {
    glyphs[static_cast<size_t>(code - 32)] = {-5, 5, std::move(strokes)};
  };
  letter('V', {{{-4, -12}, {0, 9}, {4, -12}}});
  letter('B', {{{-4, -12}, {-4, 9}}});
  letter('K', {{{-4, -12}, {-4, 9}}, {{4, -12}, {-4, 0}, {4, 9}}});
  letter('F', {{{-4, -12}, {-4, 9}}});
  letter('o', {{{-3, -5}, {3, -5}, {3, 9}, {-3, 9}, {-3, -5}}});
  letter('"', {{{0, -12}, {0, -8}}});
  letter(' ', {});
  fonttool::ImportOptions options;
  options.capital_px = 22;
  options.card = true;
  const std::string font = fonttool::ImportHershey(glyphs, glyphs, options).text;
  EXPECT_EQ(Record(font, 251), "251,22,12,1\r\n\"BM+1,+0M+5,+21M+5,-21\"");
  EXPECT_EQ(Record(font, 253), Record(font, 'B' + 128).replace(0, 3, "253"));
  EXPECT_EQ(Record(font, 254), Record(font, 'K' + 128).replace(0, 3, "254"));
  // "  \"" from where "For " begins: the dots over the o, whose middle is 12 + 6 pixels in.
  const int space = 12;
  const int o_middle = 12 + 6;
  const int left_dot = o_middle - 3 - 2 * space;
  EXPECT_EQ(Record(font, '"'),
            "34,22,12,1\r\n\"BM" + std::to_string(left_dot) + ",+4M+0,-2BM+6,+2M+0,-2\"");
}

// Fonts whose every glyph is one stroke: the card reads while each text moves whole with its
// blocks and stays clear of the others.
TEST_F(ImportTest, TheCardReadsWhileEveryTextMovesWhole) {
  struct Case {
    const char* name;
    int16_t advance;
    int16_t height;
    std::string strokes;  // of every glyph but the space
    const char* misfit;   // the start of why it does not read; "" when it reads
  };
  const Case cases[] = {
      {"narrow and short", 8, 14, "BM+1,+1M+0,+12", ""},
      // The last I of "MIRVAL III" at 80 + 9 * 14 + 1, past the right of move 1's block.
      {"too wide", 14, 14, "BM+1,+1M+0,+12",
       "\"MIRVAL III\" does not fit in the block that move 1"},
      // Drawn one pixel left of the corner, the M's stem is left behind by the title's block.
      {"left of the corner", 8, 14, "BM-1,+1M+0,+12", "\"MIRVAL III\" does not fit"},
      // The maker's line takes rows 10 to 30 with it: the top row of "Presenterar" at 30 too.
      {"on the top row", 8, 14, "BM+1,+0M+0,+13",
       "\"Presenterar\" does not fit in the block that move 2"},
      {"into the next line", 8, 25, "BM+1,+1M+0,+23",
       "\"Varbek\" runs into \"Presenterar\" where they are drawn"},
      {"wider than the screen", 330, 14, "", "a text of the card cannot be drawn"},
  };
  for (const Case& test : cases) {
    GlyphTable glyphs;
    for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
      glyphs.strokes.Set(static_cast<size_t>(glyph), 0, test.strokes);
      glyphs.height[static_cast<size_t>(glyph)] = test.height;
      glyphs.advance[static_cast<size_t>(glyph)] = test.advance;
    }
    glyphs.line_step = test.height;
    glyphs.space_advance = glyphs.advance[' '] = test.advance;
    glyphs.strokes.Set(' ', 0, "");
    const std::optional<std::string> misfit = fonttool::CardMisfit(glyphs);
    EXPECT_EQ(misfit.value_or("it reads").substr(0, std::string_view(test.misfit).size()),
              *test.misfit ? test.misfit : "")
        << test.name << ": " << misfit.value_or("it reads");
    EXPECT_EQ(misfit.has_value(), *test.misfit != 0) << test.name << ": " << misfit.value_or("");
  }
  // And the shipped font, as the programs load it.
  const std::string shipped = test::ReadAll(std::string(MIRVAL_SOURCE_DIR) + "/data/MIRVAL3.PCX");
  EXPECT_EQ(fonttool::CardMisfitOfFont(shipped).value_or("it reads"), "it reads");
}

// Capitals as wide as they are tall: at the shipped height "MIRVAL III" is wider than its block.
// The parenthesis reaches higher, so that the capitals begin below the top row of their box.
TEST_F(ImportTest, TheCardChoosesTheLargestHeightAtWhichItReads) {
  std::vector<fonttool::HersheyGlyph> glyphs(95, {-10, 10, {{{-9, -12}, {9, 9}}}});
  glyphs[0] = {-5, 5, {}};
  glyphs['(' - 32] = {-4, 4, {{{0, -16}, {0, 12}}}};
  fonttool::ImportOptions options;
  options.card = true;
  EXPECT_TRUE(fonttool::ImportFont(glyphs, glyphs, options).card_misfit);
  options.fit_card = true;
  const fonttool::ImportedFont fitted = fonttool::ImportFont(glyphs, glyphs, options);
  EXPECT_FALSE(fitted.card_misfit) << *fitted.card_misfit;
  EXPECT_LT(fitted.capital_px, fonttool::kShippedCapitalPx);
  options.fit_card = false;
  options.capital_px = fitted.capital_px;
  EXPECT_EQ(fonttool::ImportFont(glyphs, glyphs, options).text, fitted.text);
  options.capital_px = fitted.capital_px + 1;
  EXPECT_TRUE(fonttool::ImportFont(glyphs, glyphs, options).card_misfit);
}

// The card as the programs draw it with Debian's fonts imported for it. "MIRVAL III", drawn from
// 80,60, ends 11 right and 20 down (moves 1, 4 and 6), in the last block's place, 85,80 to
// 215,100: there the final snapshot holds the text as drawn from 91,80 unmoved, and nothing else.
TEST_F(ImportTest, TheImportedCardHoldsItsTitleLineAsDrawn) {
  const fs::path fonts = "/usr/share/hershey-fonts";
  if (!fs::exists(fonts / "scripts.jhf")) {
    MIRVAL_SKIP_MISSING("no fonts in " << fonts << " (hershey-fonts-data)");
  }
  struct Case {
    const char* font;
    const char* options;
    bool reads;
  };
  const Case cases[] = {
      {"scripts", "", true},
      {"gothiceng", "", true},
      {"futural", "", true},
      {"timesr", "", true},
      {"gothiceng", "--weight 2", true},
      // Script's capitals at the shipped height are wider than the blocks that carry the title.
      {"scripts", "--height 14", false},
  };
  struct Program {
    const char* name;
    const DisplayVariant& variant;
    int colours;
  };
  const Program programs[] = {{"egamirv", kSixteenColourVariant, 16},
                              {"cgamirv", kFourColourVariant, 4}};
  const std::string bin = MIRVAL_BINARY_DIR;
  for (const Case& test : cases) {
    const std::string name = std::string(test.font) + " " + test.options;
    const fs::path place = directory_.path() / std::to_string(&test - cases);
    fs::create_directory(place);
    const test::CommandRun import =
        Run("import '" + (fonts / test.font).string() + ".jhf' '" +
            (place / "MIRVAL3.PCX").string() + "' --card " + test.options);
    ASSERT_EQ(import.exit_code, 0) << name << ": " << import.errors;
    // A height asked for at which the card does not read is said; a chosen one always reads.
    EXPECT_EQ(import.errors.find("the card does not read at --height") != std::string::npos,
              !test.reads)
        << name << ": " << import.errors;
    for (const Program& program : programs) {
      const test::CommandRun card =
          test::RunCommand("cd '" + place.string() +
                               "' && MIRVAL_DISPLAY=none MIRVAL_DATA= MIRVAL_SNAPSHOT=card.png '" +
                               bin + "/" + program.name + "' </dev/null",
                           place);
      ASSERT_EQ(card.exit_code, 0) << name << ": " << card.errors;
      const test::CommandRun line =
          Run("text '" + (place / "MIRVAL3.PCX").string() + "' 'MIRVAL III' '" +
              (place / "line.png").string() + "' --at 91,80 --colours " +
              std::to_string(program.colours) + " --colour " +
              std::to_string(program.variant.text_colours[3]));
      ASSERT_EQ(line.exit_code, 0) << name << ": " << line.errors;
      test::PalettePicture drawn, alone;
      ASSERT_TRUE(test::ReadPalettePng((place / "card.png").string(), drawn)) << name;
      ASSERT_TRUE(test::ReadPalettePng((place / "line.png").string(), alone)) << name;
      ASSERT_EQ(drawn.width, alone.width);
      int differing = 0;
      for (int y = 80; y <= 100; ++y) {
        for (int x = 85; x <= 215; ++x) {
          const auto at = static_cast<size_t>(y * drawn.width + x);
          differing += drawn.indices[at] != alone.indices[at] ? 1 : 0;
        }
      }
      EXPECT_EQ(differing == 0, test.reads)
          << name << ", " << program.name << ": " << differing << " pixels differ";
    }
  }
}

TEST_F(ImportTest, AJhfThatIsCutShortNamesItsLine) {
  const std::string text = "   32  1JZ\n   33  3JZRF\n";
  try {
    fonttool::ParseHershey(text, "cut.jhf");
    ADD_FAILURE() << "no failure";
  } catch (const fonttool::ToolError& error) {
    EXPECT_STREQ(error.what(), "cut.jhf:2: the text ends inside a glyph's coordinates");
  }
  // A glyph that goes on past the line end is one glyph.
  const auto glyphs = fonttool::ParseHershey("   33  3JZRF\nR[\n", "long.jhf");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].strokes,
            (std::vector<std::vector<fonttool::HersheyPoint>>{{{0, -12}, {0, 9}}}));
}

TEST_F(ImportTest, ImportIsRefusedWhatItCannotDo) {
  fs::copy_file(kFixture, "font.jhf");
  const std::string before = test::ReadAll("font.jhf");
  const std::string refused[] = {
      "import font.jhf font.jhf",
      "import font.jhf out.pcx --alternate font.jhf --weight 3",
      "import font.jhf ./font.jhf",
      "import font.jhf out.pcx --alternate out.pcx",
      "import font.jhf out.pcx --height 3",
      "import font.jhf out.pcx --card=1",
      "import font.jhf",
      "import --list a b",
  };
  fs::copy_file(kFixture, "out.pcx");
  for (const std::string& arguments : refused) {
    const test::CommandRun run = Run(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
  EXPECT_EQ(test::ReadAll("font.jhf"), before);
  EXPECT_EQ(test::ReadAll("out.pcx"), before);

  const test::CommandRun missing = Run("import missing.jhf out2.pcx");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_FALSE(fs::exists("out2.pcx"));

  const test::CommandRun list = Run("import --list .");
  EXPECT_EQ(list.exit_code, 0) << list.errors;
  EXPECT_EQ(list.output, "font.jhf               66 glyphs,    2 with strokes\n");
}

}  // namespace
}  // namespace mirval
