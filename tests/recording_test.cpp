// The recording of a run: decoded again, its last frame is the snapshot of the same run, it has
// one frame for each change the display presents that changes the picture, and its delays add up
// to the paced time.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banner/banner.h"
#include "host/presenter.h"
#include "host/session.h"
#include "host/settings.h"
#include "services/runtime/console.h"
#include "services/runtime/runtime.h"
#include "tests/png_reader.h"
#include "tests/test_support.h"
#include "title/display_variant.h"
#include "title/title_program.h"

#ifdef MIRVAL_HAVE_RECORDING
#include "tests/gif_reader.h"
#include "tests/skip_missing.h"
#endif

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Duration = host::PaceSchedule::Duration;

#ifdef MIRVAL_HAVE_RECORDING

// A settings record that shows nothing and writes card.gif and card.png at the end.
host::Settings Recording(double speed) {
  host::Settings settings = host::HeadlessSettings();
  settings.speed = speed;
  settings.record_path = "card.gif";
  settings.snapshot_path = "card.png";
  settings.snapshot_form = host::SnapshotForm::kPng;
  return settings;
}

// What the schedule of the run said: the frames presented and the pace time reached.
struct Schedule {
  int64_t presented_count = 0;
  Duration pace_time{0};
};

// The film's timing: every frame of its own rectangle drawn over the last, each standing at
// least two centiseconds (players show shorter ones slower), the last at least three seconds,
// played once, and all the delays together the paced time and the hold, within one frame's delay.
// A frame presented that changed nothing is part of the frame before.
void ExpectTiming(const test::Film& film, const Schedule& schedule) {
  ASSERT_FALSE(film.frames.empty());
  EXPECT_FALSE(film.loops);
  EXPECT_LE(static_cast<int64_t>(film.frames.size()), schedule.presented_count);
  int total_cs = 0;
  int longest_cs = 0;
  for (size_t k = 0; k < film.frames.size(); ++k) {
    const test::FilmFrame& frame = film.frames[k];
    EXPECT_EQ(frame.disposal, DISPOSE_DO_NOT) << "frame " << k;
    if (k + 1 < film.frames.size()) {
      EXPECT_GE(frame.delay_cs, 2) << "frame " << k;
      longest_cs = std::max(longest_cs, frame.delay_cs);
    }
    total_cs += frame.delay_cs;
  }
  EXPECT_GE(film.frames.back().delay_cs, 300);
  const double paced_ms = static_cast<double>(schedule.pace_time.count()) / 1000 + 3000;
  EXPECT_NEAR(total_cs * 10, paced_ms, longest_cs * 10);
}

class RecordingTest : public testing::Test {
 protected:
  void UseFixtureFont() {
    fs::copy_file(fs::path(MIRVAL_SOURCE_DIR) / "tests/data/fixture_font/MIRVAL3.PCX",
                  "MIRVAL3.PCX");
  }

  // The title program up to its key wait, then its end's snapshot and recording.
  static Schedule RecordTitle(const DisplayVariant& variant, double speed) {
    host::OffscreenPc offscreen(Recording(speed), host::MakeNonePresenter(), false, false);
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, ModuleRecord{variant.module_name, {}});
    TitleProgram program(variant, runtime);
    program.DrawCard();
    pc.BeginEndSequence();
    EXPECT_FALSE(!offscreen.session.end_file_problem().empty());
    return {offscreen.session.pace_schedule().presented_count(),
            offscreen.session.pace_schedule().now()};
  }

  test::ScratchDirectory directory_;
};

TEST_F(RecordingTest, TitleFilmEndsOnTheSnapshotAndTakesThePacedTime) {
  UseFixtureFont();
  for (const DisplayVariant* variant : {&kFourColourVariant, &kSixteenColourVariant}) {
    Duration pace_time_at_speed_1{0};
    for (const double speed : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(variant->module_name) + " at speed " + std::to_string(speed));
      const Schedule schedule = RecordTitle(*variant, speed);
      test::Film film;
      ASSERT_TRUE(test::ReadFilm("card.gif", film));
      test::PalettePicture snapshot;
      ASSERT_TRUE(test::ReadPalettePng("card.png", snapshot));
      EXPECT_EQ(film.width, 640);
      EXPECT_EQ(film.height, 480);
      EXPECT_TRUE(film.last_picture == test::SnapshotAsFilm(snapshot));
      ExpectTiming(film, schedule);
      // The whole film is a few seconds long, and twice as fast at speed 2 (within the last
      // frame's wait).
      if (speed == 1.0) {
        pace_time_at_speed_1 = schedule.pace_time;
        EXPECT_GT(schedule.pace_time, std::chrono::seconds(2));
      } else {
        EXPECT_NEAR(static_cast<double>(schedule.pace_time.count()),
                    static_cast<double>(pace_time_at_speed_1.count()) / 2,
                    static_cast<double>(host::PaceSchedule::kFrameInterval.count()));
      }
    }
  }
}

