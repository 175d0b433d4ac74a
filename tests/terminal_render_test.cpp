#include "host/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "host/terminal/plain_text.h"
#include "machine/font8x8.h"

namespace host {
namespace {

// What a terminal with line wrap off makes of the presenter's output: cursor positioning,
// clearing, colours (24-bit and 256-colour) and UTF-8 characters. Counts the cells written.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

  void Apply(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b') {
        ASSERT_LT(at + 1, bytes.size());
        ASSERT_EQ(bytes[at + 1], '[');
        size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        Control(Numbers(bytes.substr(at + 2, end - at - 2)), bytes[end]);
        at = end + 1;
      } else {
        Print(NextCharacter(bytes, at));
      }
    }
  }

  int cells_written() const { return cells_written_; }

  // How the cell looks, whatever way it was drawn: one-colour cells as a half block of one
  // colour, the rest as character and colours.
  using Look = std::tuple<char32_t, machine::Rgb, machine::Rgb>;
  Look LookAt(int row, int column) const {
    const Cell& cell = cells_[static_cast<size_t>(row * columns_ + column)];
    return LookOf(cell.character, cell.foreground.value_or(kUnset),
                  cell.background.value_or(kUnset));
  }
  static Look LookOf(char32_t character, machine::Rgb foreground, machine::Rgb background) {
    if (character == U' ') return {kUpperHalfBlock, background, background};
    if (character == kFullBlock) return {kUpperHalfBlock, foreground, foreground};
    return {character, foreground, background};
  }

 private:
  static constexpr machine::Rgb kUnset{1, 2, 3};  // a colour no test draws: the terminal's default
  struct Cell {
    char32_t character = U'?';
    std::optional<machine::Rgb> foreground, background;
  };

  static std::vector<int> Numbers(std::string_view text) {
    std::vector<int> numbers{0};
    for (char byte : text) {
      if (byte == ';') {
        numbers.push_back(0);
      } else {
        EXPECT_TRUE(byte >= '0' && byte <= '9') << "unexpected parameter byte";
        numbers.back() = numbers.back() * 10 + (byte - '0');
      }
    }
    return numbers;
  }

  static char32_t NextCharacter(std::string_view bytes, size_t& at) {
    const auto lead = static_cast<uint8_t>(bytes[at++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    auto character = static_cast<char32_t>(more == 0 ? lead : lead & (0x3F >> more));
    for (; more > 0; --more) {
      character = (character << 6) | (static_cast<uint8_t>(bytes[at++]) & 0x3Fu);
    }
    return character;
  }

  void Control(const std::vector<int>& numbers, char final_byte) {
    switch (final_byte) {
      case 'H':
        row_ = numbers[0] - 1, column_ = numbers.size() > 1 ? numbers[1] - 1 : 0;
        break;
      case 'J':
        EXPECT_EQ(numbers[0], 2);
        for (Cell& cell : cells_) cell = Cell{U' ', foreground_, background_};
        break;
      case 'm':
        Colours(numbers);
        break;
      default:
        ADD_FAILURE() << "unexpected control " << final_byte;
    }
  }

  void Colours(const std::vector<int>& numbers) {
    for (size_t at = 0; at < numbers.size(); ++at) {
      if (numbers[at] == 0) {
        foreground_ = background_ = std::nullopt;
        continue;
      }
      std::optional<machine::Rgb>& target = numbers[at] == 38 ? foreground_ : background_;
      ASSERT_TRUE(numbers[at] == 38 || numbers[at] == 48);
      if (numbers[at + 1] == 2) {
        target = machine::Rgb{static_cast<uint8_t>(numbers[at + 2]),
                              static_cast<uint8_t>(numbers[at + 3]),
                              static_cast<uint8_t>(numbers[at + 4])};
        at += 4;
      } else {
        target = PaletteColour(numbers[at + 2]);
        at += 2;
      }
    }
  }

  void Print(char32_t character) {
    ASSERT_TRUE(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_)
        << "write at an unknown or outside position";
    cells_[static_cast<size_t>(row_ * columns_ + column_)] =
        Cell{character, foreground_, background_};
    ++cells_written_;
    if (column_ < columns_ - 1) ++column_;  // line wrap is off: the last column stays
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = -1, column_ = -1;
  std::optional<machine::Rgb> foreground_, background_;
  int cells_written_ = 0;
};

// The terminal shows the frame (every cell of the terminal the frame covers).
void ExpectShows(const ModelTerminal& terminal, const CellGrid& frame,
                 ColourDepth depth = ColourDepth::kTrueColour) {
  const auto shown = [depth](machine::Rgb colour) {
    return depth == ColourDepth::kTrueColour ? colour : PaletteColour(NearestPaletteEntry(colour));
  };
  int wrong = 0;
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const TerminalCell& cell = frame.At(row, column);
      const auto expected =
          ModelTerminal::LookOf(cell.character, shown(cell.foreground), shown(cell.background));
      if (terminal.LookAt(row, column) != expected && ++wrong <= 3) {
        ADD_FAILURE() << "cell at row " << row << ", column " << column << " differs";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

machine::TextScreen SmallTextScreen() {
  machine::TextScreen screen;
  screen.Resize(6, 3);
  const std::string_view lines[] = {"Hello ", " ab cd", "xyz   "};
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 6; ++column) {
      screen.At(row, column).character =
          static_cast<uint8_t>(lines[row - 1][static_cast<size_t>(column - 1)]);
    }
  }
  screen.At(2, 2).attribute = 0x1E;  // yellow on blue
  return screen;
}

machine::GraphicsScreen SixteenColourScreen() {
  machine::GraphicsScreen screen;
  screen.colour_count = 16;
  for (size_t colour = 0; colour < 16; ++colour)
    screen.shown_colour[colour] = static_cast<uint8_t>(colour);
  return screen;
}

void FillRectangle(machine::GraphicsScreen& screen, int left, int top, int width, int height,
                   uint8_t colour) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x)
      screen.pixels[static_cast<size_t>(y * machine::GraphicsScreen::kWidthPx + x)] = colour;
  }
}

