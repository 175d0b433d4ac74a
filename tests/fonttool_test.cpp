// mirvalfont, run as a font author runs it: what check says of broken fonts, and pictures that
// match what the programs draw.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fonttool/font_file.h"
#include "host/disk.h"
#include "host/presenter.h"
#include "host/session.h"
#include "host/settings.h"
#include "tests/png_reader.h"
#include "tests/test_support.h"
#include "title/display_variant.h"
#include "title/title_program.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;

using test::ScratchDirectory;

// Runs the built mirvalfont as a separate process on small fonts and compares its exit code,
// output, error text and PNG files with what is expected. The fixture gives a test its scratch
// directory; fonts are written there under relative names, and the tool starts in the same
// directory, so both sides mean the same files. Three tests also call linked code: the font reader
// is held against LoadFont, a drawn text against the title program's offscreen screen, and
// FontText's places against a plain count. Exit code 1 stands for a problem with the font or the
// place it is run in, 2 for a command line or setting that is refused.
const fs::path kOurFont = fs::path(MIRVAL_SOURCE_DIR) / "data/MIRVAL3.PCX";

using ToolRun = test::CommandRun;
using test::ReadAll;

void WriteFile(const fs::path& path, std::string_view content) {
  // Binary mode keeps CR LF, lone CR and lone LF as given, which the line-end cases depend on. The
  // stream is a temporary, so the file is closed when this statement ends, before a tool or reader
  // opens it. Opening truncates, so loops can reuse one name.
  std::ofstream(path, std::ios::binary).write(content.data(), std::ssize(content));
}

// Each test works in a scratch directory of its own, where the tool runs.
class FontToolTest : public testing::Test {
 protected:
  // environment: settings put before the command, "MIRVAL_DISPLAY=none " ...
  ToolRun Run(const std::string& arguments, const std::string& environment = "") {
    // The environment text is pasted in front of the quoted program path, so it must end in a
    // space when it isn't empty. Arguments are pasted as they stand: the caller quotes paths and
    // anything else the shell would split.
    return test::RunCommand(
        environment + "'" + std::string(MIRVAL_BINARY_DIR) + "/mirvalfont' " + arguments,
        fs::current_path());
  }

  ScratchDirectory directory_;
};

TEST_F(FontToolTest, OurFontIsSound) {
  const ToolRun run = Run("check '" + kOurFont.string() + "'");
  EXPECT_EQ(run.exit_code, 0);
  // A sound font gets no message at all, not even a summary line.
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
}

