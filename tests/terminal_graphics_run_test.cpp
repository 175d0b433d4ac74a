// The graphic program run whole on a pseudo-terminal that reports its pixels or answers the
// queries as a terminal would: what it writes, decoded as a terminal showing pictures in pixels,
// must end in the picture its snapshot holds, sharp and in the exact colours (the palette's
// nearest sixel percents for sixel).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pixel_terminal.h"
#include "tests/png_reader.h"
#include "tests/skip_missing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct PtyRun {
  std::string output;  // everything the program wrote to its terminal
  int exit_code = -1;
  bool ended = false;  // it ended by itself before the time was up
};

// How a run goes: the terminal's answers to the device attributes query (none: it does not
// answer), and whether a key is typed once the program has been quiet a while.
struct Script {
  std::string answers;
  bool type_key_when_quiet = true;
};

class TerminalGraphicsRunTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::temp_directory_path() / ("mirval-pixels-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    fs::copy_file(fs::path(MIRVAL_SOURCE_DIR) / "tests/data/fixture_font/MIRVAL3.PCX",
                  directory_ / "MIRVAL3.PCX");
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs egamirv on a new pseudo-terminal of the size (pixels 0: it does not tell them) with the
  // MIRVAL_ settings given, and the snapshot written to the test directory.
  PtyRun Run(winsize size, const std::vector<std::string>& settings, const Script& script) {
    const std::string program = std::string(MIRVAL_BINARY_DIR) + "/egamirv";
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "TERM=xterm-256color",
                                         "LANG=C.UTF-8", "MIRVAL_DISPLAY=terminal",
                                         "MIRVAL_SNAPSHOT=" + (directory_ / "shot.png").string()};
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string directory = directory_.string();
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      if (chdir(directory.c_str()) == 0) {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
      }
      _exit(127);
    }
    PtyRun run;
    if (child < 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return run;
    }
    bool answered = false, typed = false;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    auto last_output = Clock::now();
    while (Clock::now() < give_up) {
      pollfd output{master, POLLIN, 0};
      const int ready = poll(&output, 1, 20);
      if (ready > 0) {
        char chunk[4096];
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;  // the program has closed its terminal
        run.output.append(chunk, static_cast<size_t>(got));
        last_output = Clock::now();
      }
      if (!answered && !script.answers.empty() && run.output.find("\x1b[c") != std::string::npos) {
        answered = write(master, script.answers.data(), script.answers.size()) > 0;
      }
      // The card is finished once the program has been quiet for a while.
      if (!typed && script.type_key_when_quiet && Clock::now() - last_output > milliseconds(800)) {
        typed = write(master, "x", 1) == 1;
      }
    }
    // The terminal closes as the program ends; it may take a moment more to be gone.
    int status = 0;
    for (int tries = 0; tries < 250 && !run.ended; ++tries) {
      run.ended = waitpid(child, &status, WNOHANG) == child;
      if (!run.ended) usleep(20000);
    }
    if (!run.ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    close(master);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The snapshot as a screen whose colour numbers are the standard colours.
  machine::GraphicsScreen Snapshot() {
    test::PalettePicture picture;
    machine::GraphicsScreen screen;
    EXPECT_TRUE(test::ReadPalettePng((directory_ / "shot.png").string(), picture));
    if (picture.indices.size() != screen.pixels.size()) return screen;
    std::array<uint8_t, 16> standard{};
    for (size_t entry = 0; entry < picture.palette.size() && entry < 16; ++entry) {
      for (uint8_t colour = 0; colour < 16; ++colour) {
        if (machine::kStandardColours[colour] == picture.palette[entry]) standard[entry] = colour;
      }
    }
    for (size_t at = 0; at < screen.pixels.size(); ++at) {
      screen.pixels[at] = standard[picture.indices[at] & 15];
    }
    screen.colour_count = 16;
    for (uint8_t number = 0; number < 16; ++number) screen.shown_colour[number] = number;
    return screen;
  }

  // The picture shown at the end, before the display was given back, is the snapshot's.
  void ExpectShowsTheSnapshot(const PtyRun& run, const host::TerminalGeometry& geometry,
                              int usable_rows, int tolerance) {
    test::PixelTerminal terminal(geometry);
    terminal.Apply(run.output);
    ASSERT_TRUE(run.ended) << "the program did not end";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GT(terminal.images_sent() + terminal.sixels_sent(), 1) << "no pictures in pixels";
    EXPECT_EQ(terminal.images(), 0u) << "kitty images left on the screen given back";
    const test::Canvas expected = test::ExpectedScreen(Snapshot(), geometry, usable_rows);
    const test::Canvas shown = terminal.last_picture().value_or(test::Canvas());
    const auto difference = test::FirstDifference(shown, expected, tolerance);
    EXPECT_FALSE(difference.has_value()) << *difference;
  }

  fs::path directory_;
};

constexpr winsize kWithPixels{24, 80, 800, 480};
constexpr winsize kWithoutPixels{24, 80, 0, 0};
const host::TerminalGeometry kGeometry{80, 24, 10, 20};

TEST_F(TerminalGraphicsRunTest, KittyStreamEndsInTheSnapshotsPicture) {
  // Paced, so that the drawing and the block steps go as the changes they are. The terminal
  // answers only the device attributes, so the form asked for by name is said to be unanswered.
  const PtyRun run =
      Run(kWithPixels, {"MIRVAL_TERMINAL_GRAPHICS=kitty", "MIRVAL_SPEED=4"}, Script{"\x1b[?62c"});
  ExpectShowsTheSnapshot(run, kGeometry, 24, 0);
  test::PixelTerminal terminal(kGeometry);
  terminal.Apply(run.output);
  // At speed 4 the paced card is about 45 frames of at least 20 ms each; nearly each is a change
  // sent as an image of its own.
  EXPECT_GT(terminal.images_sent(), 40) << "the changes were not sent as images of their own";
  EXPECT_NE(run.output.find("MIRVAL_TERMINAL_GRAPHICS=kitty: the terminal did not answer"),
            std::string::npos)
      << "no line said the terminal did not answer for the form";
}

TEST_F(TerminalGraphicsRunTest, AutoAsksTheTerminalAndKeepsTheKeyTypedMeanwhile) {
  // The terminal tells its cell size only when asked; a key typed amid the answers ends the
  // wait for a key once the card is drawn.
  const PtyRun run = Run(kWithoutPixels, {"MIRVAL_SPEED=max"},
                         Script{"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10tx\x1b[?62;4c", false});
  ExpectShowsTheSnapshot(run, kGeometry, 24, 0);
  EXPECT_NE(run.output.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), std::string::npos);
}

TEST_F(TerminalGraphicsRunTest, SixelStreamEndsInTheSnapshotsPicture) {
#ifndef MIRVAL_HAVE_SIXEL
  MIRVAL_SKIP_MISSING("this build has no sixel encoder (libsixel was not found)");
#endif
  // A sixel terminal in auto; paced.
  const PtyRun run = Run(kWithPixels, {"MIRVAL_SPEED=4"}, Script{"\x1b[?63;1;2;4;6c"});
  ExpectShowsTheSnapshot(run, kGeometry, 23, 2);
}

TEST_F(TerminalGraphicsRunTest, NoAnswerMeansBlocks) {
  const auto start = Clock::now();
  const PtyRun run = Run(kWithPixels, {"MIRVAL_SPEED=max"}, Script{});
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\u2580"), std::string::npos) << "no half-block cells";
  EXPECT_EQ(run.output.find("\x1b_Ga=T"), std::string::npos);
  EXPECT_EQ(run.output.find("\x1bP0;1q"), std::string::npos);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
