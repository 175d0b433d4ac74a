/*
 * Checks how the runtime reports failures, reads keys and ends a program. A failure code, a
 * location and a module record are composed into the report text, with the line label looked up
 * from the offset. Keystrokes wait in the type-ahead buffer until PollKey takes them and returns
 * them as strings in the form ClassifyKeystroke gives. RunProgram runs a program body and turns
 * its return, a raised failure or a closed display into an outcome with an exit code.
 */
#include "services/runtime/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/session.h"
#include "services/runtime/messages.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

using std::string_literals::operator""s;

// Each pair is a code position and the line label there. Positions ascend but labels need not, and
// position 40 occurs twice to test the tie.
constexpr std::array<LineLabel, 5> kLabels{{{10, 1}, {20, 3}, {30, 4}, {40, 2}, {40, 6}}};
const ModuleRecord kBanner{"MONOMIRV", kLabels};
// No labels, so its reports have no line part. The name is padded to eight characters, which is
// why two spaces stand before "at" in the expected texts.
const ModuleRecord kTitle{"CGAMIRV ", {}};

TEST(ReportTest, ComposesTheReportLine) {
  struct Case {
    FailureCode code;
    FailureLocation location;
    const ModuleRecord* module;
    std::string expected;
  };
  const Case cases[] = {
      {error::kFileNotFound,
       {0x1A2B, 0x00C3},
       &kTitle,
       "\r\nFile not found in module CGAMIRV  at address 1A2B:00C3\r\n"},
      {error::kIllegalFunctionCall,
       {0xBEEF, 35},
       &kBanner,
       "\r\nIllegal function call in line 4 of module MONOMIRV at address BEEF:0023\r\n"},
      // Before the first label there is no line part.
      {error::kOverflow,
       {0, 5},
       &kBanner,
       "\r\nOverflow in module MONOMIRV at address 0000:0005\r\n"},
      {FailureCode{FailureClass::kRunTime, 99},
       {0, 0},
       &kTitle,
       "\r\nUnprintable error in module CGAMIRV  at address 0000:0000\r\n"},
      {FailureCode{FailureClass::kFatal, 2},
       {1, 2},
       &kTitle,
       "\r\nOut of stack space in module CGAMIRV  at address 0001:0002\r\n"},
      // The start-up class has no tail and no closing line end.
      {FailureCode{FailureClass::kStartup, 1}, {1, 2}, &kTitle, "\r\nRequires DOS 2.10 or later"},
      {FailureCode{FailureClass::kLowLevel, 6003},
       {1, 2},
       &kTitle,
       "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeReport(c.code, c.location, *c.module), c.expected);
  }
}

// The position must be strictly below the offset: 10 finds nothing and 11 finds label 1, just as
// 20 still gives 1 and 21 gives 3.
TEST(ReportTest, LineLabelLookUpTakesTheGreatestPositionBelowTheOffset) {
  struct Case {
    uint16_t offset;
    std::optional<uint16_t> label;
  };
  const Case cases[] = {{10, std::nullopt},
                        {11, 1},
                        {20, 1},
                        {21, 3},
                        {35, 4},
                        // Two labels share position 40: the larger number wins.
                        {41, 6},
                        {60000, 6}};
  for (const Case& c : cases) EXPECT_EQ(LookUpLineLabel(kLabels, c.offset), c.label) << c.offset;
}

// The class is part of the look-up, not just the number: number 1 is "String space corrupt" in the
// fatal class, but the start-up class has its own text for it.
TEST(ReportTest, EveryRunTimeErrorHasItsMessage) {
  const std::pair<FailureCode, std::string_view> cases[] = {
      {error::kIllegalFunctionCall, "Illegal function call"},
      {error::kOutOfMemory, "Out of memory"},
      {error::kTypeMismatch, "Type mismatch"},
      {error::kInputPastEndOfFile, "Input past end of file"},
      {error::kPathFileAccessError, "Path/File access error"},
      {error::kPathNotFound, "Path not found"},
      {FailureCode{FailureClass::kStartup, 2}, "Out of memory"},
      {FailureCode{FailureClass::kFatal, 1}, "String space corrupt"},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(MessageOf(code), message);
}

// A character of 0 marks an extended key, and so do 224 and 240 on the enhanced keyboard when they
// come with a scan code like 72; the result is then a zero byte and the scan code. An unlisted
// scan code gives an empty string.
TEST(KeyPollTest, ClassifiesKeystrokes) {
  struct Case {
    machine::Keystroke keystroke;
    bool enhanced;
    // Extended results begin with a zero byte, so their literals need the s suffix; without it the
    // string would end before its first character.
    std::string result;
  };
  const Case cases[] =
      {
          {{'a', 30}, true, "a"},
          {{3, 46}, true, "\x03"},  // Ctrl+C is an ordinary key
          {{13, 28}, true, "\r"},
          {{'/', 224}, true, "/"},  // keypad slash of the enhanced keyboard
          {{128, 0}, true, "\x80"},
          {{255, 0}, true, "\xFF"},
          {{0, 59}, true, "\0\x3B"s},    // F1
          {{224, 72}, true, "\0\x48"s},  // the separate Up key
          {{240, 72}, true, "\0\x48"s},
          {{224, 72}, false, "\xE0"},  // without the enhanced keyboard 224 is a character
          {{0, 3}, true, "\0\x03"s},
          {{0, 140}, true, "\0\x8C"s},  // Alt+F12
          {{0, 0}, true, ""},           // the Ctrl+Break entry
          {{0, 14}, true, ""},          // Alt+Backspace
          {{0, 1}, true, ""},           // Alt+Esc
          {{0, 76}, true, ""},          // keypad centre
          {{0, 141}, true, ""},         // Ctrl+Up
          {{0, 165}, true, ""},         // Alt+Tab
      };
  for (const Case& c : cases) {
    // The braces turn the bytes into int, so a failure prints numbers and not characters.
    EXPECT_EQ(ClassifyKeystroke(c.keystroke, c.enhanced), c.result)
        << int{c.keystroke.character} << "/" << int{c.keystroke.scan};
  }
}

TEST(KeyPollTest, RecognisesExactlyTheListedScanCodes) {
  int recognised = 0;
  // Starts at 1 because character 0 with scan 0 is the Ctrl+Break entry.
  for (int scan = 1; scan < 256; ++scan) {
    if (!ClassifyKeystroke({0, static_cast<uint8_t>(scan)}, true).empty()) ++recognised;
  }
  // 1 + 1 + 10 + 9 + 7 + 10 + 10 + 30 + 6 + 12 + 1 + 8 scan codes.
  EXPECT_EQ(recognised, 105);
}

// The sixteenth keystroke, 'p', is dropped and the older ones stay: 'a' to 'o' come out in order,
// then nothing.
TEST(KeyPollTest, TypeAheadHoldsFifteenKeystrokes) {
  machine::TypeAheadBuffer buffer;
  for (int i = 0; i < 16; ++i) buffer.Put({static_cast<uint8_t>('a' + i), 0});
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer.Take()->character, 'a' + i);
  EXPECT_FALSE(buffer.Take());
}

// The first poll passes over the Ctrl+Break entry and returns the 'x' behind it in the same call.
// An empty string means that no key was read, not that input has ended.
TEST(KeyPollTest, DiscardedCtrlBreakLetsTheNextKeystrokeThrough) {
  host::OffscreenPc offscreen = test::HeadlessPc();
  machine::Pc& pc = offscreen.pc;
  Runtime runtime(pc, kTitle);
  pc.type_ahead().Put({0, 0});
  pc.type_ahead().Put({'x', 45});
  pc.type_ahead().Put({0, 14});  // Alt+Backspace: discarded, no result
  EXPECT_EQ(runtime.PollKey(), "x");
  EXPECT_EQ(runtime.PollKey(), "");
  EXPECT_EQ(runtime.PollKey(), "");
}

// A display the person has closed already: the next look at it ends the program.
class ClosedPresenter final : public host::Presenter {
 public:
  // Keeps a copy of the last text screen shown, which is where the test reads the report.
  void ShowText(const machine::TextScreen& screen) override { shown = screen; }
  void ShowGraphics(const machine::GraphicsScreen&) override {}
  void PumpKeys(machine::TypeAheadBuffer&, int) override {}
  void PumpKeysUntilReadable(machine::TypeAheadBuffer&, int) override {}
  bool Closed() const override { return true; }
  void GiveBack() override {}
  machine::TextScreen shown;
};

// Closing the display ends the program as its normal end does; a failure met on the way is still
// reported, and the closing keeps its exit code.
TEST(RunProgramTest, ClosingTheDisplayEndsTheProgramWithoutLosingAFailure) {
  struct Case {
    bool fails;
    int exit_code;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    auto presenter = std::make_unique<ClosedPresenter>();
    // Taken before the pointer is moved away, so that the test can still look at the display; it
    // is used only while offscreen exists.
    const ClosedPresenter& display = *presenter;
    host::OffscreenPc offscreen(host::HeadlessSettings(), std::move(presenter), false, false);
    Runtime runtime(offscreen.pc, kTitle);
    const ProgramOutcome outcome = RunProgram(runtime, [&] {
      // The failing case raises before it asks for a key. The other case reaches TakeKeystroke,
      // which meets the closed display and does not return to the body.
      if (c.fails) Raise(error::kIllegalFunctionCall, CallSite::current());
      offscreen.pc.TakeKeystroke();
      ADD_FAILURE() << "the program went on after the display was closed";
    });
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.failure.has_value(), c.fails);
    if (!c.fails) continue;
    EXPECT_EQ(outcome.failure->text, "Illegal function call");
    std::string first_row;
    // Rows and columns count from 1. The report begins with a line end, so its text is in row 2,
    // and the message has 21 characters.
    for (int column = 1; column <= 21; ++column) {
      first_row += static_cast<char>(display.shown.At(2, column).character);
    }
    EXPECT_EQ(first_row, "Illegal function call");
  }
}