// The expected text is compared whole, so wording, order and places are all fixed here. A place is
// line:column, both counted from 1.
TEST_F(FontToolTest, CheckSaysWhereAFontGoesWrong) {
  struct Case {
    const char* name;
    std::string_view font;
    std::string_view lines;
    int exit_code;
  };
  const Case cases[] = {
      {"a bad command letter", "65,20,10,1\r\n\"BM+1,+3Q5\"\r\n0,22,7,0\r\n",
       "font.pcx:2:9: record 1, glyph 65 'A', stroke string 1: Illegal function call at \"Q5\"\n",
       1},
      {"no terminating record", "65,20,10,1\r\nR5\r\n",
       "font.pcx:3:1: record 2, glyph code: Input past end of file: the file ends before the "
       "terminating record\n",
       1},
      {"a number out of range", "65,20,40000,1\r\nR5\r\n0,22,7,0\r\n",
       "font.pcx:1:7: record 1, glyph 65 'A', advance: Overflow\n", 1},
      {"an unterminated string", "65,20,10,1\r\n\"BM+1,+3D9\r\n66,20,10,1\r\nR5\r\n0,22,7,0\r\n",
       "font.pcx:2:1: record 1, glyph 65 'A', stroke string 1: Input past end of file: the "
       "string's opening quote has no closing quote, so it runs to the end of the file\n",
       1},
      {"two bad glyphs",
       "65,20,10,2\r\nR5\r\nS0R5\r\n66,20,10,1\r\n\"R5 TA400\"\r\n67,20,10,1\r\nD5\r\n0,22,7,0\r\n",
       "font.pcx:3:1: record 1, glyph 65 'A', stroke string 2: Illegal function call at \"S0R5\"\n"
       "font.pcx:5:5: record 2, glyph 66 'B', stroke string 1: Illegal function call at "
       "\"TA400\"\n",
       1},
      {"a stroke count that cannot be read stops the check",
       "65,20,10,1e9\r\nR5\r\n\"Q\"\r\n0,22,7,0\r\n",
       "font.pcx:1:10: record 1, glyph 65 'A', stroke count: Overflow (the strings cannot be "
       "counted, so the check stops here)\n",
       1},
      {"a string with a comma, not in quotes", "65,20,10,2\r\nM5,5\r\n0,22,7,0\r\n",
       "font.pcx:2:1: record 1, glyph 65 'A', stroke string 1: Illegal function call at \"M5\" (a "
       "comma ends it: a stroke string that holds a comma must be written in double quotes)\n"
       "font.pcx:2:4: record 1, glyph 65 'A', stroke string 2: Illegal function call at \"5\"\n",
       1},
      {"what loads but cannot look right, and a glyph that can never be drawn",
       "65,20,10,1\r\nR5\r\n65,20,400,1\r\nR5\r\n300,5,5,0\r\n\r\n66,20,10,1\r\nR5\r\n0,22,7,0\r\n",
       "font.pcx:3:1: warning: glyph 65 'A' is defined again (before in record 1 at line 1): this "
       "height, advance and stroke strings count\n"
       "font.pcx:3:1: glyph 65 'A' can never fit the screen: its advance 400 is over "
       "320, so a text that holds it fails with Illegal function call\n"
       "font.pcx:5:1: warning: glyph code 300 is outside 1 to 255: the record is read and "
       "dropped\n"
       "font.pcx:6:1: warning: this empty line reads as glyph 0, which ends the font here as its "
       "terminating record\n"
       "font.pcx:7:10: warning: this comes after the terminating record (record 4 at line 6) and "
       "is never read\n",
       1},
      {"lines that end in LF alone", "65,20,10,1\nR5\n0,22,7,0\n",
       "font.pcx:1:11: warning: this line ends in LF alone (as 2 more do): the programs end lines "
       "only at CR LF or CR, so the items on either side of it run together\n"
       "font.pcx:3:3: record 1, glyph 65 'A', stroke string 1: Illegal function call at \"22\" (a "
       "comma ends it: a stroke string that holds a comma must be written in double quotes)\n"
       "font.pcx:4:1: record 2, glyph 7 '•', advance: Input past end of file: the file ends "
       "before the terminating record\n",
       1},
  };
  for (const Case& test : cases) {
    // The name stays the same for each case because the expected lines begin with it.
    WriteFile("font.pcx", test.font);
    const ToolRun run = Run("check font.pcx");
    EXPECT_EQ(run.output, test.lines) << test.name;
    EXPECT_EQ(run.exit_code, test.exit_code) << test.name;
    // What check finds goes to standard output, so the error stream stays empty even when the exit
    // code is 1.
    EXPECT_EQ(run.errors, "") << test.name;
  }
}

TEST_F(FontToolTest, AFontThatIsNotThereIsOneProblem) {
  const ToolRun run = Run("check missing.pcx");
  // The message has no line and column, as there is no text to point into.
  EXPECT_EQ(run.output, "missing.pcx: File not found\n");
  EXPECT_EQ(run.exit_code, 1);
}

