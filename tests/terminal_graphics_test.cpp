/*
 * Follows the terminal display from the first question to the last pixel. Bytes from a terminal go
 * through TerminalAnswers, which keeps the answers and hands back the keys; these abilities, with
 * the user's choice, decide the raster form. PixelLayout then places the 320 by 200 picture among
 * the terminal's pixels, and PixelPresenter turns each frame into bytes for that form. The tests
 * decode those bytes with test::PixelTerminal and compare the result with a screen worked out
 * separately by test::ExpectedScreen. A presenter remembers what it has sent, so its updates must
 * be applied to one terminal in order.
 */
#include "host/terminal/terminal_graphics.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/terminal_bounds.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_render.h"
#include "tests/pixel_terminal.h"
#include "tests/skip_missing.h"

namespace host {

// Lets GoogleTest name the form in a failed comparison. It stands in the namespace of RasterForm
// so that argument-dependent lookup finds it.
void PrintTo(RasterForm form, std::ostream* out) {
  *out << (form == RasterForm::kKitty ? "kitty" : form == RasterForm::kSixel ? "sixel" : "blocks");
}

namespace {

// --- Reading the terminal's answers out of what it sends.

struct AnswerCase {
  const char* what;
  std::vector<std::string> reads;  // as they come, one read each
  std::string keys;                // what is left for the key decoder
  // True by default because all but one of the cases below end with an answer to the device
  // attributes query.
  bool kitty = false, sixel = false, attributes = true;
  int cell_width_px = 0, cell_height_px = 0;  // 0: not answered
};

// Size answers give the height first: "6;20;10t" is a cell 10 wide and 20 high. A size outside 1
// to 256 drops the whole answer, so 20 by 257 leaves neither side known. The number 4 means sixel
// among the later attributes, not as the first. Literals starting with the 8-bit CSI are split in
// two because the digit after it would otherwise join the hex escape.
TEST(TerminalAnswers, TakesTheAnswersOutAndLeavesTheKeys) {
  const AnswerCase cases[] = {
      {"kitty and sixel", {"\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c"}, "", true, true},
      {"a multiplexer's own answer", {"\x1b[?1;2c"}, ""},
      {"a plain console", {"\x1b[?6c"}, ""},
      {"4 as the terminal's class is no sixel", {"\x1b[?4;6c"}, ""},
      {"the graphics query refused", {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c"}, ""},
      {"another image's answer", {"\x1b_Gi=7;OK\x1b\\\x1b[?62c"}, ""},
      {"the cell size", {"\x1b[6;20;10t\x1b[?62c"}, "", false, false, true, 10, 20},
      {"keys typed before, between and after",
       {"a\x1b[A\x1b_Gi=31;OK\x1b\\b\x1b[6~\x1b[?64;4cc"},
       "a\x1b[Ab\x1b[6~c",
       true,
       true},
      {"keys like the start of an answer", {"\x1b[6;5~\x1b_x\x1b\x1b[?1c"}, "\x1b[6;5~\x1b_x\x1b"},
      {"answers split over reads",
       {"\x1b", "_Gi=3", "1;OK\x1b", "\\\x1b[", "?62;", "4c"},
       "",
       true,
       true},
      {"no answer yet: the bytes that begin one are no keys",
       {"x\x1b[?6"},
       "x",
       false,
       false,
       false},
      {"8-bit CSI answers",
       {"\x9b"
        "6;20;10t\x9b?62;4c"},
       "",
       false,
       true,
       true,
       10,
       20},
      {"a typed character holding the byte of the 8-bit CSI", {"\xc3\x9b\x1b[?62c"}, "\xc3\x9b"},
      {"a cell of 257 pixels is no answer", {"\x1b[6;20;257t\x1b[?62c"}, ""},
      {"a cell of 0 pixels is no answer", {"\x1b[6;0;10t\x1b[?62c"}, ""},
      {"a cell of 20,000,000 pixels is no answer", {"\x1b[6;20000000;10t\x1b[?62c"}, ""},
      {"the largest cell", {"\x1b[6;256;256t\x1b[?62c"}, "", false, false, true, 256, 256},
  };
  for (const AnswerCase& c : cases) {
    TerminalAnswers answers;
    std::string keys;
    // Feed returns the bytes it knows to be keys and holds back a tail that may begin an answer,
    // so an answer cut anywhere between reads is still recognised as one.
    for (const std::string& read : c.reads) keys += answers.Feed(read);
    answers.Finish();
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(answers.kitty_graphics(), c.kitty) << c.what;
    EXPECT_EQ(answers.sixel(), c.sixel) << c.what;
    EXPECT_EQ(answers.device_attributes_answered(), c.attributes) << c.what;
    // A size that was not answered, or was refused, is empty; value_or turns it into the 0 used in
    // the table.
    EXPECT_EQ(answers.cell_width_px().value_or(0), c.cell_width_px) << c.what;
    EXPECT_EQ(answers.cell_height_px().value_or(0), c.cell_height_px) << c.what;
  }
}

// The answers beside the graphics protocols: the text area's pixels (xterm answers that and not
// the cell size), the sixel geometry limit, and the pen's settings asked back.
TEST(TerminalAnswers, TakesTheTextAreaTheSixelLimitAndTheColourAsked) {
  // The order of the numbers differs between answers: the text area gives height before width, 460
  // then 800, while the sixel limit gives width before height, 1000 then 780. True colour counts
  // as proven when 12, 34, 56 come back unchanged; a palette entry such as 48;5;23 means the
  // terminal rounded it.
  struct Case {
    const char* what;
    std::string read;
    std::string keys;
    int text_width = 0, text_height = 0, sixel_width = 0, sixel_height = 0;
    bool true_colour = false;
  };
  const Case cases[] = {
      {"xterm's answers",
       "\x1b[4;460;800t\x1b[?2;0;1000;780S\x1bP1$r0;48:2::12:34:56m\x1b\\\x1b[?63;4c", "", 800, 460,
       1000, 780, true},
      {"the colour with semicolons", "\x1bP1$r48;2;12;34;56m\x1b\\\x1b[?62c", "", 0, 0, 0, 0, true},
      {"the colour rounded to a palette entry", "\x1bP1$r0;48;5;23m\x1b\\\x1b[?62c", ""},
      {"the settings question not understood", "\x1bP0$r\x1b\\\x1b[?62c", ""},
      {"the sixel limit refused", "\x1b[?2;3;0S\x1b[?62;4c", ""},
      {"a key between", "\x1b[4;460;800tq\x1b[?62c", "q", 800, 460},
      {"keys like the start of an answer", "\x1bPx\x1b[4~\x1b[?62c", "\x1bPx\x1b[4~"},
  };
  for (const Case& c : cases) {
    TerminalAnswers answers;
    const std::string keys = answers.Feed(c.read);
    answers.Finish();
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_TRUE(answers.device_attributes_answered()) << c.what;
    EXPECT_EQ(answers.text_width_px().value_or(0), c.text_width) << c.what;
    EXPECT_EQ(answers.text_height_px().value_or(0), c.text_height) << c.what;
    EXPECT_EQ(answers.sixel_width_px().value_or(0), c.sixel_width) << c.what;
    EXPECT_EQ(answers.sixel_height_px().value_or(0), c.sixel_height) << c.what;
    EXPECT_EQ(answers.true_colour(), c.true_colour) << c.what;
  }
}

// Goes through all 16 sets of questions, one bit of the counter for each. Terminals answer queries
// in the order they get them, so once the device attributes arrive no earlier answer is still to
// come.
TEST(TerminalAnswers, TheDeviceAttributesComeLastSoTheirAnswerEndsTheWait) {
  for (int asked = 0; asked < 16; ++asked) {
    TerminalQuestions questions;
    questions.kitty = (asked & 1) != 0;
    questions.cell_size = (asked & 2) != 0;
    questions.sixel_limit = (asked & 4) != 0;
    questions.true_colour = (asked & 8) != 0;
    const std::string queries = TerminalQueries(questions);
    EXPECT_TRUE(queries.ends_with("\x1b[c"));
    // Comparing the search result with the flag checks both ways: the query is there when asked
    // for and absent when not.
    EXPECT_EQ(queries.find("\x1b_G") != std::string::npos, questions.kitty);
    EXPECT_EQ(queries.find("\x1b[16t\x1b[14t") != std::string::npos, questions.cell_size);
    EXPECT_EQ(queries.find("\x1b[?2;1;0S") != std::string::npos, questions.sixel_limit);
    // The colour set to be asked back is reset before anything is drawn.
    EXPECT_EQ(queries.find("\x1bP$qm\x1b\\\x1b[0m") != std::string::npos, questions.true_colour);
  }
}

// What the environment says: multiplexers (whose TERM may say screen for either), the colours
// inside them, and the locale's character set.
TEST(SurroundingsOf, MultiplexersColoursAndTheLocale) {
  // TMUX decides for tmux even though TERM says screen there. Inside screen COLORTERM is not
  // believed: the depth stays at 256 colours and true colour may not be asked about. For the
  // character set LC_ALL goes before LANG, so LC_ALL=C gives no UTF-8 beside LANG=C.UTF-8, and
  // both the spellings UTF-8 and utf8 count.
  struct Case {
    std::map<std::string, std::string> environment;
    Multiplexer multiplexer;
    ColourDepth depth;
    bool utf8;
    bool may_ask;
  };
  using D = ColourDepth;
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"LANG", "en_US.UTF-8"}},
       Multiplexer::kNone,
       D::kPalette256,
       true,
       true},
      {{{"TERM", "xterm-kitty"}, {"COLORTERM", "truecolor"}, {"LC_ALL", "C"}, {"LANG", "C.UTF-8"}},
       Multiplexer::kNone,
       D::kTrueColour,
       false,
       true},
      {{{"TERM", "screen"},
        {"TMUX", "/tmp/tmux-0/default,1,0"},
        {"COLORTERM", "truecolor"},
        {"LC_CTYPE", "de_DE.utf8"}},
       Multiplexer::kTmux,
       D::kTrueColour,
       true,
       true},
      {{{"TERM", "screen.xterm-256color"}, {"STY", "12.pts-0.host"}, {"COLORTERM", "truecolor"}},
       Multiplexer::kScreen,
       D::kPalette256,
       false,
       false},
      {{{"TERM", "screen-256color"}}, Multiplexer::kScreen, D::kPalette256, false, false},
      {{{"TERM", "linux"}, {"LANG", ""}, {"LC_ALL", ""}},
       Multiplexer::kNone,
       D::kPalette256,
       false,
       false},
  };
  for (const Case& c : cases) {
    // Takes the place of getenv: a null pointer for a variable that is not set, which differs from
    // an empty one. The returned pointers stay valid because the map belongs to the case.
    const TerminalSurroundings found = SurroundingsOf([&c](const char* name) -> const char* {
      const auto value = c.environment.find(name);
      return value == c.environment.end() ? nullptr : value->second.c_str();
    });
    const std::string what = c.environment.at("TERM");
    EXPECT_EQ(found.multiplexer, c.multiplexer) << what;
    EXPECT_EQ(found.colour_depth, c.depth) << what;
    EXPECT_EQ(found.utf8, c.utf8) << what;
    EXPECT_EQ(found.may_ask_true_colour, c.may_ask) << what;
  }
}

