// The graphic programs run whole, as a person would run them, with nothing shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/png_reader.h"
#ifdef MIRVAL_HAVE_RECORDING
#include "tests/gif_reader.h"
#endif
#include "tests/skip_missing.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

using ProgramRun = test::CommandRun;
using test::ReadAll;

// Each test runs the programs in a fresh directory of its own.
class TitleProgramTest : public testing::Test {
 protected:
  // Runs a program in the test directory with the given environment and standard input text.
  ProgramRun RunProgram(const std::string& program, const std::string& environment,
                        const std::string& input = "", const std::string& arguments = "") {
    return RunProgramIn(directory_, program, environment, input, arguments);
  }
  // The same from another working directory; input, output and errors stay in the test's.
  ProgramRun RunProgramIn(const fs::path& working, const std::string& program,
                          const std::string& environment, const std::string& input = "",
                          const std::string& arguments = "") {
    std::ofstream(directory_ / "input", std::ios::binary) << input;
    return test::RunCommand("cd '" + working.string() + "' && env " + environment + " '" +
                                MIRVAL_BINARY_DIR + "/" + program + "' " + arguments + " <'" +
                                directory_.string() + "/input'",
                            directory_);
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
    const ProgramRun run =
        RunProgram(program, "MIRVAL_DISPLAY=none MIRVAL_DATA= MIRVAL_SNAPSHOT=card.png");
    EXPECT_EQ(run.exit_code, 1) << program;
    EXPECT_EQ(run.errors, program + ": MIRVAL3.PCX not found (looked in " +
                              fs::canonical(directory_).string() + ")\n");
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
  const ProgramRun first = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_DATA=");
  const ProgramRun second = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_DATA=");
  // Both runs report the missing font; the offset is the line of the failing call, never 0.
  const std::regex report(
      "\r\nFile not found in module EGAMIRV  at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n");
  std::smatch address;
  ASSERT_TRUE(std::regex_match(first.output, address, report)) << first.output;
  EXPECT_NE(address[2].str(), "0000") << first.output;
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_EQ(second.exit_code, 1);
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

// Each bad setting or argument: the exit code and the words of the one line on standard error;
// nothing is drawn or written.
TEST_F(TitleProgramTest, BadSettingsAndArgumentsStopAtStart) {
  struct BadStart {
    std::string environment;
    std::string argument;
    std::string words;
  };
  fs::create_directory(directory_ / "shots");
  const BadStart cases[] = {
      {"MIRVAL_DISPLAY=bogus", "", "MIRVAL_DISPLAY=bogus is not accepted; use auto, window"},
      {"MIRVAL_TEXT_MODE=81x25", "", "MIRVAL_TEXT_MODE=81x25"},
      {"MIRVAL_TERMINAL_GRAPHICS=iterm", "",
       "MIRVAL_TERMINAL_GRAPHICS=iterm is not accepted; use auto, kitty, sixel or blocks"},
      {"MIRVAL_SPEED=fast", "", "MIRVAL_SPEED=fast is not accepted; use a number from 0.01 to 100"},
      {"MIRVAL_SPEED=1e-300", "", "MIRVAL_SPEED=1e-300"},
      {"MIRVAL_SPEED=1e2", "", "MIRVAL_SPEED=1e2"},
      {"MIRVAL_SPEED=0x10", "", "MIRVAL_SPEED=0x10"},
      {"MIRVAL_SPEED=' 2'", "", "MIRVAL_SPEED= 2"},
      {"MIRVAL_SPEED=+2", "", "MIRVAL_SPEED=+2"},
      {"MIRVAL_SPEED=0.001", "", "MIRVAL_SPEED=0.001"},
      {"MIRVAL_SPEED=101", "", "MIRVAL_SPEED=101"},
      {"MIRVAL_SPEED=.", "", "MIRVAL_SPEED=."},
      {"MIRVAL_SNAPSHOT=card.bmp", "",
       "MIRVAL_SNAPSHOT=card.bmp is not accepted; use a path ending in .png"},
      {"MIRVAL_SNAPSHOT=card.txt", "",
       "MIRVAL_SNAPSHOT=card.txt is not accepted; use a path ending in .png"},
      {"MIRVAL_SNAPSHOT=missing/card.png", "", "the directory missing does not exist"},
      {"MIRVAL_SNAPSHOT=input/card.png", "", "the directory input does not exist"},
      {"MIRVAL_DATA=/nonexistent", "", "MIRVAL_DATA=/nonexistent is not a directory"},
      {"MIRVAL_RECORD=card.png", "",
       "MIRVAL_RECORD=card.png is not accepted; use a path ending in .gif"},
      {"MIRVAL_RECORD=missing/card.gif", "", "the directory missing does not exist"},
      {"", "--bogus",
       "egamirv: unexpected argument '--bogus'; usage: egamirv [--help | --version]"},
      {"", "--help --version", "unexpected argument '--help'"},
  };
  for (const BadStart& bad : cases) {
    const ProgramRun run =
        RunProgram("egamirv", "MIRVAL_DISPLAY=none " + bad.environment, "x", bad.argument);
    EXPECT_EQ(run.exit_code, 2) << bad.environment << bad.argument;
    EXPECT_EQ(run.output, "") << bad.environment << bad.argument;
    EXPECT_EQ(run.errors.rfind("egamirv: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(bad.words), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
  EXPECT_TRUE(fs::is_empty(directory_ / "shots"));
}

TEST_F(TitleProgramTest, HelpAndVersionSayWhatTheProgramIs) {
  for (const std::string program : {"cgamirv", "egamirv", "monomirv"}) {
    const ProgramRun help = RunProgram(program, "", "", "--help");
    EXPECT_EQ(help.exit_code, 0) << program;
    for (const std::string& words : std::vector<std::string>{
             "Usage: " + program, "MIRVAL_DISPLAY", "MIRVAL_SPEED", "Keys:", "Exit codes:"}) {
      EXPECT_NE(help.output.find(words), std::string::npos) << program << ": " << words;
    }
    EXPECT_EQ(help.output.find("MIRVAL3.PCX") != std::string::npos, program != "monomirv");
    const ProgramRun version = RunProgram(program, "", "", "--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output.rfind(program + " ", 0), 0u) << version.output;
  }
}

// The font in the working directory wins; without one the program's own data directory (the
// project's data/ for the build tree) is drive C:, and MIRVAL_DATA names another.
TEST_F(TitleProgramTest, FontIsFoundFromAnyDirectory) {
  const fs::path own_data = fs::path(MIRVAL_SOURCE_DIR) / "data";
  fs::create_directory(directory_ / "elsewhere");
  fs::copy_file(own_data / "MIRVAL3.PCX", directory_ / "elsewhere" / "MIRVAL3.PCX");
  const ProgramRun in_data =
      RunProgramIn(own_data, "egamirv",
                   "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=" + (directory_ / "in_data.png").string());
  ASSERT_EQ(in_data.exit_code, 0) << in_data.errors;
  const ProgramRun from_own = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=own.png");
  const ProgramRun from_named =
      RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_DATA=elsewhere MIRVAL_SNAPSHOT=named.png");
  EXPECT_EQ(from_own.exit_code, 0) << from_own.errors;
  EXPECT_EQ(from_named.exit_code, 0) << from_named.errors;
  const std::string card = ReadAll(directory_ / "in_data.png");
  test::PalettePicture drawn;
  ASSERT_TRUE(test::ReadPalettePng((directory_ / "in_data.png").string(), drawn));
  EXPECT_NE(std::count(drawn.indices.begin(), drawn.indices.end(), 0), 320 * 200);
  EXPECT_EQ(ReadAll(directory_ / "own.png"), card);
  EXPECT_EQ(ReadAll(directory_ / "named.png"), card);
  // The working directory's font comes first, in any letter case.
  UseFixtureFont();
  fs::rename(directory_ / "MIRVAL3.PCX", directory_ / "mirval3.pcx");
  const ProgramRun local = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=local.png");
  EXPECT_EQ(local.exit_code, 0) << local.errors;
  EXPECT_NE(ReadAll(directory_ / "local.png"), card);
}

// A font that is not a regular file is refused at once: never read without end or waited on.
TEST_F(TitleProgramTest, FontThatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path fifo = directory_ / "fifo" / "MIRVAL3.PCX";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(directory_ / "zero");
  fs::create_symlink("/dev/zero", directory_ / "zero" / "MIRVAL3.PCX");
  for (const std::string place : {"fifo", "zero"}) {
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgramIn(directory_ / place, "egamirv", "MIRVAL_DISPLAY=none");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << place;
    EXPECT_EQ(run.exit_code, 1) << place;
    EXPECT_NE(run.output.find("Path/File access error in module EGAMIRV"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.errors, "egamirv: MIRVAL3.PCX: Path/File access error\n");
  }
}

TEST_F(TitleProgramTest, FailuresNameWhatFailedOnStandardError) {
  struct Broken {
    std::string font;
    std::string line;
  };
  // Records: glyph height advance strokes, then the strokes; glyph 0 ends them.
  const Broken cases[] = {
      {"65,10,8,1\r\n\"U2\"\r\n", "egamirv: MIRVAL3.PCX line 3: Input past end of file"},
      {"65,10,8,1\r\n\"U2\"\r\n99999,1,1,0\r\n", "egamirv: MIRVAL3.PCX line 3: Overflow"},
      {"86,10,8,1\r\n\"Q\"\r\n0,10,8,0\r\n", "egamirv: glyph 86 (\"V\"): Illegal function call"},
  };
  for (const Broken& broken : cases) {
    std::ofstream(directory_ / "MIRVAL3.PCX", std::ios::binary) << broken.font;
    const ProgramRun run = RunProgram("egamirv", "MIRVAL_DISPLAY=none");
    EXPECT_EQ(run.exit_code, 1) << broken.line;
    EXPECT_EQ(run.errors, broken.line + "\n");
  }
}

// A desktop that cannot be reached leaves nothing of the desktop libraries on standard error.
TEST_F(TitleProgramTest, AWindowThatCannotOpenSaysNothingOfItsOwn) {
  UseFixtureFont();
  const ProgramRun run = RunProgram(
      "egamirv",
      // The desktop libraries' own leftovers are not this program's to free.
      "-u XDG_RUNTIME_DIR DISPLAY=:97 WAYLAND_DISPLAY=none ASAN_OPTIONS=detect_leaks=0", "x");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
}

// A file that cannot be written where a directory stands is known at start: nothing is run. (A
// write that fails at the end, on a full disk, is a row of the hostile surroundings' table.)
TEST_F(TitleProgramTest, SnapshotPathTakenByADirectoryIsRefusedAtStart) {
  UseFixtureFont();
  fs::create_directory(directory_ / "card.png");
  const ProgramRun run = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_SNAPSHOT=card.png", "x");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors.rfind("egamirv: MIRVAL_SNAPSHOT=card.png: is a directory", 0), 0u)
      << run.errors;
}

TEST_F(TitleProgramTest, RecordingEndsOnTheSnapshot) {
#ifndef MIRVAL_HAVE_RECORDING
  MIRVAL_SKIP_MISSING("this build has no recording: giflib (libgif-dev) was not found");
#else
  UseFixtureFont();
  for (const std::string program : {"cgamirv", "egamirv"}) {
    const ProgramRun run = RunProgram(
        program, "MIRVAL_DISPLAY=none MIRVAL_RECORD=card.gif MIRVAL_SNAPSHOT=card.png", "x");
    EXPECT_EQ(run.exit_code, 0) << program << run.errors;
    EXPECT_EQ(run.errors, "") << program;
    test::Film film;
    ASSERT_TRUE(test::ReadFilm((directory_ / "card.gif").string(), film)) << program;
    test::PalettePicture card;
    ASSERT_TRUE(test::ReadPalettePng((directory_ / "card.png").string(), card));
    EXPECT_TRUE(film.last_picture == test::SnapshotAsFilm(card)) << program;
  }
#endif
}

TEST_F(TitleProgramTest, RecordingPathTakenByADirectoryIsRefusedInOneLine) {
#ifndef MIRVAL_HAVE_RECORDING
  MIRVAL_SKIP_MISSING("this build has no recording: giflib (libgif-dev) was not found");
#else
  UseFixtureFont();
  fs::create_directory(directory_ / "card.gif");
  const ProgramRun run = RunProgram("egamirv", "MIRVAL_DISPLAY=none MIRVAL_RECORD=card.gif", "x");
  EXPECT_EQ(run.errors.rfind("egamirv: MIRVAL_RECORD=card.gif: is a directory", 0), 0u)
      << run.errors;
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
#endif
}

}  // namespace