// The table the check reads must be the one LoadFont fills, or what it says about the glyphs is
// not what the programs draw.
TEST_F(FontToolTest, ReadingFillsTheTableAsLoadFontDoes) {
  // Glyph 65 comes first with three strings and then with one, so both readers must agree on what
  // becomes of the other two. Code 256 is out of range, and 32 is given as a glyph. In the last
  // font items are parted by commas alone, and the empty line reads as code 0: the terminating
  // record then takes 68, 1 and 2 from the line after it.
  const std::string fonts[] = {
      ReadAll(kOurFont),
      ReadAll(fs::path(MIRVAL_SOURCE_DIR) / "tests/data/fixture_font/MIRVAL3.PCX"),
      "65,10,8,3\r\nA0\r\nA1\r\nA2\r\n65,20,9,1\r\nB0\r\n66,99,5,1\r\nC0\r\n66,7,5,1\r\nD0\r\n"
      "67,10,8,5\r\nE0\r\nE1\r\nE2\r\nE3\r\nE4\r\n256,1,1,1\r\nF\r\n32,50,40,1\r\nBR2\r\n"
      "0,12,6,2\r\n",
      "65,10,8,2,R5,D3,66,7,5,1,\"U2,L1\"\r\n\r\n68,1,2,0\r\n",
  };
  for (const std::string& font : fonts) {
    // LoadFont is given no file name, so the font has to stand under the name it opens.
    WriteFile(std::string(kFontFileName), font);
    // A new table for each font keeps glyphs of the one before from hiding a difference.
    GlyphTable loaded;
    TextPen pen;
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    LoadFont(reader, loaded, pen);
    const GlyphTable read = fonttool::ReadFont(std::string(kFontFileName)).table;
    EXPECT_EQ(read.strokes, loaded.strokes);
    EXPECT_EQ(read.height, loaded.height);
    EXPECT_EQ(read.advance, loaded.advance);
    EXPECT_EQ(read.line_step, loaded.line_step);
    EXPECT_EQ(read.space_advance, loaded.space_advance);
  }
}

// The card's first text, "Varbek" in the alternate bank at (50, 10), stands alone in the rows
// 10 to 29 left of x = 150, where the second text begins.
TEST_F(FontToolTest, TextIsDrawnAsTheCardDrawsIt) {
  // Copied once, before the loop, because copy_file throws when the target exists. The title
  // program opens this copy by name, while the tool is given the original's path.
  fs::copy_file(kOurFont, kFontFileName);
  for (const DisplayVariant* variant : {&kFourColourVariant, &kSixteenColourVariant}) {
    host::OffscreenPc offscreen;
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, ModuleRecord{variant->module_name, {}});
    TitleProgram program(*variant, runtime);
    // The mode has to be set before anything is drawn, and the font loaded before the texts.
    EnterTitleMode(program.raster(), *variant);
    program.LoadFont();
    program.DrawTitleTexts();
    const machine::GraphicsScreen& card = program.raster().screen();

    const int colours = variant == &kFourColourVariant ? 4 : 16;
    const ToolRun run =
        Run("text '" + kOurFont.string() + "' Varbek text.png --bank 128 --colour " +
            std::to_string(variant->text_colours[0]) + " --at 50,10 --colours " +
            std::to_string(colours));
    // Stops here on failure, since text.png from the first variant would still be there to be read
    // in the second pass.
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    test::PalettePicture text;
    ASSERT_TRUE(test::ReadPalettePng("text.png", text));
    // The size is settled before the loops, which index the picture by the screen's width and
    // height.
    ASSERT_EQ(text.width, kScreenWidthPx);
    ASSERT_EQ(text.height, kScreenHeightPx);
    int differing = 0;
    int drawn = 0;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x) {
        const uint8_t pixel = text.indices[static_cast<size_t>(y * kScreenWidthPx + x)];
        const bool in_text = x >= 50 && x < 150 && y >= 10 && y < 30;
        // Inside the first text's rectangle the pixel must match the card; elsewhere it must be 0,
        // as the card's other texts are not in the tool's picture.
        differing += pixel != (in_text ? card.At(x, y) : 0);
        drawn += pixel != 0;
      }
    }
    EXPECT_EQ(differing, 0) << variant->module_name;
    // Two blank pictures would agree, so at least one pixel must be drawn.
    EXPECT_GT(drawn, 0) << variant->module_name;
    std::vector<machine::Rgb> palette;
    // The palettes are compared as vectors, so the PNG must hold exactly colour_count entries in
    // number order.
    for (int number = 0; number < card.colour_count; ++number) {
      palette.push_back(card.ColourOf(static_cast<uint8_t>(number)));
    }
    EXPECT_EQ(text.palette, palette) << variant->module_name;
  }
}

