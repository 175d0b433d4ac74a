// The recording of a run: decoded again, its last frame is the snapshot of the same run, it has
// one frame for each change the display presents, and its delays add up to the paced time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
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
// least two centiseconds (players show shorter ones slower), the last three seconds, played once,
// and all the delays together the paced time and the hold, within one frame's delay.
void ExpectTiming(const test::Film& film, const Schedule& schedule) {
  ASSERT_FALSE(film.frames.empty());
  EXPECT_FALSE(film.loops);
  EXPECT_EQ(static_cast<int64_t>(film.frames.size()), schedule.presented_count);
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
  EXPECT_EQ(film.frames.back().delay_cs, 300);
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

  test::Film film;
  ASSERT_TRUE(test::ReadFilm("card.gif", film));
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