TEST(TextFrame, ShowsCharactersInAttributeColours) {
  machine::TextScreen screen = SmallTextScreen();
  screen.At(1, 1) = machine::TextCell{176, 0x9E};  // light shade; the blink bit shows no colour
  const CellGrid frame = TextFrame(screen, 80, 24);
  ASSERT_EQ(frame.columns, 6);
  ASSERT_EQ(frame.rows, 3);
  EXPECT_EQ(frame.At(0, 0),
            (TerminalCell{U'\u2591', machine::kStandardColours[14], machine::kStandardColours[1]}));
  EXPECT_EQ(frame.At(0, 1),
            (TerminalCell{U'e', machine::kStandardColours[7], machine::kStandardColours[0]}));
  EXPECT_EQ(frame.At(1, 1),
            (TerminalCell{U'a', machine::kStandardColours[14], machine::kStandardColours[1]}));
}

TEST(TextFrame, SmallerTerminalShowsTheTopLeftPart) {
  const CellGrid frame = TextFrame(SmallTextScreen(), 4, 2);
  ASSERT_EQ(frame.columns, 4);
  ASSERT_EQ(frame.rows, 2);
  EXPECT_EQ(frame.At(1, 2).character, U'b');
}

TEST(FrameWriter, RewritesOnlyTheChangedCells) {
  machine::TextScreen screen = SmallTextScreen();
  FrameWriter writer(ColourDepth::kTrueColour);
  ModelTerminal terminal(10, 5);
  terminal.Apply(writer.Update(TextFrame(screen, 10, 5)));
  EXPECT_EQ(terminal.cells_written(), 18);

  screen.At(1, 1).character = 'J';
  screen.At(3, 6) = machine::TextCell{'!', 0x4F};
  const CellGrid changed = TextFrame(screen, 10, 5);
  terminal.Apply(writer.Update(changed));
  ExpectShows(terminal, changed);
  EXPECT_EQ(terminal.cells_written(), 18 + 2);
  EXPECT_EQ(writer.Update(changed), "");
}