// The title's block moves: the rectangle captured, and where the block stands after each step.
struct BlockMove {
  int left, top, right, bottom;
  std::vector<std::pair<int, int>> places;  // after each step, in order
};

std::vector<BlockMove> TitleBlockMoves() {
  const auto line = [](int x, int y, int dx, int dy, int steps) {
    std::vector<std::pair<int, int>> places;
    for (int k = 1; k <= steps; ++k) places.emplace_back(x + k * dx, y + k * dy);
    return places;
  };
  std::vector<std::pair<int, int>> climb{{78, 95}};  // a copy below, then the line erased
  for (const auto& place : line(78, 95, 0, -5, 17)) climb.push_back(place);
  std::vector<std::pair<int, int>> down_then_left = line(190, 60, 0, 5, 16);
  for (const auto& place : line(190, 140, -5, 0, 21)) down_then_left.push_back(place);
  return {{80, 60, 200, 80, line(80, 60, 4, 0, 29)},
          {50, 10, 280, 30, line(50, 10, 0, 10, 16)},
          {78, 90, 220, 110, climb},
          {190, 60, 319, 80, down_then_left},
          {50, 170, 250, 190, line(50, 170, 0, -5, 24)},
          {85, 140, 215, 160, line(85, 140, 0, -5, 12)}};
}

// Each picture of a film at the PC's resolution (one sample of each pixel's 2 x 2 or 2 x 3 cell).
using PcPicture = std::vector<machine::Rgb>;
void ForEachPicture(const std::string& path, const std::function<void(const PcPicture&)>& see) {
  test::Film film;
  PcPicture picture(320 * 200);
  EXPECT_TRUE(test::ReadFilm(path, film, [&](const std::vector<machine::Rgb>& shown) {
    for (size_t y = 0; y < 200; ++y) {
      for (size_t x = 0; x < 320; ++x) picture[y * 320 + x] = shown[y * 480 / 200 * 640 + 2 * x];
    }
    see(picture);
  }));
}

size_t HashOf(const PcPicture& picture) {
  return std::hash<std::string_view>{}(std::string_view(
      reinterpret_cast<const char*>(picture.data()), picture.size() * sizeof(machine::Rgb)));
}

// The colour numbers of a picture, by the palette of the run's snapshot.
std::vector<uint8_t> ColourNumbers(const PcPicture& picture,
                                   const std::vector<machine::Rgb>& palette) {
  std::vector<uint8_t> numbers;
  for (const machine::Rgb& colour : picture) {
    numbers.push_back(
        static_cast<uint8_t>(std::find(palette.begin(), palette.end(), colour) - palette.begin()));
  }
  return numbers;
}