TEST_F(FontToolTest, TextWithAFailingGlyphWritesNothing) {
  // A is sound and B fails, so the failure comes after a glyph that could be drawn; even then no
  // picture may be left behind.
  WriteFile("font.pcx", "65,20,10,1\r\nR5\r\n66,20,10,1\r\nQ\r\n0,22,7,0\r\n");
  const ToolRun run = Run("text font.pcx AB text.png");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors,
            "mirvalfont: font.pcx: glyph 66 'B' in the text: Illegal function call; mirvalfont "
            "check font.pcx says more\n");
  EXPECT_FALSE(fs::exists("text.png"));
}

// The README shows docs/font-specimen.png as the tool makes it; a new one is left in the build
// folder to look at.
TEST_F(FontToolTest, SheetOfOurFontIsTheSpecimen) {
  const ToolRun run = Run("sheet '" + kOurFont.string() + "' sheet.png");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  test::PalettePicture sheet, specimen;
  ASSERT_TRUE(test::ReadPalettePng("sheet.png", sheet));
  ASSERT_TRUE(test::ReadPalettePng(MIRVAL_SOURCE_DIR "/docs/font-specimen.png", specimen));
  if (!(sheet == specimen)) {
    const fs::path made = fs::path(MIRVAL_BINARY_DIR) / "font-specimen.png";
    // An earlier run may have left a sheet here, and without overwrite_existing the copy would
    // throw instead of reporting the difference.
    fs::copy_file("sheet.png", made, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the sheet differs from docs/font-specimen.png; it is in " << made;
  }
}

TEST_F(FontToolTest, SheetCrossesOutGlyphsThatFail) {
  constexpr uint8_t kMark = 12;  // light red, in the 16-colour sheet
  WriteFile("font.pcx", "65,20,10,1\r\nR5\r\n66,20,10,1\r\nQ\r\n0,22,7,0\r\n");
  const ToolRun run = Run("sheet font.pcx sheet.png");
  // Unlike text, sheet succeeds with failing glyphs: the picture is written and the problem is
  // only told on the error stream.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "mirvalfont: font.pcx has problems (1 glyphs fail and are crossed out); mirvalfont "
            "check font.pcx says where\n");
  test::PalettePicture sheet;
  ASSERT_TRUE(test::ReadPalettePng("sheet.png", sheet));
  EXPECT_NE(std::count(sheet.indices.begin(), sheet.indices.end(), kMark), 0);
  test::PalettePicture specimen;
  ASSERT_TRUE(test::ReadPalettePng(MIRVAL_SOURCE_DIR "/docs/font-specimen.png", specimen));
  // The control for the count above: a sheet of a sound font has no pixel of this colour, so those
  // found in the other sheet come from the crossing out.
  EXPECT_EQ(std::count(specimen.indices.begin(), specimen.indices.end(), kMark), 0);
}

