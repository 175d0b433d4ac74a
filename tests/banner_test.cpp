/*
 * Runs the banner program on a text screen without a display and checks the cells and cursor it
 * leaves, then checks which label a failure report gives for a line of the program's source. The
 * screen tests share a fixture that spoils the screen first, and they count rows and columns from
 * 1. The label tests need no screen: they take line numbers from a search of the source text or
 * from named constants and pass them through the module record.
 */
#include "banner/banner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/presenter.h"
#include "host/session.h"
#include "services/runtime/console.h"
#include "services/runtime/runtime.h"
#include "tests/skip_missing.h"
#include "tests/test_support.h"

namespace mirval {

namespace {

// The banner program on an 80 x 25 screen that shows nothing; the screen starts full of other
// text, with the cursor shown somewhere in the middle.
class BannerTest : public testing::Test {
 protected:
  BannerTest() {
    // Neither '#' nor attribute 0x1E occurs in an expected cell, so a cell the program neither
    // clears nor writes fails the comparison.
    for (machine::TextCell& cell : pc_.text_screen().cells) cell = {'#', 0x1E};
    pc_.text_screen().cursor_row = 12;
    pc_.text_screen().cursor_column = 40;
  }

  // The order of these members matters: each is built from ones declared above it, and C++
  // initialises members in declaration order.
  host::OffscreenPc offscreen_ = test::HeadlessPc();
  machine::Pc& pc_ = offscreen_.pc;
  Runtime runtime_{pc_, BannerModule()};
  TextConsole console_{pc_};
  BannerProgram program_{runtime_, console_};
};

TEST_F(BannerTest, ShadeDependsOnTheColumnOnly) {
  program_.PrintBanner();
  const machine::TextScreen& screen = pc_.text_screen();
  // Row 11: the bar of the numeral begins light at column 29.
  const std::pair<int, uint8_t> row_11[] = {{28, ' '}, {29, 176}, {30, 177}, {31, 178},
                                            {32, 219}, {33, 176}, {49, 176}, {50, ' '}};
  // These literal values do not depend on kBannerRows. Column 29 has index 28, and 28 % 4 = 0
  // gives 176; column 32 gives 31 % 4 = 3, so 219.
  for (const auto& [column, character] : row_11) {
    EXPECT_EQ(screen.At(11, column).character, character) << "column " << column;
  }
  // Everywhere: an asterisk of the row shows the shade of its column, a blank stays blank.
  const uint8_t shade_by_column[] = {176, 177, 178, 219};
  for (int row = 1; row <= kBannerRowCount; ++row) {
    const std::string_view banner_row = kBannerRows[static_cast<size_t>(row - 1)];
    for (int column = 1; column <= screen.width; ++column) {
      const auto at = static_cast<size_t>(column - 1);
      // The size is tested first because a row may be shorter than the screen is wide; columns
      // past its end must be blank.
      const bool asterisk = at < banner_row.size() && banner_row[at] == '*';
      const machine::TextCell expected{asterisk ? shade_by_column[at % 4] : uint8_t{' '}, 7};
      ASSERT_EQ(screen.At(row, column), expected) << "row " << row << ", column " << column;
    }
  }
}

TEST_F(BannerTest, BannerStartsOnAClearedScreenAndEndsAtRow21) {
  program_.PrintBanner();
  const machine::TextScreen& screen = pc_.text_screen();
  for (int row = 21; row <= screen.height; ++row) {
    for (int column = 1; column <= screen.width; ++column) {
      ASSERT_EQ(screen.At(row, column), (machine::TextCell{' ', 7})) << "row " << row;
    }
  }
  // The console's print position and the screen's cursor are checked separately, as one could move
  // without the other.
  EXPECT_EQ(console_.print_position(), (TextPosition{21, 1}));
  EXPECT_EQ(screen.cursor_row, 21);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_FALSE(screen.cursor_visible);
}

TEST(BannerRowsTest, TitleRowsAreBlockLettersOf74Characters) {
  for (size_t row = 0; row < 7; ++row) {
    const std::string_view banner_row = kBannerRows[row];
    EXPECT_EQ(banner_row.size(), 74u) << "row " << row + 1;
    // An empty row would pass this check too; the length check above rules that out.
    EXPECT_EQ(banner_row.find_first_not_of(" *"), std::string_view::npos) << "row " << row + 1;
  }
  for (size_t row = 7; row < 10; ++row) EXPECT_TRUE(kBannerRows[row].empty()) << "row " << row + 1;
}

// A failure is located at the line of the program's call that met it. For the calls of each
// stretch, found in the program's source, the report names that stretch's label.
TEST(BannerLabelTest, ReportNamesTheLabelOfEveryCallsStretch) {
  const std::string path = std::string(MIRVAL_SOURCE_DIR) + "/banner/banner.cpp";
  std::ifstream source(path);
  if (!source) MIRVAL_SKIP_MISSING("cannot read " << path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(source, line);) lines.push_back(line);

  // Each text must occur on exactly one source line, so rewording such a call means changing it
  // here too. The leading spaces count as part of the text.
  const std::pair<std::string_view, int> calls[] = {
      {"console_.ClearScreen();", 1},  {"kShadeCharacters[", 1},
      {"    AdvanceShadeCycle();", 1}, {"shade_cycle_ = (shade_cycle_ + 1) % 4;", 3},
      {"console_.PrintText(", 4},      {"console_.PrintLineEnd();", 4},
      {"\" ***      ***  ******", 2},  // the first banner row: constant data
      {"runtime_.PollKey()", 6},
  };
  for (const auto& [call, label] : calls) {
    SCOPED_TRACE(call);
    std::vector<uint16_t> found;
    for (size_t index = 0; index < lines.size(); ++index) {
      if (lines[index].find(call) != std::string::npos)
        found.push_back(static_cast<uint16_t>(index + 1));
    }
    // Stops the test before found[0] is read from an empty list or picks one of several matches.
    ASSERT_EQ(found.size(), 1u) << "the call is not on exactly one line of " << path;
    const std::string report =
        ComposeReport(error::kIllegalFunctionCall, {0xBEEF, found[0]}, BannerModule());
    // The words on both sides of the number make the match exact: label 1 cannot match inside 11.
    EXPECT_NE(report.find(" in line " + std::to_string(label) + " of module MONOMIRV "),
              std::string::npos)
        << "line " << found[0] << ": " << report;
  }
}

TEST(BannerLabelTest, CallsAreReportedWithTheLabelOfTheirStretch) {
  using namespace banner_label_line;
  const ModuleRecord module = BannerModule();
  // A stretch begins on the line after its constant, so kRows still gives 4 and kRows + 1 gives 2.
  // Labels need not rise with the line numbers.
  const std::pair<uint16_t, std::optional<uint16_t>> cases[] = {
      {kReadRow, std::nullopt},  // the opening line of the first stretch lies before it
      {static_cast<uint16_t>(kReadRow + 1), 1},
      {static_cast<uint16_t>(kAdvanceShade + 1), 3},
      {static_cast<uint16_t>(kPrint + 1), 4},
      {kRows, 4},
      {static_cast<uint16_t>(kRows + 1), 2},
      {static_cast<uint16_t>(kKeyWait + 1), 6},
      {static_cast<uint16_t>(kKeyWait + 40), 6},
  };
  for (const auto& [line, label] : cases) {
    EXPECT_EQ(LookUpLineLabel(module.line_labels, line), label) << "line " << line;
  }
}

TEST(BannerLabelTest, FailureWhilePrintingNamesLine4OfMonomirv) {
  const uint16_t line = banner_label_line::kPrint + 1;
  char address[16];
  std::snprintf(address, sizeof address, "BEEF:%04X", static_cast<unsigned>(line));
  EXPECT_EQ(ComposeReport(error::kIllegalFunctionCall, {0xBEEF, line}, BannerModule()),
            std::string("\r\nIllegal function call in line 4 of module MONOMIRV at address ") +
                address + "\r\n");
}

}  // namespace
}  // namespace mirval