TEST(FrameWriter, WritesInFullAfterForgetOrAnotherSize) {
  FrameWriter writer(ColourDepth::kTrueColour);
  ModelTerminal terminal(10, 5);
  terminal.Apply(writer.Update(TextFrame(SmallTextScreen(), 10, 5)));
  writer.Forget();
  terminal.Apply(writer.Update(TextFrame(SmallTextScreen(), 10, 5)));
  EXPECT_EQ(terminal.cells_written(), 2 * 18);
  const CellGrid smaller = TextFrame(SmallTextScreen(), 4, 2);
  terminal.Apply(writer.Update(smaller));
  EXPECT_EQ(terminal.cells_written(), 2 * 18 + 8);
  ExpectShows(terminal, smaller);
}

// Frames that change in random places, in both colour depths: the terminal always ends up
// showing the last one, whatever the writer leaves out.
TEST(FrameWriter, TerminalFollowsEveryFrame) {
  for (const ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::kPalette256}) {
    std::mt19937 random(7);
    machine::GraphicsScreen screen = SixteenColourScreen();
    FrameWriter writer(depth);
    ModelTerminal terminal(41, 13);
    for (int frame_number = 0; frame_number < 20; ++frame_number) {
      const int left = static_cast<int>(random() % 300), top = static_cast<int>(random() % 180);
      FillRectangle(screen, left, top, 20, 20, static_cast<uint8_t>(random() % 16));
      const CellGrid frame = GraphicsFrame(screen, 41, 13);
      terminal.Apply(writer.Update(frame));
      ExpectShows(terminal, frame, depth);
    }
  }
}

// A block step: a 231 x 21 block placed by exclusive or over lettering.
TEST(FrameWriter, BlockStepIsWrittenInFewBytes) {
  machine::GraphicsScreen screen = SixteenColourScreen();
  FillRectangle(screen, 0, 0, 320, 200, 1);
  for (int x = 20; x < 300; x += 9) FillRectangle(screen, x, 40, 3, 120, 14);  // strokes
  for (int y = 50; y < 160; y += 15) FillRectangle(screen, 20, y, 280, 2, 12);
  FrameWriter writer(ColourDepth::kTrueColour);
  ModelTerminal terminal(160, 50);
  terminal.Apply(writer.Update(GraphicsFrame(screen, 160, 50)));

  for (int y = 90; y < 90 + 21; ++y) {
    for (int x = 40; x < 40 + 231; ++x)
      screen.pixels[static_cast<size_t>(y * machine::GraphicsScreen::kWidthPx + x)] ^= 0x0F;
  }
  const CellGrid step = GraphicsFrame(screen, 160, 50);
  const std::string bytes = writer.Update(step);
  terminal.Apply(bytes);
  ExpectShows(terminal, step);
  EXPECT_LT(bytes.size(), 16u * 1024);
}

TEST(FitPictureToTerminal, KeepsFourToThreeCentred) {
  struct Case {
    int columns, rows;
    PictureFit fit;
  };
  const Case cases[] = {
      {160, 50, {.left = 13, .top = 0, .columns = 133, .half_rows = 100, .rows = 50}},
      {80, 24, {.left = 8, .top = 0, .columns = 64, .half_rows = 48, .rows = 24}},
      {80, 50, {.left = 0, .top = 10, .columns = 80, .half_rows = 60, .rows = 30}},
      {81, 50, {.left = 0, .top = 9, .columns = 81, .half_rows = 61, .rows = 31}},
      {0, 24, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPictureToTerminal(c.columns, c.rows), c.fit) << c.columns << " x " << c.rows;
  }
}

// With the cell's pixel size told, the picture is 4:3 in the terminal's pixels: 640 x 480 in 80 x
// 24 cells of 9 x 20 pixels, in half blocks and in cells of one pixel row.
TEST(FitPictureToTerminal, KeepsFourToThreeInTheCellsPixels) {
  struct Case {
    CellShape shape;
    PictureFit fit;
  };
  const Case cases[] = {
      {{2, 10, 20}, {.left = 8, .top = 0, .columns = 64, .half_rows = 48, .rows = 24}},
      {{2, 9, 20}, {.left = 4, .top = 0, .columns = 71, .half_rows = 48, .rows = 24}},
      {{1, 10, 20}, {.left = 8, .top = 0, .columns = 64, .half_rows = 24, .rows = 24}},
      {{1, 0, 0}, {.left = 8, .top = 0, .columns = 64, .half_rows = 24, .rows = 24}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPictureToTerminal(80, 24, c.shape), c.fit)
        << c.shape.pixel_rows << " rows a cell, " << c.shape.width_px << " x " << c.shape.height_px;
  }
}