// The font's text is read a block at a time: a place is the same wherever the blocks begin, line
// ends (CR LF, lone CR, lone LF) that stand across a block's edge included, and the text ends at
// its end-of-text byte.
TEST_F(FontToolTest, PlacesAreTheSameAcrossTheTextsBlocks) {
  const uint64_t edge = fonttool::FontText::kBlockBytes;
  // "\r\r\n\n" holds three line ends: a lone CR, a CR LF and a lone LF. "ab" has none and shows
  // the edge by itself.
  for (const std::string_view around : {"\r\n", "\r", "\n", "\r\r\n\n", "ab"}) {
    // before is the offset at which around begins. At edge - 1, a CR LF has its CR as the last
    // byte of the first block and its LF as the first byte of the next.
    for (uint64_t before = edge - 3; before <= edge + 1; ++before) {
      // The opening "12,3\r\n" is 6 bytes long, so before - 6 fillers put around exactly at
      // before.
      std::string bytes = "12,3\r\n" + std::string(before - 6, 'x');
      bytes += around;
      // The space after \x1a also ends the hex escape; an a directly behind it would be taken as
      // another hex digit.
      bytes += "tail\r\nz\x1a after the end";
      WriteFile("text.pcx", bytes);
      const fonttool::FontText text("text.pcx");
      ASSERT_EQ(text.size(), bytes.find('\x1a'));
      // What an editor shows, counted the simple way.
      uint32_t line = 1;
      uint64_t line_start = 0;
      for (uint64_t at = 0; at <= text.size(); ++at) {
        if (at > 0 && (bytes[at - 1] == '\n' ||
                       (bytes[at - 1] == '\r' && (at == text.size() || bytes[at] != '\n')))) {
          ++line;
          line_start = at;
        }
        // The places near the start, the block's edge and the end.
        if (at > 8 && (at + 8 < edge || at > edge + 8) && at + 8 < text.size()) continue;
        const auto place = text.PlaceOf(at);
        ASSERT_TRUE(place.has_value());
        ASSERT_EQ(*place, (fonttool::TextPlace{line, static_cast<uint32_t>(at - line_start + 1)}))
            << testing::PrintToString(std::string(around)) << " at " << at << " of " << before;
        // The end of the text has a place but no byte, so At is left out there; one offset further
        // there is no place either.
        if (at < text.size()) {
          ASSERT_EQ(text.At(at), bytes[at]);
        }
      }
      EXPECT_FALSE(text.PlaceOf(text.size() + 1).has_value());
    }
  }
}

TEST_F(FontToolTest, CommandLinesItCannotFollowAreRefused) {
  // The font exists and can be read, so a refusal comes from the command line and not from a
  // missing file.
  WriteFile("font.pcx", "0,22,7,0\r\n");
  const std::string refused[] = {
      "",
      "check",
      "check font.pcx more.pcx",
      "frobnicate font.pcx",
      "check font.pcx --colours 4",
      "sheet font.pcx",
      "sheet font.pcx sheet.png --colours 8",
      "text font.pcx AB text.png --at 5",
      "text font.pcx AB text.png --bank 40000",
      "text font.pcx AB text.png --colour",
      "text font.pcx \"\xE2\x82\xAC\" text.png",  // the euro sign has no code page 437 code
      "preview",
      "preview font.pcx more.pcx",
      "preview font.pcx --program monomirv",
      "preview font.pcx --sheet=yes",
      "preview font.pcx",  // with MIRVAL_DISPLAY=bogus, below
  };
  for (const std::string& arguments : refused) {
    // The last entry is a proper command line by itself and is refused only for the display
    // setting, which is matched by the entry's exact text.
    const ToolRun run =
        Run(arguments, arguments == "preview font.pcx" ? "MIRVAL_DISPLAY=bogus " : "");
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_EQ(run.output, "") << arguments;
    EXPECT_TRUE(run.errors.starts_with("mirvalfont: ")) << arguments << ": " << run.errors;
    // Exactly one newline: the refusal is a single line, with no usage text after it.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
  // Nothing to show the font in is no bad argument, but the preview cannot run.
  const ToolRun nowhere = Run("preview font.pcx", "MIRVAL_DISPLAY=none ");
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(nowhere.errors,
            "mirvalfont: the preview needs a window or a terminal to show the font in\n");
  const ToolRun help = Run("--help");
  EXPECT_EQ(help.exit_code, 0);
  for (const char* command : {"mirvalfont check FONT", "mirvalfont import SOURCE.jhf OUT.PCX",
                              "mirvalfont import --list", "mirvalfont preview FONT"}) {
    // Only these pieces are looked for, so the help text around them can change freely.
    EXPECT_NE(help.output.find(command), std::string::npos) << command;
  }
  const ToolRun version = Run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.output.starts_with("mirvalfont ")) << version.output;
}

}  // namespace
}  // namespace mirval