// A terminal that takes no escape sequence: no TERM, an empty one, or TERM=dumb exactly (a
// dumb-something takes some).
TEST(SurroundingsOf, NoTermOrTermDumbTakesNoEscapes) {
  const std::pair<const char*, bool> cases[] = {{nullptr, true},  {"", true},
                                                {"dumb", true},   {"dumb-emacs-ansi", false},
                                                {"xterm", false}, {"vt100", false}};
  for (const auto& [term, dumb] : cases) {
    // Answers for TERM alone, so nothing from the real environment can sway the result.
    const TerminalSurroundings found = SurroundingsOf(
        [term](const char* name) { return std::string_view(name) == "TERM" ? term : nullptr; });
    EXPECT_EQ(found.dumb, dumb) << (term == nullptr ? "no TERM" : term);
  }
}

// A form asked for by name that the terminal did not answer for is said at the end.
TEST(ForcedFormNote, SaysWhenTheTerminalDidNotAnswerForTheForm) {
  using Choice = TerminalGraphicsChoice;
  // The four flags are kitty, sixel, cell size known and sixel built, in that order, as in the
  // table of the next test.
  const TerminalAbilities none{false, false, true, true};
  const TerminalAbilities sixel{false, true, true, true};
  EXPECT_EQ(ForcedFormNote(Choice::kAuto, none, RasterForm::kBlocks, true), "");
  EXPECT_EQ(ForcedFormNote(Choice::kSixel, sixel, RasterForm::kSixel, true), "");
  EXPECT_NE(ForcedFormNote(Choice::kSixel, none, RasterForm::kSixel, true)
                .find("MIRVAL_TERMINAL_GRAPHICS=sixel: the terminal did not answer"),
            std::string::npos);
  EXPECT_NE(ForcedFormNote(Choice::kKitty, sixel, RasterForm::kKitty, false).find("kitty"),
            std::string::npos);
  EXPECT_NE(ForcedFormNote(Choice::kKitty, TerminalAbilities{}, RasterForm::kBlocks, true)
                .find("cell size"),
            std::string::npos);
}