// At speed 0.01 every whole change is a frame of its own: the film holds every picture the run
// may show. There each step of each move shows its block where the step put it, combined by
// exclusive or with what lies beneath. At the other speeds every frame is one of those pictures,
// in their order: none shows a block erased but not yet placed again.
TEST_F(RecordingTest, EveryFrameOfEveryMoveShowsTheBlock) {
  UseFixtureFont();
  const std::vector<BlockMove> moves = TitleBlockMoves();
  size_t steps = 0;
  for (const BlockMove& move : moves) steps += move.places.size();
  for (const DisplayVariant* variant : {&kFourColourVariant, &kSixteenColourVariant}) {
    SCOPED_TRACE(variant->module_name);
    RecordTitle(*variant, 0.01);
    test::PalettePicture snapshot;
    ASSERT_TRUE(test::ReadPalettePng("card.png", snapshot));
    std::unordered_map<size_t, std::vector<size_t>> index;  // by picture: its frames
    std::deque<std::vector<uint8_t>> latest;  // the finished drawing and the steps, at the end
    size_t count = 0;
    ForEachPicture("card.gif", [&](const PcPicture& picture) {
      index[HashOf(picture)].push_back(count++);
      latest.push_back(ColourNumbers(picture, snapshot.palette));
      if (latest.size() > steps + 1) latest.pop_front();
    });
    ASSERT_EQ(latest.size(), steps + 1);
    // Each move's block as captured, and the picture beneath it, taken from the frame before.
    size_t frame = 1;
    for (size_t m = 0; m < moves.size(); ++m) {
      const BlockMove& move = moves[m];
      const auto at = [](int x, int y) { return static_cast<size_t>(y * 320 + x); };
      std::vector<uint8_t> beneath = latest[frame - 1];
      std::vector<uint8_t> block;
      for (int y = move.top; y <= move.bottom; ++y) {
        for (int x = move.left; x <= move.right; ++x) {
          block.push_back(beneath[at(x, y)]);
          beneath[at(x, y)] = 0;
        }
      }
      for (const auto& [px, py] : move.places) {
        std::vector<uint8_t> expected = beneath;
        size_t b = 0;
        for (int y = py; y <= py + move.bottom - move.top; ++y) {
          for (int x = px; x <= px + move.right - move.left; ++x) expected[at(x, y)] ^= block[b++];
        }
        EXPECT_TRUE(latest[frame] == expected)
            << "move " << m + 1 << ", step " << frame << ": no block at " << px << "," << py;
        ++frame;
      }
    }
    for (const double speed : {0.5, 1.0, 2.0, 5.0, 20.0}) {
      SCOPED_TRACE("speed " + std::to_string(speed));
      RecordTitle(*variant, speed);
      size_t last = 0;
      size_t k = 0;
      ForEachPicture("card.gif", [&](const PcPicture& picture) {
        const auto found = index.find(HashOf(picture));
        ASSERT_TRUE(found != index.end()) << "frame " << k << " is a picture between two changes";
        const auto next = std::lower_bound(found->second.begin(), found->second.end(), last);
        ASSERT_TRUE(next != found->second.end()) << "frame " << k << " comes out of order";
        last = *next;
        ++k;
      });
    }
  }
}

TEST_F(RecordingTest, BannerFilmEndsOnTheTextSnapshot) {
  host::OffscreenPc offscreen(Recording(1.0), host::MakeNonePresenter(), /*input_redirected=*/false,
                              /*output_redirected=*/false);
  machine::Pc& pc = offscreen.pc;
  Runtime runtime(pc, BannerModule());
  TextConsole console(pc);
  BannerProgram program(runtime, console);
  program.PrintBanner();
  pc.BeginEndSequence();
  EXPECT_FALSE(!offscreen.session.end_file_problem().empty());

  // Every frame changes the picture: one that would not is merged into the one before.
  test::Film film;
  std::vector<machine::Rgb> before;
  size_t frame = 0;
  ASSERT_TRUE(test::ReadFilm("card.gif", film, [&](const std::vector<machine::Rgb>& shown) {
    EXPECT_NE(shown, before) << "frame " << frame++ << " changes nothing";
    before = shown;
  }));
  test::RgbPicture snapshot;
  ASSERT_TRUE(test::ReadRgbPng("card.png", snapshot));
  EXPECT_EQ(film.width, snapshot.width);
  EXPECT_EQ(film.height, snapshot.height);
  EXPECT_TRUE(film.last_picture == snapshot.pixels);
  // The banner is written in many steps: the film shows it being written.
  EXPECT_GT(film.frames.size(), 10u);
  ExpectTiming(film, {offscreen.session.pace_schedule().presented_count(),
                      offscreen.session.pace_schedule().now()});
}

TEST_F(RecordingTest, HurriedRunRecordsTheRestAsOneFrame) {
  UseFixtureFont();
  const DisplayVariant& variant = kSixteenColourVariant;
  host::OffscreenPc offscreen(Recording(1.0), host::MakeNonePresenter(), false, false);
  machine::Pc& pc = offscreen.pc;
  Runtime runtime(pc, ModuleRecord{variant.module_name, {}});
  TitleProgram program(variant, runtime);
  program.raster().SetDisplayMode(variant.mode_selector, variant.colour_switch);
  program.raster().ClearScreen();
  program.LoadFont();
  const int64_t presented_before = offscreen.session.pace_schedule().presented_count();
  offscreen.session.StopPacing();
  program.TitleSequence();
  pc.BeginEndSequence();

  test::Film film;
  ASSERT_TRUE(test::ReadFilm("card.gif", film));
  test::PalettePicture snapshot;
  ASSERT_TRUE(test::ReadPalettePng("card.png", snapshot));
  EXPECT_EQ(static_cast<int64_t>(film.frames.size()), presented_before + 1);
  EXPECT_TRUE(film.last_picture == test::SnapshotAsFilm(snapshot));
}

#else

TEST(RecordingTest, NeedsGiflib) {
  MIRVAL_SKIP_MISSING("this build has no recording: giflib (libgif-dev) was not found");
}

#endif

}  // namespace
}  // namespace mirval
