/*
 * Drives a TextConsole over a headless PC and compares cells, cursor and print position with what
 * each sequence of prints must leave. Printing uses the rows above the bottom one and scrolls only
 * those; a column one past the width means a wrap still pending, settled by the next character or
 * line end. A console starts from the cursor it finds on the screen, so tests fill the screen and
 * place the cursor before building it. With redirected output the same calls are checked as bytes
 * on standard output instead of cells.
 */
#include "services/runtime/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/presenter.h"
#include "host/session.h"
#include "services/runtime/runtime.h"
#include "tests/test_support.h"

namespace mirval {

namespace {

constexpr machine::TextCell kJunk{'#', 0x1E};
constexpr machine::TextCell kBlank = machine::kBlankCell;

// A PC that shows nothing, in a given text mode, and a console on it.
struct ConsoleOnPc {
  explicit ConsoleOnPc(int width = 80, int height = 25, bool output_redirected = false)
      : machine_(test::HeadlessPc(test::HeadlessSettings(width, height), output_redirected)) {}

  machine::TextScreen& screen() { return pc.text_screen(); }
  // Row r as it is on the screen, character codes only.
  std::string Row(int row) {
    std::string characters;
    for (int column = 1; column <= screen().width; ++column) {
      characters += static_cast<char>(screen().At(row, column).character);
    }
    return characters;
  }
  // Each row holds its own letter ('A' on row 1, ...) so that moved rows can be told apart.
  void FillWithRowLetters() {
    for (int row = 1; row <= screen().height; ++row) {
      for (int column = 1; column <= screen().width; ++column) {
        // Row 25 gets 'Y' and row 43, past 'Z', gets 'k' (65 + 42 = 107). The attribute lets a
        // test check that a row kept its colours as well as its letter.
        screen().At(row, column) = {static_cast<uint8_t>('A' + row - 1), 0x1E};
      }
    }
  }
  // Sets the fields directly, without moving a console that already exists; call it before
  // constructing the TextConsole that is to start here.
  void PlaceCursor(int row, int column) {
    screen().cursor_row = row;
    screen().cursor_column = column;
  }