// In auto kitty goes before sixel, and a form needs the terminal's answer. A form asked for by
// name is used without that answer, but sixel still falls back to blocks when the build has no
// encoder or the cell size is unknown, since pixels cannot be placed without it.
TEST(ChooseRasterForm, FollowsTheSettingAndTheTerminal) {
  using Choice = TerminalGraphicsChoice;
  struct Case {
    Choice choice;
    TerminalAbilities abilities;  // kitty, sixel, cell size known, sixel built
    RasterForm form;
  };
  const Case cases[] = {
      {Choice::kAuto, {true, true, true, true}, RasterForm::kKitty},
      {Choice::kAuto, {false, true, true, true}, RasterForm::kSixel},
      {Choice::kAuto, {false, true, true, false}, RasterForm::kBlocks},
      {Choice::kAuto, {false, false, true, true}, RasterForm::kBlocks},
      {Choice::kAuto, {true, true, false, true}, RasterForm::kBlocks},
      {Choice::kKitty, {false, false, true, true}, RasterForm::kKitty},
      {Choice::kSixel, {false, false, true, true}, RasterForm::kSixel},
      {Choice::kSixel, {false, false, true, false}, RasterForm::kBlocks},
      {Choice::kSixel, {false, true, false, true}, RasterForm::kBlocks},
      {Choice::kBlocks, {true, true, true, true}, RasterForm::kBlocks},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseRasterForm(c.choice, c.abilities), c.form)
        << static_cast<int>(c.choice) << " " << c.abilities.kitty_graphics << c.abilities.sixel
        << c.abilities.cell_size_known << c.abilities.sixel_built;
  }
}

