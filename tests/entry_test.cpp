// The programs' one entry: whatever the body throws ends in an exit code and one line.
#include "host/entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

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
         return Outcome{1, "MIRVAL3.PCX line 3: Overflow", false};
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

}  // namespace
}  // namespace host