  // Must stay declared before pc, which is bound to a part of it: members are initialized in
  // declaration order.
  host::OffscreenPc machine_;
  machine::Pc& pc = machine_.pc;
};

std::string RowOf(char letter, int width) {
  return std::string(static_cast<size_t>(width), letter);
}

TEST(TextConsoleTest, BannerSizedRowsEndAtRow21WhateverThePieces) {
  // Printed one character at a time, in pieces, or whole: the same screen and position.
  for (const size_t piece_length : {size_t{1}, size_t{7}, size_t{74}}) {
    SCOPED_TRACE(piece_length);
    ConsoleOnPc on;
    TextConsole console(on.pc);
    console.ClearScreen();
    std::vector<std::string> rows;
    for (int row = 1; row <= 20; ++row) {
      // Lengths vary from 2 (row 7: 77 % 75) to 70 (row 20: 220 % 75), so a piece length of 74
      // prints each row whole. The letters run from 'b' to 'u'.
      rows.push_back(std::string(static_cast<size_t>(row * 11 % 75), static_cast<char>('a' + row)));
      for (size_t at = 0; at < rows.back().size(); at += piece_length) {
        console.PrintText(std::string_view(rows.back()).substr(at, piece_length));
      }
      console.PrintLineEnd();
    }
    for (int row = 1; row <= 20; ++row) {
      std::string expected = rows[static_cast<size_t>(row - 1)];
      // Padding to the full width also checks that nothing was written to the right of the text.
      expected.resize(80, ' ');
      EXPECT_EQ(on.Row(row), expected) << "row " << row;
    }
    EXPECT_EQ(on.Row(21), RowOf(' ', 80));
    // Twenty line ends from row 1 lead to row 21, and the hidden cursor has followed them there.
    EXPECT_EQ(console.print_position(), (TextPosition{21, 1}));
    EXPECT_EQ(on.screen().cursor_row, 21);
    EXPECT_EQ(on.screen().cursor_column, 1);
    EXPECT_FALSE(on.screen().cursor_visible);
  }
}

TEST(TextConsoleTest, FailureReportAfterTheBannerLandsOnRow22) {
  ConsoleOnPc on;
  TextConsole console(on.pc);
  console.ClearScreen();
  for (int row = 1; row <= 20; ++row) {
    console.PrintText(std::string(74, '*'));
    console.PrintLineEnd();
  }
  // The runtime is given only the PC, not the console above, so it has to find the place where the
  // banner stopped from the PC's state. Build it after the banner is printed.
  Runtime runtime(on.pc, ModuleRecord{"MONOMIRV", {}});
  testing::internal::CaptureStdout();  // with nothing shown, the report also goes there
  runtime.WriteConsole("\r\nOverflow");
  testing::internal::GetCapturedStdout();
  // Printing already stands at column 1 of row 21, so the report's leading CR LF leaves that row
  // empty and the text starts on row 22.
  EXPECT_EQ(on.Row(21), RowOf(' ', 80));
  EXPECT_EQ(on.Row(22).substr(0, 9), "Overflow ");
}

TEST(TextConsoleTest, PrintedCellsCarryTheTextAttribute) {
  ConsoleOnPc on;
  TextConsole console(on.pc);
  console.ClearScreen();
  console.PrintText("\xB0\xB1\xB2\xDB");
  // The same four codes as the string's bytes (0xB0 is 176, 0xDB is 219), kept unsigned so that
  // they compare equal to the cell's character whether or not plain char is signed.
  const uint8_t shades[] = {176, 177, 178, 219};
  for (int column = 1; column <= 4; ++column) {
    EXPECT_EQ(on.screen().At(1, column),
              (machine::TextCell{shades[column - 1], TextConsole::kTextAttribute}));
  }
}

TEST(TextConsoleTest, FitCheckAndWrap) {
  struct Case {
    const char* name;
    int width;
    int prefix_length;  // characters printed first, from column 1 of row 1
    int text_length;    // then one string of this length; its last character is 'z'
    // Cells of the string's first and last characters, then the print position afterwards. An end
    // column of width + 1, such as 81, is the pending wrap.
    TextPosition first_at, last_at, end;
  };
  // A string longer than the rest of the row gets a line end first, unless printing is already at
  // column 1. On 40 columns after one character, 39 are left for 74, so the string starts on row
  // 2, fills it with 40 and puts 34 on row 3, ending at column 35.
  const Case cases[] = {
      {"a full row leaves the wrap pending", 80, 0, 80, {1, 1}, {1, 80}, {1, 81}},
      {"the 81st character wraps", 80, 0, 81, {1, 1}, {2, 1}, {2, 2}},
      {"a two-character string at column 80 starts the next row",
       80,
       79,
       2,
       {2, 1},
       {2, 2},
       {2, 3}},
      {"a one-character string at column 80 stays", 80, 79, 1, {1, 80}, {1, 80}, {1, 81}},
      {"after a full row the next string starts a row", 80, 80, 1, {2, 1}, {2, 1}, {2, 2}},
      {"a 74-character row wraps on 40 columns", 40, 0, 74, {1, 1}, {2, 34}, {2, 35}},
      {"too long for the rest of the row: a line end first", 40, 1, 74, {2, 1}, {3, 34}, {3, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleOnPc on(c.width, 25);
    TextConsole console(on.pc);
    console.ClearScreen();
    // With a prefix length of 0 this prints an empty string, which must leave the position at row
    // 1, column 1.
    console.PrintText(std::string(static_cast<size_t>(c.prefix_length), 'p'));
    // A string of length 1 is just "z", which is why the check of the first cell uses text.front()
    // rather than 'a'.
    const std::string text = std::string(static_cast<size_t>(c.text_length - 1), 'a') + "z";
    console.PrintText(text);
    EXPECT_EQ(on.screen().At(c.first_at.row, c.first_at.column).character,
              static_cast<uint8_t>(text.front()));
    EXPECT_EQ(on.screen().At(c.last_at.row, c.last_at.column).character, 'z');
    EXPECT_EQ(console.print_position(), c.end);
  }
}

// Position (1, 81) is a pending wrap. The line end takes its place instead of adding to it, so
// printing goes to row 2, not row 3; the second call then leaves row 2 empty.
TEST(TextConsoleTest, LineEndAfterAFullRowMovesOneRow) {
  ConsoleOnPc on;
  TextConsole console(on.pc);
  console.ClearScreen();
  console.PrintText(RowOf('a', 80));
  console.PrintLineEnd();
  EXPECT_EQ(console.print_position(), (TextPosition{2, 1}));
  console.PrintLineEnd();
  EXPECT_EQ(console.print_position(), (TextPosition{3, 1}));
  EXPECT_EQ(on.Row(2), RowOf(' ', 80));
}

// The three ways to leave row 24 must each scroll rows 1 to 24 up by exactly one and leave row 25
// alone.
TEST(TextConsoleTest, LineEndOnTheLastPrintRowScrollsThePrintAreaOnly) {
  struct Case {
    const char* name;
    int start_column;  // on row 24 of 25
    void (*end_line)(TextConsole&);
    TextPosition end;
  };
  const Case cases[] = {
      {"PrintLineEnd", 80, [](TextConsole& console) { console.PrintLineEnd(); }, {24, 1}},
      {"automatic wrap",
       1,
       [](TextConsole& console) { console.PrintText(RowOf('z', 81)); },
       {24, 2}},
      {"fit check", 80, [](TextConsole& console) { console.PrintText("zz"); }, {24, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleOnPc on;
    on.FillWithRowLetters();
    on.PlaceCursor(24, c.start_column);
    TextConsole console(on.pc);
    c.end_line(console);
    // 'A' + row is the letter of the row below, so this expects one step up. Row 23 is left out
    // because it receives the old row 24, which the wrap case has overwritten with 'z'.
    for (int row = 1; row <= 22; ++row) {
      EXPECT_EQ(on.Row(row), RowOf(static_cast<char>('A' + row), 80)) << "row " << row;
    }
    // Column 80 is beyond what any case prints after its scroll, so it shows that the new row came
    // in blank.
    EXPECT_EQ(on.screen().At(24, 80), kBlank);
    EXPECT_EQ(on.Row(25), RowOf('Y', 80));
    EXPECT_EQ(on.screen().At(25, 1).attribute, 0x1E);
    EXPECT_EQ(console.print_position(), c.end);
  }
}

TEST(TextConsoleTest, CursorFoundOnTheBottomRowStartsOneRowUpAfterOneScroll) {
  ConsoleOnPc on(80, 43);
  on.FillWithRowLetters();
  on.PlaceCursor(43, 5);
  TextConsole console(on.pc);
  // The position is already given as row 42 before anything is printed; the column is kept.
  EXPECT_EQ(console.print_position(), (TextPosition{42, 5}));
  console.PrintText("x");
  console.PrintText("y");
  EXPECT_EQ(on.Row(41), RowOf(static_cast<char>('A' + 41), 80));  // moved up once, not twice
  // Column 5 survives the scroll: four blanks, the two characters and 74 blanks make up the 80
  // columns.
  EXPECT_EQ(on.Row(42), "    xy" + RowOf(' ', 74));
  EXPECT_EQ(on.Row(43), RowOf(static_cast<char>('A' + 42), 80));
}

TEST(TextConsoleTest, ClearScreenBlanksEveryTextMode) {
  const std::pair<int, int> modes[] = {{80, 25}, {40, 25}, {80, 43}, {80, 50}};
  for (const auto& [width, height] : modes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ConsoleOnPc on(width, height);
    on.FillWithRowLetters();
    on.PlaceCursor(7, 7);
    TextConsole console(on.pc);
    console.PrintText("abc");
    console.ClearScreen();
    for (const machine::TextCell& cell : on.screen().cells) ASSERT_EQ(cell, kBlank);
    EXPECT_EQ(console.print_position(), (TextPosition{1, 1}));
    // Printing never reaches the bottom row.
    for (int row = 1; row < height + 5; ++row) {
      console.PrintText(RowOf('r', width));
      console.PrintLineEnd();
    }
    EXPECT_EQ(console.print_position(), (TextPosition{height - 1, 1}));
    EXPECT_EQ(on.Row(height - 2), RowOf('r', width));
    EXPECT_EQ(on.Row(height), RowOf(' ', width));
  }
}

TEST(TextConsoleTest, HiddenCursorMovesOnlyOnClearScreenAndLineEnd) {
  ConsoleOnPc on;
  on.PlaceCursor(5, 7);
  TextConsole console(on.pc);
  // Captures by reference, so each call reads the cursor as it is at that moment.
  auto cursor = [&on] {
    return std::pair{TextPosition{on.screen().cursor_row, on.screen().cursor_column},
                     on.screen().cursor_visible};
  };
  console.PrintText("abc");
  EXPECT_EQ(cursor(), std::pair(TextPosition{5, 7}, true));
  console.PrintLineEnd();
  EXPECT_EQ(cursor(), std::pair(TextPosition{6, 1}, false));
  // 85 characters from row 6 wrap onto row 7, yet the cursor stays on row 6.
  console.PrintText(RowOf('w', 85));  // characters and the automatic wrap leave it
  EXPECT_EQ(cursor(), std::pair(TextPosition{6, 1}, false));
  console.ClearScreen();
  EXPECT_EQ(cursor(), std::pair(TextPosition{1, 1}, false));
}

// What a list of steps writes to redirected standard output; a step "\n" is PrintLineEnd.
std::string RedirectedBytes(ConsoleOnPc& on, const std::vector<std::string>& steps) {
  TextConsole console(on.pc);
  // Capturing starts before ClearScreen, so a byte written by clearing would show up in the
  // result; the expected strings contain none.
  testing::internal::CaptureStdout();
  console.ClearScreen();
  for (const std::string& step : steps) {
    if (step == "\n") {
      console.PrintLineEnd();
    } else {
      console.PrintText(step);
    }
  }
  return testing::internal::GetCapturedStdout();
}

// Text goes out unwrapped within a string, but the column count still decides on line ends between
// strings. Printed one by one on 40 columns, the 41st of 74 characters gets CR LF before it, while
// a single string of 100 characters stays in one piece.
TEST(TextConsoleTest, RedirectedOutputIsBytesWithAColumnCountForTheFitCheck) {
  struct Case {
    const char* name;
    int width;
    std::vector<std::string> steps;
    std::string bytes;
  };
  const std::string long_row = RowOf('l', 100);
  const Case cases[] = {
      {"codes 32 to 255 as they are", 80, {" ~\x7F\xB0\xDB\xFF", "\n"}, " ~\x7F\xB0\xDB\xFF\r\n"},
      {"empty rows are line ends only", 80, {"a", "\n", "\n", "\n", "b"}, "a\r\n\r\n\r\nb"},
      {"a two-character string at column 80",
       80,
       {RowOf('a', 79), "bc"},
       RowOf('a', 79) + "\r\nbc"},
      {"a one-character string at column 80",
       80,
       {RowOf('a', 79), "b", "\n"},
       RowOf('a', 79) + "b\r\n"},
      {"no wrap within a long string, one line end after it",
       80,
       {long_row, "\n"},
       long_row + "\r\n"},
      {"after a long string the next one starts a line", 80, {long_row, "x"}, long_row + "\r\nx"},
      {"an empty string never asks for a line end", 80, {long_row, "", "\n"}, long_row + "\r\n"},
      {"a 74-character row printed by characters on 40 columns", 40,
       std::vector<std::string>(74, "*"), RowOf('*', 40) + "\r\n" + RowOf('*', 34)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleOnPc on(c.width, 25, /*output_redirected=*/true);
    EXPECT_EQ(RedirectedBytes(on, c.steps), c.bytes);
  }
}

TEST(TextConsoleTest, RedirectedOutputOnlyClearsTheScreen) {
  ConsoleOnPc on(80, 25, /*output_redirected=*/true);
  on.FillWithRowLetters();
  on.PlaceCursor(9, 9);
  // The returned bytes are not needed here; the call is made for what it does to the screen.
  RedirectedBytes(on, {"abc", "\n", "def"});
  for (const machine::TextCell& cell : on.screen().cells) ASSERT_EQ(cell, kBlank);
  // The list contains a line end, which would have moved the cursor to row 2 on a console that
  // prints to the screen.
  EXPECT_EQ(on.screen().cursor_row, 1);
  EXPECT_EQ(on.screen().cursor_column, 1);
}

}  // namespace
}  // namespace mirval