// A thousand lying, broken and split answers: whatever the terminal sends, the answers stay
// within their bounds, and the layouts of the sizes they give are made without overflow (the
// sanitizer build runs this too).
TEST(TerminalAnswers, RandomAnswersStayWithinBounds) {
  // The seed is fixed so that a failing round, whose number the checks print, can be run again.
  std::mt19937 random(22);
  // Gives an index from 0 to count - 1. The count must not be 0, as count - 1 would then wrap to
  // the largest size_t.
  const auto pick = [&random](size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(random);
  };
  // Values on both sides of the limits: 256 and 257 for a cell, 2147483647 and 2147483648 for an
  // int, and twenty nines, too large even for 64 bits. The first six must remain small plain
  // numbers, because the column count below is made from them with stoi.
  const std::vector<std::string> numbers = {
      "0",          "1",        "8",          "20",
      "255",        "256",      "257",        "4096",
      "4097",       "16384",    "65535",      "2147483647",
      "2147483648", "20000000", "1000000000", "99999999999999999999",
      "",           "-1",       "007"};
  // Each percent sign is replaced by a number picked anew, so one form gives many different
  // answers, whole or malformed.
  const std::vector<std::string> forms = {"\x1b[6;%;%t",
                                          "\x9b"
                                          "6;%;%t",
                                          "\x1b[4;%;%t",
                                          "\x1b[8;%;%t",
                                          "\x1b[?%;%c",
                                          "\x9b?%;4c",
                                          "\x1b_Gi=%;OK\x1b\\",
                                          "\x1b_Gi=31;%\x1b\\",
                                          "\x1b[%;%R",
                                          "\x1b[?%$y",
                                          "%",
                                          "\x1b",
                                          "\x1b[",
                                          "\x1b_",
                                          "\x9b"};
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 1000; ++round) {
    std::string stream;
    for (size_t part = 0, parts = 1 + pick(6); part < parts; ++part) {
      // About one part in four is 1 to 12 bytes of pure noise instead of a form.
      if (pick(4) == 0) {
        for (size_t k = 0, count = 1 + pick(12); k < count; ++k) {
          stream += static_cast<char>(byte(random));
        }
        continue;
      }
      for (const char character : forms[pick(forms.size())]) {
        if (character == '%') {
          stream += numbers[pick(numbers.size())];
        } else {
          stream += character;
        }
      }
    }
    TerminalAnswers answers;
    TerminalKeyDecoder decoder;
    TerminalKeyDecoder::Clock::time_point now{};
    for (size_t at = 0; at < stream.size();) {
      // Between 1 and 8 bytes, cut to what is left; it is at least 1 while the loop runs, so the
      // loop ends.
      const size_t length = std::min(stream.size() - at, 1 + pick(8));
      decoder.Feed(answers.Feed(std::string_view(stream).substr(at, length)), now);
      at += length;
      // Time here is a plain variable, so nothing sleeps. Steps of 1 or 500 ms let the rest of an
      // escape sequence come both promptly and late for the decoder.
      now += std::chrono::milliseconds(pick(2) == 0 ? 1 : 500);
      decoder.Expire(now);
    }
    answers.Finish();
    decoder.ExpectAnswerRest(answers.cut_answer());
    decoder.Feed(stream, now);
    if (answers.cell_width_px() || answers.cell_height_px()) {
      // The two sides of the cell come from one answer, so one known without the other would mean
      // that half an answer was taken.
      ASSERT_TRUE(answers.cell_width_px() && answers.cell_height_px()) << round;
      EXPECT_TRUE(SaneCellSize(*answers.cell_width_px(), *answers.cell_height_px())) << round;
    }
    // The layouts of what the terminal said, believed or not.
    const int columns = std::stoi("0" + numbers[pick(6)]) + static_cast<int>(pick(5000));
    const int rows = static_cast<int>(pick(5000));
    // Where the terminal gave no cell size, made-up ones go in unchecked: a width of 0 to 255 and
    // a height of 1 to 2 to the power 30. The shift stops at 30 because 31 would not fit an int.
    const TerminalGeometry geometry{columns, rows, answers.cell_width_px().value_or(byte(random)),
                                    answers.cell_height_px().value_or(1 << pick(31))};
    const PixelLayout layout(geometry, rows);
    EXPECT_LE(layout.picture().width, kMostPicturePx) << round;
    EXPECT_LE(layout.picture().height, kMostPicturePx) << round;
    EXPECT_LE(layout.LeftOf(0), layout.LeftOf(320)) << round;
    const PictureFit fit = FitPictureToTerminal(columns, rows);
    EXPECT_LE(fit.columns, columns) << round;
  }
}

