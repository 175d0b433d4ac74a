// The pace's own clock: which picture changes are presented as frames, and at what pace time.
#include "host/pace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

// Runs a schedule through steps written as words: "6" a change of 6 ms nominal, "6x10" ten of
// them, "h11" the first half of a pair of 11 ms, "stop" pacing stops, "flush" the program waits.
// Returns the pace times of the frames presented, in milliseconds.
std::vector<double> Presented(double speed, const std::string& steps) {
  PaceSchedule schedule(speed);
  std::vector<double> presented;
  const auto keep = [&presented](std::optional<PaceSchedule::Duration> pace_time) {
    if (pace_time) presented.push_back(static_cast<double>(pace_time->count()) / 1000);
  };
  std::istringstream words(steps);
  for (std::string word; words >> word;) {
    if (word == "stop") {
      schedule.StopPacing();
    } else if (word == "flush") {
      keep(schedule.Flush());
    } else if (word[0] == 'h') {
      schedule.Hold(PaceSchedule::Duration(std::stoi(word.substr(1)) * 1000));
    } else {
      const size_t times = word.find('x');
      const int count = times == std::string::npos ? 1 : std::stoi(word.substr(times + 1));
      const auto nominal = PaceSchedule::Duration(std::stoi(word.substr(0, times)) * 1000);
      for (int i = 0; i < count; ++i) keep(schedule.Change(nominal));
    }
  }
  EXPECT_EQ(schedule.presented_count(), static_cast<int64_t>(presented.size()));
  return presented;
}

TEST(PaceScheduleTest, PresentsAFrameWhenTheIntervalHasPassedAndWhenTheProgramWaits) {
  struct Case {
    const char* what;
    double speed;
    const char* steps;
    std::vector<double> presented_ms;
  };
  const Case cases[] = {
      // Changes start at 0, 6, 12, ...: every fourth is the first 20 ms after a frame; the one
      // left waiting is shown when the program waits, 20 ms after the frame before.
      {"drawing steps", 1, "6x10 flush", {0, 24, 48, 68}},
      {"twice as fast", 2, "6x10 flush", {0, 21, 41}},
      {"block steps, none left waiting", 1, "11x5 flush", {0, 22, 44}},
      {"a change slower than the interval is each a frame", 0.01, "6x3", {0, 600, 1200}},
      {"the wait comes after the interval", 1, "6x2 30 flush", {0, 42}},
      {"a flush with nothing waiting presents nothing", 1, "6 flush flush", {0}},
      {"nothing changed", 1, "flush", {}},
      // Hurried: the rest take no time and become one frame at the next wait.
      {"hurried", 1, "6x2 stop 6x50 flush 6 flush", {0, 20, 40}},
      {"not paced at all", 1, "stop 6x100 flush", {0}},
      // A pair (a block's erase and place) is presented only as a whole, at the place's time,
      // however slow; its time counts all the same.
      {"pairs", 1, "h11 11 h11 11 h11 11 flush", {11, 33, 55}},
      {"slow pairs", 0.01, "h11 11 h11 11", {1100, 3300}},
      {"a pair after a frame", 1, "6 h11 11 h11 11 flush", {0, 39}},
      {"a pair left waiting", 1, "6 h11 11 flush", {0, 28}},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(Presented(test_case.speed, test_case.steps), test_case.presented_ms)
        << test_case.what << ": " << test_case.steps;
  }
}

TEST(PaceScheduleTest, TheClockIsTheScaledSumOfTheChanges) {
  PaceSchedule schedule(2);
  for (int i = 0; i < 7; ++i) schedule.Change(PaceSchedule::Duration(11000));
  EXPECT_EQ(schedule.now(), PaceSchedule::Duration(38500));
  schedule.StopPacing();
  schedule.Change(PaceSchedule::Duration(11000));
  EXPECT_EQ(schedule.now(), PaceSchedule::Duration(38500));
}

}  // namespace
}  // namespace host