// Text drawn on the raster (the failure report) stays readable where cells are coarse: its
// characters over the picture, the cells around them blank; in a terminal fine enough, pixels.
TEST(GraphicsFrame, TheRastersTextAsCharactersWhereCellsAreCoarse) {
  machine::GraphicsScreen screen = SixteenColourScreen();
  FillRectangle(screen, 0, 0, 320, 200, 1);
  // "Hi" in the highest colour on colour 0 at the text grid's row 3, columns 6 and 7.
  for (const auto& [code, column] : {std::pair{uint8_t{'H'}, 5}, std::pair{uint8_t{'i'}, 6}}) {
    const auto glyph = machine::FontGlyph(code);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        screen.pixels[size_t((16 + y) * 320 + column * 8 + x)] =
            (glyph[size_t(y)] & (0x80 >> x)) != 0 ? 15 : 0;
      }
    }
  }
  const auto characters = [](const CellGrid& frame) {
    std::u32string found;
    for (const TerminalCell& cell : frame.cells) {
      if (cell.character != kUpperHalfBlock && cell.character != U' ') found += cell.character;
    }
    return found;
  };
  EXPECT_EQ(characters(GraphicsFrame(screen, 80, 24)), U"Hi");
  EXPECT_EQ(characters(GraphicsFrame(screen, 160, 50)), U"");
}

// A terminal whose locale is not UTF-8 gets ASCII and its own line-drawing set only, switched
// back to ASCII at the frame's end.
TEST(FrameWriter, WithoutUtf8SendsAsciiAndLineDrawing) {
  machine::TextScreen screen;
  const uint8_t codes[] = {0xC4, 0xB3, 0xDA, 0xB0, 0xB1, 0xB2, 0xDB, 'a', 0x82};  // ─│┌░▒▓█aé
  for (size_t at = 0; at < std::size(codes); ++at) {
    screen.At(1, 1 + int(at)) = machine::TextCell{codes[at], 0x07};
  }
  FrameWriter writer(ColourDepth::kPalette256, false);
  const std::string bytes = writer.Update(TextFrame(screen, 20, 2));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte >= 0; }));
  EXPECT_NE(bytes.find("\x1b(0qxlaaa"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b(Ba?"), std::string::npos) << bytes;
  EXPECT_TRUE(bytes.ends_with("\x1b(B") || bytes.rfind("\x1b(B") > bytes.rfind("\x1b(0"));
}

TEST(GraphicsFrame, PicturePixelsFillTheFitBlackAround) {
  machine::GraphicsScreen screen = SixteenColourScreen();
  FillRectangle(screen, 0, 0, 160, 100, 4);              // top left red
  FillRectangle(screen, 160, 100, 160, 100, 2);          // bottom right green
  FillRectangle(screen, 0, 196, 4, 4, 15);               // bottom-left corner white
  const CellGrid frame = GraphicsFrame(screen, 80, 50);  // the picture: 80 x 30 cells at row 10
  const machine::Rgb black = machine::kStandardColours[0];
  const auto half_block = [](machine::Rgb top, machine::Rgb bottom) {
    return TerminalCell{kUpperHalfBlock, top, bottom};
  };
  EXPECT_EQ(frame.At(9, 0), half_block(black, black));
  EXPECT_EQ(frame.At(10, 0),
            half_block(machine::kStandardColours[4], machine::kStandardColours[4]));
  EXPECT_EQ(frame.At(39, 79),
            half_block(machine::kStandardColours[2], machine::kStandardColours[2]));
  EXPECT_EQ(frame.At(39, 0), half_block(black, machine::kStandardColours[15]));
  EXPECT_EQ(frame.At(40, 40), half_block(black, black));
}

// Shrunk to 133 x 100 cell halves, a one-pixel line stays unbroken.
TEST(GraphicsFrame, OnePixelStrokesStayWhole) {
  machine::GraphicsScreen screen = SixteenColourScreen();
  FillRectangle(screen, 0, 0, 320, 200, 1);
  FillRectangle(screen, 101, 0, 1, 200, 15);  // vertical, full height
  FillRectangle(screen, 0, 51, 90, 1, 14);    // horizontal, left of it
  const CellGrid frame = GraphicsFrame(screen, 160, 50);
  const PictureFit fit = FitPictureToTerminal(160, 50);
  const auto half = [&](int half_row, int column) {
    const TerminalCell& cell = frame.At(fit.top + half_row / 2, fit.left + column);
    return half_row % 2 == 0 ? cell.foreground : cell.background;
  };
  for (int half_row = 0; half_row < fit.half_rows; ++half_row) {
    bool white = false;
    for (int column = 0; column < fit.columns; ++column) {
      white = white || half(half_row, column) == machine::kStandardColours[15];
    }
    EXPECT_TRUE(white) << "half row " << half_row;
  }
  const int yellow_half_row = 51 * fit.half_rows / 200;
  for (int column = 0; column < 90 * fit.columns / 320; ++column) {
    EXPECT_EQ(half(yellow_half_row, column), machine::kStandardColours[14]) << "column " << column;
  }
}

TEST(NearestPaletteEntry, StandardColoursFindTheirNearestEntries) {
  struct Case {
    machine::Rgb colour;
    int entry;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00}, 16},  {{0xFF, 0xFF, 0xFF}, 231}, {{0x00, 0x00, 0xAA}, 19},
      {{0xAA, 0x55, 0x00}, 130}, {{0x55, 0xFF, 0x55}, 83},  {{0xAA, 0xAA, 0xAA}, 248},
      {{0x55, 0x55, 0x55}, 240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestPaletteEntry(c.colour), c.entry)
        << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
  }
}

