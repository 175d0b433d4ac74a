// The stroke-font loader: how the records of the font file fill the glyph table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "tests/test_support.h"
#include "title/glyph_table.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;

using test::ScratchDirectory;

// The font file as DOS writes it: every line ends in CR LF.
void WriteFont(const std::vector<std::string_view>& lines) {
  std::ofstream file(std::string(kFontFileName), std::ios::binary);
  for (const std::string_view line : lines) file << line << "\r\n";
}

// Every glyph that holds anything, one per line, then the two spacings: the whole table, so that
// a stray write anywhere shows.
std::string Describe(const GlyphTable& table) {
  std::ostringstream text;
  for (size_t glyph = 0; glyph < kGlyphCount; ++glyph) {
    const StrokeStrings& strokes = table.strokes;
    if (table.height[glyph] == 0 && table.advance[glyph] == 0 && strokes.Text(glyph, 0).empty() &&
        strokes.Text(glyph, 1).empty() && strokes.Text(glyph, 2).empty()) {
      continue;
    }
    text << glyph << ": " << table.height[glyph] << " " << table.advance[glyph] << " "
         << strokes.Text(glyph, 0) << "|" << strokes.Text(glyph, 1) << "|" << strokes.Text(glyph, 2)
         << "\n";
  }
  text << "step " << table.line_step << " space " << table.space_advance;
  return text.str();
}

class FontLoaderTest : public testing::Test {
 protected:
  // Loads the font of the working directory; the description of the table, or the failure.
  std::string Load() { return Load(reader_); }
  std::string Load(ItemReader& reader) {
    GlyphTable table;
    try {
      LoadFont(reader, table, pen_);
    } catch (const Failure& failure) {
      return "failure " + std::to_string(failure.code().number);
    }
    return Describe(table);
  }

  ScratchDirectory directory_;
  host::DirectoryDisk disk_;  // drive C: is the working directory
  ItemReader reader_{disk_};
  TextPen pen_;
};

TEST_F(FontLoaderTest, OneLineOrManyLoadAlike) {
  struct Layout {
    const char* name;
    std::vector<std::string_view> lines;
  };
  const Layout layouts[] = {
      {"head and each string on a line of its own",
       {"65,10,8,2", "R5", "D3", "66,7,5,1", "\"U2,L1\"", "0,12,6,0"}},
      {"each record on one line", {"65,10,8,2,R5,D3", "66,7,5,1,\"U2,L1\"", "0,12,6,0"}},
      {"the whole file on one line", {"65,10,8,2,R5,D3,66,7,5,1,\"U2,L1\",0,12,6,0"}},
      {"every item on a line of its own",
       {"65", "10", "8", "2", "R5", "D3", "66", "7", "5", "1", "\"U2,L1\"", "0", "12", "6", "0"}},
      {"records split across lines",
       {"65,10", "8,2,R5", "D3,66,7,5", "1", "\"U2,L1\",0", "12 6 0"}},
  };
  for (const Layout& layout : layouts) {
    WriteFont(layout.lines);
    // One reader for every load: each load must close the file it opened, or the next open of
    // file 1 fails.
    EXPECT_EQ(Load(),
              "32: 12 6 ||\n"
              "65: 10 8 R5|D3|\n"
              "66: 7 5 U2,L1||\n"
              "step 12 space 6")
        << layout.name;
  }
  EXPECT_EQ(pen_.screen_width, 320);
}