// --- The picture among the terminal's pixels.

TEST(PixelLayout, ScalesSharpAndCentres) {
  // The picture keeps the shape 4 to 3. In 800 by 480 pixels it is 480 high and 640 wide, with
  // (800 - 640) / 2 = 80 left over on each side. With 23 usable rows it is 460 high and 613 wide,
  // starting at 93.
  struct Case {
    TerminalGeometry geometry;
    int usable_rows;
    machine::Rect picture;
  };
  const Case cases[] = {
      {{80, 24, 10, 20}, 24, {80, 0, 640, 480}},      // twice, 2.4 times
      {{200, 60, 10, 20}, 60, {200, 0, 1600, 1200}},  // five and six times: whole factors
      {{80, 24, 10, 20}, 23, {93, 0, 613, 460}},      // the last row left free
      {{40, 50, 8, 16}, 50, {0, 280, 320, 240}},      // a tall terminal: bars above and below
  };
  for (const Case& c : cases) {
    const PixelLayout layout(c.geometry, c.usable_rows);
    EXPECT_EQ(layout.picture(), c.picture);
    // Each picture pixel takes the same number of terminal pixels, or one of two neighbouring
    // numbers, in order, with no gap.
    const int width = c.picture.width, height = c.picture.height;
    // At a width of 613 the factor lies between 1 and 2: 293 columns take two terminal pixels and
    // 27 take one, 613 together. LeftOf(320), one past the last column, is needed as the end of
    // the last span.
    for (int x = 0; x < 320; ++x) {
      const int span = layout.LeftOf(x + 1) - layout.LeftOf(x);
      EXPECT_TRUE(span == width / 320 || span == width / 320 + 1) << "column " << x;
    }
    for (int y = 0; y < 200; ++y) {
      const int span = layout.TopOf(y + 1) - layout.TopOf(y);
      EXPECT_TRUE(span == height / 200 || span == height / 200 + 1) << "row " << y;
    }
    EXPECT_EQ(layout.LeftOf(0), c.picture.x);
    EXPECT_EQ(layout.LeftOf(320), c.picture.x + width);
    EXPECT_EQ(layout.TopOf(200), c.picture.y + height);
  }
}