// Redirected input gives its bytes, then none at its end; the program then returns, and its end
// is the normal one: exit code 0, after the end's own work (the files closed).
TEST(RunProgramTest, TheEndOfRedirectedInputEndsTheProgramAsItsEndDoes) {
  // The pipe holds one byte and its write end is closed before the run, so reading gives 'x' and
  // then the end of input; with that end open, a read could wait for ever.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);
  ::close(pipe_ends[1]);
  // Descriptor 0 belongs to the whole test process, so it is saved here and put back after the
  // block, once offscreen has been destroyed.
  const int saved_input = ::dup(STDIN_FILENO);
  ASSERT_GE(::dup2(pipe_ends[0], STDIN_FILENO), 0);
  ::close(pipe_ends[0]);
  {
    host::OffscreenPc offscreen(host::HeadlessSettings(), host::MakeNonePresenter(),
                                /*input_redirected=*/true, /*output_redirected=*/false);
    Runtime runtime(offscreen.pc, kTitle);
    int closings = 0;
    runtime.SetFileCloser([&closings] { ++closings; });
    // The optional separates the end of input, nullopt, from an empty string, which only says that
    // no key is there.
    std::vector<std::optional<std::string>> keys;
    const ProgramOutcome outcome = RunProgram(runtime, [&] {
      keys.push_back(runtime.PollKey());
      keys.push_back(runtime.PollKey());
    });
    EXPECT_EQ(keys, (std::vector<std::optional<std::string>>{"x", std::nullopt}));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(closings, 1);
  }
  ::dup2(saved_input, STDIN_FILENO);
  ::close(saved_input);
}

}  // namespace
}  // namespace mirval