// A screen with the given rows of code page codes from row 1, blank elsewhere.
machine::TextScreen PlainScreen(const std::vector<std::string>& rows) {
  machine::TextScreen screen;
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < rows[row].size(); ++column) {
      screen.At(static_cast<int>(row) + 1, static_cast<int>(column) + 1).character =
          static_cast<uint8_t>(rows[row][column]);
    }
  }
  return screen;
}

// A teletype's text: what is new in each screen, in reading order, without trailing blanks;
// shades and lines in ASCII without UTF-8; a screen changed where it was written is written
// again from its top on a line of its own; no byte is a control but the line end. A code page
// symbol without an ASCII stand-in is a question mark.
TEST(PlainText, WritesWhatIsNewAsCharactersOnly) {
  struct Case {
    const char* what;
    bool utf8;
    std::vector<std::vector<std::string>> screens;
    std::vector<std::string> written;
    bool line_open = true;  // the last line written is unfinished
  };
  const Case cases[] = {
      {"shades in ASCII",
       false,
       {{" \xB0\xB1\xB2\xDB  ", "", "\xC9\xCD\xBB\xB3x\x01\x82"}},
       {" .:%#\n\n+-+|x??"}},
      {"shades in UTF-8", true, {{"\xB0\xDB \x82"}}, {"\u2591\u2588 \u00E9"}},
      {"a row written as it grows",
       false,
       {{"ab"}, {"abc"}, {"abc", "", "d"}, {"abc", "", "d"}},
       {"ab", "c", "\n\nd", ""}},
      {"a cleared screen, then another", false, {{"ab"}, {}, {"x"}}, {"ab", "\n", "x"}},
      {"a cleared screen at the end", false, {{"ab"}, {}}, {"ab", "\n"}, false},
      {"written in a row already passed",
       false,
       {{"a", "b"}, {"a  c", "b"}},
       {"a\nb", "\na  c\nb"}},
  };
  for (const Case& c : cases) {
    PlainText text(c.utf8);
    ASSERT_EQ(c.screens.size(), c.written.size());
    for (size_t i = 0; i < c.screens.size(); ++i) {
      EXPECT_EQ(text.Update(PlainScreen(c.screens[i])), c.written[i]) << c.what << ", screen " << i;
    }
    // The end: the prompt on a line of its own.
    EXPECT_EQ(text.Finish(), c.line_open ? "\n" : "") << c.what;
    EXPECT_EQ(text.Finish(), "") << c.what;
  }
}

}  // namespace
}  // namespace host
