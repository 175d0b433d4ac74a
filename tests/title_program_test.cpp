// The graphic programs run whole, as a person would run them, with nothing shown.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "png_reader.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string output;
  std::string errors;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each test runs the programs in a fresh directory of its own.
class TitleProgramTest : public testing::Test {
 protected:
  // Runs a program in the test directory with the given environment and standard input text.
  ProgramRun RunProgram(const std::string& program, const std::string& environment,
                        const std::string& input = "") {
    std::ofstream(directory_ / "input", std::ios::binary) << input;
    const std::string command = "cd '" + directory_.string() + "' && env " + environment + " '" +
                                MIRVAL_BINARY_DIR + "/" + program + "' <input >output 2>errors";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadAll(directory_ / "output");
    run.errors = ReadAll(directory_ / "errors");
    return run;
  }

  void UseFixtureFont() {
    fs::copy_file(fs::path(MIRVAL_SOURCE_DIR) / "tests/data/fixture_font/MIRVAL3.PCX",
                  directory_ / "MIRVAL3.PCX");
  }

  test::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

// MIRVAL_WRITE_REFERENCES=1: the tests write their stored pictures from this build.
bool WriteReferences() {
  const char* value = std::getenv("MIRVAL_WRITE_REFERENCES");
  return value != nullptr && std::string_view(value) == "1";
}

const std::vector<machine::Rgb> kFourColourPalette = {
    {0, 0, 0}, {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0xAA}, {0xAA, 0xAA, 0xAA}};

TEST_F(TitleProgramTest, MissingFontIsReportedOnTheClearedCard) {
  for (const std::string program : {"cgamirv", "egamirv"}) {
    const ProgramRun run = RunProgram(program, "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=card.png");
    EXPECT_EQ(run.exit_code, 0) << program;
    const std::string module = program == "cgamirv" ? "CGAMIRV " : "EGAMIRV ";
    EXPECT_TRUE(std::regex_match(run.output, std::regex("\r\nFile not found in module " + module +
                                                        " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << run.output;
    test::PalettePicture card;
    ASSERT_TRUE(test::ReadPalettePng((directory_ / "card.png").string(), card));
    EXPECT_EQ(card.width, 320);
    EXPECT_EQ(card.height, 200);
    EXPECT_EQ(card.indices, std::vector<uint8_t>(320 * 200, 0));
    if (program == "cgamirv") {
      EXPECT_EQ(card.palette, kFourColourPalette);
    } else {
      EXPECT_EQ(card.palette, std::vector<machine::Rgb>(machine::kStandardColours.begin(),
                                                        machine::kStandardColours.end()));
    }
  }
}

TEST_F(TitleProgramTest, TheSameFailureIsReportedAtTheSameLocationEveryRun) {
  const ProgramRun first = RunProgram("egamirv", "MIRVAL_DISPLAY=none");
  const ProgramRun second = RunProgram("egamirv", "MIRVAL_DISPLAY=none");
  // Both runs report the missing font; the offset is the line of the failing call, never 0.
  const std::regex report(
      "\r\nFile not found in module EGAMIRV  at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n");
  std::smatch address;
  ASSERT_TRUE(std::regex_match(first.output, address, report)) << first.output;
  EXPECT_NE(address[2].str(), "0000") << first.output;
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, first.output);
}

TEST_F(TitleProgramTest, FinishedCardMatchesTheStoredSnapshot) {
  UseFixtureFont();
  for (const std::string program : {"cgamirv", "egamirv"}) {
    const ProgramRun run = RunProgram(program, "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=card.png", "x");
    EXPECT_EQ(run.exit_code, 0) << program << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    test::PalettePicture card, expected;
    ASSERT_TRUE(test::ReadPalettePng((directory_ / "card.png").string(), card));
    const fs::path reference =
        fs::path(MIRVAL_SOURCE_DIR) / "tests/data" / (program + "_fixture.png");
    // The stored picture is written only when asked for, as after a deliberate change of the
    // card; the test then fails so that the new picture is looked at before it is committed.
    if (WriteReferences()) {
      fs::copy_file(directory_ / "card.png", reference, fs::copy_options::overwrite_existing);
      ADD_FAILURE() << "wrote " << reference << ": look at it, then commit it";
      continue;
    }
    ASSERT_TRUE(fs::exists(reference))
        << reference << " is missing: run this test with MIRVAL_WRITE_REFERENCES=1 to write it "
        << "from this build, look at it, then commit it";
    ASSERT_TRUE(test::ReadPalettePng(reference.string(), expected));
    EXPECT_TRUE(card == expected) << program << " differs from " << reference;
  }
}

TEST_F(TitleProgramTest, EndOfRedirectedInputEndsTheWait) {
  UseFixtureFont();
  // One key ends the wait; empty input ends the program at the first poll.
  EXPECT_EQ(RunProgram("cgamirv", "MIRVAL_DISPLAY=none", "").exit_code, 0);
  EXPECT_EQ(RunProgram("cgamirv", "MIRVAL_DISPLAY=none", "\x1b").exit_code, 0);
}

TEST_F(TitleProgramTest, SettingOutsideItsListStopsAtStart) {
  const std::string cases[] = {"MIRVAL_DISPLAY=bogus", "MIRVAL_TEXT_MODE=81x25",
                               "MIRVAL_SPEED=fast", "MIRVAL_SNAPSHOT=card.bmp"};
  for (const std::string& setting : cases) {
    const ProgramRun run = RunProgram("egamirv", setting);
    EXPECT_EQ(run.exit_code, 2) << setting;
    EXPECT_EQ(run.output, "") << setting;
    const std::string variable = setting.substr(0, setting.find('='));
    EXPECT_NE(run.errors.find(variable), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
}

TEST_F(TitleProgramTest, TextSnapshotOfAGraphicsScreenIsRefused) {
  UseFixtureFont();
  const ProgramRun run = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=card.txt", "x");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(directory_ / "card.txt"));
  EXPECT_NE(run.errors.find("MIRVAL_SNAPSHOT"), std::string::npos);
}

}  // namespace
