// The programs' one entry: whatever the body throws ends in an exit code and one line.
#include "host/entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "host/shown_text.h"

namespace host {
namespace {

constexpr ProgramInfo kProgram{"testprog", "nothing", ProgramKind::kGraphic, ""};

int RunWithBody(const ProgramBody& body) {
  ::setenv("MIRVAL_DISPLAY", "none", 1);
  char name[] = "testprog";
  char* argv[] = {name, nullptr};
  return RunMain(1, argv, kProgram, body);
}

TEST(EntryTest, AnythingUnexpectedEndsInOneLineAndTheInternalFailureCode) {
  struct Case {
    ProgramBody body;
    std::string line;
  };
  const Case cases[] = {
      {[](machine::Pc&) -> Outcome { throw std::runtime_error("broken"); },
       "testprog: unexpected failure: broken\n"},
      {[](machine::Pc&) -> Outcome { throw 42; },
       "testprog: unexpected failure of an unknown kind\n"},
      {[](machine::Pc&) {
         return Outcome{1, "MIRVAL3.PCX line 3: Overflow", false, {}};
       },
       "testprog: MIRVAL3.PCX line 3: Overflow\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int exit_code = RunWithBody(c.body);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(exit_code, c.line.find("unexpected") != std::string::npos ? 255 : 1);
  }
}

// What a terminal would act on is escaped; characters a terminal only shows stay as they are.
TEST(EntryTest, OutsideTextIsShownWithItsControlsEscaped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain /tmp/x", "plain /tmp/x"},
      {"\x1b]2;title\x07", "\\x1B]2;title\\x07"},
      {"line\nbreak\r\t", "line\\nbreak\\r\\t"},
      {"\x7f", "\\x7F"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},  // UTF-8 stays
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B"
       "31m"},                              // the 8-bit CSI, a C1 control
      {"\xff\xc3", "\\xFF\\xC3"},           // no UTF-8, and a character cut short
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text), shown) << text;
}

}  // namespace
}  // namespace host