TEST(PixelLayout, RendersAnyAreaWithBlackAroundThePicture) {
  machine::GraphicsScreen screen;
  screen.colour_count = 16;
  // Each number shows the standard colour of the same number, so a pixel's value can be read
  // directly as its colour.
  for (uint8_t number = 0; number < 16; ++number) screen.shown_colour[number] = number;
  std::mt19937 random(7);
  for (uint8_t& pixel : screen.pixels) pixel = uint8_t(random() % 16);
  // 549 by 323 pixels, so the picture is scaled by factors that are not whole and has black beside
  // it.
  const TerminalGeometry geometry{61, 19, 9, 17};
  const PixelLayout layout(geometry, geometry.rows);
  const test::Canvas expected = test::ExpectedScreen(screen, geometry, geometry.rows);
  const StandardPicture picture = StandardColoursOf(screen);
  // Areas inside, across the edges and outside the picture.
  const machine::Rect areas[] = {layout.picture(),
                                 {0, 0, expected.width, expected.height},
                                 {layout.picture().x - 5, 40, 30, 9},
                                 {3, 3, 4, 4}};
  std::vector<uint8_t> pixels;
  for (const machine::Rect& area : areas) {
    // One buffer serves all the areas, so Render has to set its size each time and leave nothing
    // from the area before.
    layout.Render(picture, area, pixels);
    ASSERT_EQ(pixels.size(), size_t(area.width * area.height));
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        // Render writes standard colour numbers; the table turns them into the colours that the
        // expected canvas holds.
        ASSERT_EQ(machine::kStandardColours[pixels[size_t(y * area.width + x)]],
                  expected.At(area.x + x, area.y + y))
            << x << "," << y << " of " << area.width << "x" << area.height << "+" << area.x << "+"
            << area.y;
      }
    }
  }
}

// --- The forms: every frame brings the terminal to the picture, by its changes where smaller.

std::unique_ptr<PixelEncoder> MakeEncoder(RasterForm form) {
  // The reason for a missing sixel encoder is dropped here; the callers look at the pointer, which
  // is null in a build without one.
  std::string why;
  return form == RasterForm::kKitty ? MakeKittyEncoder() : MakeSixelEncoder(&why);
}

// Sixel registers hold whole percents of each primary.
int ToleranceOf(RasterForm form) {
  // One percent is 2.55 of the 255 levels, so rounding to whole percents moves a primary by at
  // most about 1.3, and rounding back to a level adds at most 0.5.
  return form == RasterForm::kSixel ? 2 : 0;
}

class PixelFormTest : public testing::TestWithParam<RasterForm> {
 protected:
  void SetUp() override {
    // Has to be in SetUp: GoogleTest does not run the test body after a skip or a fatal failure
    // here, so the tests can rely on having an encoder.
    if (!MakeEncoder(GetParam())) MIRVAL_SKIP_MISSING("this build has no sixel encoder");
    screen_.colour_count = 16;
    for (uint8_t number = 0; number < 16; ++number) screen_.shown_colour[number] = number;
  }
  int UsableRows(const TerminalGeometry& geometry) const {
    // Sixel leaves the last row free, because an image reaching it would scroll the screen.
    return GetParam() == RasterForm::kSixel ? geometry.rows - 1 : geometry.rows;
  }
  // Does not check its bounds; the caller keeps the rectangle within 320 by 200.
  void Fill(int left, int top, int width, int height, uint8_t colour) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) screen_.pixels[size_t(y * 320 + x)] = colour;
    }
  }
  void ExpectShows(const test::PixelTerminal& terminal, const TerminalGeometry& geometry,
                   const std::string& when) {
    // Compares the whole terminal with screen_ as it is now, so an update must be applied before
    // screen_ changes again.
    const auto difference = test::FirstDifference(
        terminal.Screen(), test::ExpectedScreen(screen_, geometry, UsableRows(geometry)),
        ToleranceOf(GetParam()));
    EXPECT_FALSE(difference.has_value()) << when << ": " << *difference;
  }

  machine::GraphicsScreen screen_;
};

