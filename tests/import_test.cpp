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

#include "fonttool/font_file.h"
#include "fonttool/hershey.h"
#include "tests/png_reader.h"
#include "tests/test_support.h"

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