TEST_F(FontLoaderTest, RecordsFillTheTable) {
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    std::string_view table;
  };
  const Case cases[] = {
      {"only the terminating record", {"0,12,6,0"}, "32: 12 6 ||\nstep 12 space 6"},
      {"glyphs 1 and 255 are the ends of the table",
       {"1,3,4,1", "R1", "255,5,6,1", "R2", "0,12,6,0"},
       "1: 3 4 R1||\n32: 12 6 ||\n255: 5 6 R2||\nstep 12 space 6"},
      {"a later record replaces the slots below its count and keeps those above",
       {"65,10,8,3", "A0", "A1", "A2", "65,20,9,1", "B0", "0,12,6,0"},
       "32: 12 6 ||\n65: 20 9 B0|A1|A2\nstep 12 space 6"},
      {"count 0 sets the sizes and keeps the strokes",
       {"65,10,8,2", "A0", "A1", "65,20,9,0", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 12 6 ||\n65: 20 9 A0|A1|\n66: 7 5 U2||\nstep 12 space 6"},
      {"a negative count reads no strings",
       {"65,10,8,2", "A0", "A1", "65,20,9,-2", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 12 6 ||\n65: 20 9 A0|A1|\n66: 7 5 U2||\nstep 12 space 6"},
      {"height 99 keeps the first strings and takes the later sizes",
       {"65,99,8,2", "A0", "A1", "65,20,9,3", "B0", "B1", "B2", "0,12,6,0"},
       "32: 12 6 ||\n65: 20 9 A0|A1|\nstep 12 space 6"},
      {"height 99 protects only while it stands",
       {"65,99,8,1", "A0", "65,20,9,1", "B0", "65,30,7,1", "C0", "0,12,6,0"},
       "32: 12 6 ||\n65: 30 7 C0||\nstep 12 space 6"},
      {"strings beyond the third are read and dropped",
       {"65,10,8,5", "A0", "A1", "A2", "A3", "A4", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 12 6 ||\n65: 10 8 A0|A1|A2\n66: 7 5 U2||\nstep 12 space 6"},
      {"glyph 256 is read and dropped",
       {"256,10,8,2", "A0", "A1", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 12 6 ||\n66: 7 5 U2||\nstep 12 space 6"},
      {"a negative glyph is read and dropped",
       {"-191,10,8,2", "A0", "A1", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 12 6 ||\n66: 7 5 U2||\nstep 12 space 6"},
      {"glyph 32 keeps its strokes and takes the terminating sizes; that count reads nothing",
       {"32,50,40,1", "BR2", "0,12,6,2"},
       "32: 12 6 BR2||\nstep 12 space 6"},
      {"a blank line ends the records: the next head gives the spacings",
       {"65,10,8,1", "R5", "", "66,7,5,1", "U2", "0,12,6,0"},
       "32: 66 7 ||\n65: 10 8 R5||\nstep 66 space 7"},
  };
  for (const Case& test : cases) {
    WriteFont(test.lines);
    EXPECT_EQ(Load(), test.table) << test.name;
  }
}

TEST_F(FontLoaderTest, AGlyphDefinedAgainAndAgainKeepsTheStoreSmall) {
  std::vector<std::string> lines;
  for (int record = 0; record < 5000; ++record) {
    lines.push_back("65,10,8,2");
    lines.push_back("R" + std::to_string(record));
    lines.push_back(record % 2 == 0 ? "D1" : "U" + std::string(40, '1'));
  }
  lines.push_back("0,12,6,0");
  WriteFont({lines.begin(), lines.end()});
  GlyphTable table;
  LoadFont(reader_, table, pen_);
  EXPECT_EQ(Describe(table),
            "32: 12 6 ||\n65: 10 8 R4999|U" + std::string(40, '1') + "|\nstep 12 space 6");
  EXPECT_LE(table.strokes.stored_bytes(), StrokeStrings::kReplacedBytesKept * 2);
}

// However often slots are set again, each keeps its own text, a text taken from the store itself
// too, and the store holds the slots' texts and at most as much again, or a little.
TEST(StrokeStringsTest, SlotsSetAgainKeepTheirTextsAndTheStoreBounded) {
  StrokeStrings strokes;
  std::array<std::array<std::string, kStrokeSlots>, kGlyphCount> expected;
  size_t live_bytes = 0;
  std::mt19937 random(7);
  const auto below = [&](size_t bound) { return static_cast<size_t>(random() % bound); };
  for (size_t round = 1; round <= 100000; ++round) {
    // Mostly the same few slots; long and short texts in turn, and stretches of empty ones.
    const size_t glyph = below(8) == 0 ? below(kGlyphCount) : 'A' + below(2);
    const size_t slot = below(kStrokeSlots);
    std::string fresh;
    if (round / 5000 % 4 != 3) {
      for (size_t length = below(below(2) == 0 ? 8 : 300); fresh.size() < length;) {
        fresh += static_cast<char>('a' + (round + fresh.size()) % 26);
      }
    }
    const std::string_view text =
        below(5) == 0 ? strokes.Text('A' + below(2), below(kStrokeSlots)) : fresh;
    std::string& slot_text = expected[glyph][slot];
    live_bytes = live_bytes - slot_text.size() + text.size();
    slot_text = text;
    strokes.Set(glyph, slot, text);
    ASSERT_LE(strokes.stored_bytes(),
              live_bytes + std::max(live_bytes, StrokeStrings::kReplacedBytesKept))
        << "round " << round;
    if (round % 1000 == 0) {
      for (size_t each = 0; each < kGlyphCount * kStrokeSlots; ++each) {
        ASSERT_EQ(strokes.Text(each / kStrokeSlots, each % kStrokeSlots),
                  expected[each / kStrokeSlots][each % kStrokeSlots])
            << "round " << round << ", glyph " << each / kStrokeSlots;
      }
    }
  }
}

TEST_F(FontLoaderTest, FileFaultsRaiseTheirErrors) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string_view>> lines;  // none: no font file
    std::string_view outcome;
  };
  const Case cases[] = {
      {"no font file", std::nullopt, "failure 53"},
      {"an empty file", std::vector<std::string_view>{}, "failure 62"},
      {"no terminating record", std::vector<std::string_view>{"65,10,8,1", "R5"}, "failure 62"},
      {"the file ends among a glyph's strings",
       std::vector<std::string_view>{"65,10,8,3", "R5", "D3"}, "failure 62"},
  };
  for (const Case& test : cases) {
    fs::remove(kFontFileName);
    if (test.lines) WriteFont(*test.lines);
    // A failed load leaves its file open, as the program ends there; each case starts afresh.
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    EXPECT_EQ(Load(reader), test.outcome) << test.name;
  }
}

}  // namespace
}  // namespace mirval