TEST_P(PixelFormTest, EveryFrameShowsThePictureAndSmallChangesCostLittle) {
  for (const TerminalGeometry geometry :
       {TerminalGeometry{80, 24, 10, 20}, TerminalGeometry{57, 21, 7, 15}}) {
    PixelPresenter presenter(MakeEncoder(GetParam()));
    test::PixelTerminal terminal(geometry);
    std::mt19937 random(11);
    // Writes every pixel, so nothing is left over from the first geometry. About two thirds are 0,
    // which gives large plain areas between scattered dots.
    for (uint8_t& pixel : screen_.pixels) pixel = uint8_t(random() % 3 == 0 ? random() % 16 : 0);
    terminal.Apply(presenter.Update(screen_, geometry));
    ExpectShows(terminal, geometry, "the first frame");
    // The presenter compares with the frame it sent last, so the same picture a second time costs
    // no bytes.
    EXPECT_TRUE(presenter.Update(screen_, geometry).empty()) << "an unchanged picture sent";
    // A block slides down in steps, as the title's do; then two far apart changes at once; then
    // one pixel in the last row and column.
    for (int top = 10; top < 150; top += 10) {
      // Wipes the block at its former place before the next line draws it 10 rows lower. The
      // colours run from 1 + 10 / 10 = 2 to 1 + 140 / 10 = 15, within the 16.
      Fill(50, top - 10, 231, 21, 0);
      Fill(50, top, 231, 21, uint8_t(1 + top / 10));
      const std::string bytes = presenter.Update(screen_, geometry);
      terminal.Apply(bytes);
      ExpectShows(terminal, geometry, "the block at " + std::to_string(top));
    }
    Fill(0, 0, 5, 5, 14);
    Fill(300, 190, 20, 10, 12);
    terminal.Apply(presenter.Update(screen_, geometry));
    ExpectShows(terminal, geometry, "two corners");
    Fill(319, 199, 1, 1, 9);
    const std::string pixel = presenter.Update(screen_, geometry);
    terminal.Apply(pixel);
    ExpectShows(terminal, geometry, "the last pixel");
    // A presenter that has sent nothing must send the whole picture, which gives the size that the
    // single pixel is measured against.
    PixelPresenter fresh(MakeEncoder(GetParam()));
    // A change costs what it touches: for sixel, the block of a few cell rows around it.
    EXPECT_LT(pixel.size() * 3, fresh.Update(screen_, geometry).size())
        << "one pixel costs about as much as the whole picture";
    if (GetParam() == RasterForm::kSixel) {
      EXPECT_LT(terminal.sixel_bottom(), (geometry.rows - 1) * geometry.cell_height_px)
          << "a sixel image reaches the last row, which would scroll the screen";
    }
  }
}

TEST_P(PixelFormTest, APaletteChangeAResizeAndForgettingRedrawWhole) {
  std::mt19937 random(5);
  for (uint8_t& pixel : screen_.pixels) pixel = uint8_t(random() % 16);
  // The picture is 640 by 480 for kitty in both, but starts at column 80 in the first and at 160
  // in the second, so pixels left at the old place would show.
  const TerminalGeometry before{80, 24, 10, 20}, after{120, 30, 8, 16};
  PixelPresenter presenter(MakeEncoder(GetParam()));
  test::PixelTerminal terminal(before);
  terminal.Apply(presenter.Update(screen_, before));
  // The stored pixels stay the same and only the colours they show are swapped, so a presenter
  // comparing pixel numbers alone would miss this change.
  std::swap(screen_.shown_colour[1], screen_.shown_colour[2]);
  terminal.Apply(presenter.Update(screen_, before));
  ExpectShows(terminal, before, "after the palette changed");
  // The frames after a resize and after Forget() stand on their own, on a terminal of unknown
  // contents.
  test::PixelTerminal resized(after);
  resized.Apply(std::string(presenter.RemoveBytes()) + presenter.Update(screen_, after));
  ExpectShows(resized, after, "after the resize");
  presenter.Forget();
  test::PixelTerminal forgotten(after);
  forgotten.Apply(presenter.Update(screen_, after));
  ExpectShows(forgotten, after, "after Forget()");
  // Taking the pictures off leaves no image behind.
  forgotten.Apply(presenter.RemoveBytes());
  EXPECT_EQ(forgotten.images(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PixelFormTest,
                         testing::Values(RasterForm::kKitty, RasterForm::kSixel),
                         [](const testing::TestParamInfo<RasterForm>& form) {
                           // Becomes the end of the test's name, where GoogleTest accepts letters,
                           // digits and underscores but no spaces or dashes.
                           return form.param == RasterForm::kKitty ? "Kitty" : "Sixel";
                         });

}  // namespace
}  // namespace host
