// What the recording (MIRVAL_RECORD) costs: the bytes of each program's film, and the time it adds
// to a run that shows nothing, in process: the same run with and without the recording, from the
// start of the mode to the written file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "banner/banner.h"
#include "bench/font_directory.h"
#include "host/session.h"
#include "services/runtime/console.h"
#include "services/runtime/runtime.h"
#include "title/title_program.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;

// Nothing shown, at speed 1: the film a paced run shows, made at once.
host::Settings Recording(bool record, const fs::path& film) {
  host::Settings settings = host::HeadlessSettings();
  if (record) settings.record_path = film.string();
  return settings;
}

fs::path FilmPath() {
  return fs::temp_directory_path() / ("mirval-bench-" + std::to_string(::getpid()) + ".gif");
}

void ReportFilm(benchmark::State& state, bool record, const fs::path& film) {
  if (!record) return;
  std::error_code error;
  state.counters["bytes"] = static_cast<double>(fs::file_size(film, error));
  fs::remove(film, error);
}

// The title program up to its key wait, then the end's recording; range(0) 1 records.
void RunTitle(benchmark::State& state, const DisplayVariant& variant) {
  const bench::FontDirectory font = bench::FindFontDirectory();
  const bench::InFontDirectory in_font_directory(font);
  const bool record = state.range(0) != 0;
  const fs::path film = FilmPath();
  int64_t frames = 0;
  for (auto _ : state) {
    host::OffscreenPc offscreen(Recording(record, film), host::MakeNonePresenter(), false, false);
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, ModuleRecord{variant.module_name, {}});
    TitleProgram program(variant, runtime);
    try {
      program.DrawCard();
    } catch (const Failure&) {
      state.SkipWithError("the title sequence fails");
      break;
    }
    pc.BeginEndSequence();
    if (!offscreen.session.end_file_problem().empty()) {
      state.SkipWithError("the recording could not be written");
      break;
    }
    frames = offscreen.session.pace_schedule().presented_count();
  }
  state.counters["frames"] = static_cast<double>(frames);
  ReportFilm(state, record, film);
  state.SetLabel(font.label);
}

void BM_Title4Colour(benchmark::State& state) {
  RunTitle(state, kFourColourVariant);
}
BENCHMARK(BM_Title4Colour)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Title16Colour(benchmark::State& state) {
  RunTitle(state, kSixteenColourVariant);
}
BENCHMARK(BM_Title16Colour)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The banner printed on the screen (standard output not redirected), then the end's recording.
void BM_Banner(benchmark::State& state) {
  const bool record = state.range(0) != 0;
  const fs::path film = FilmPath();
  int64_t frames = 0;
  for (auto _ : state) {
    host::OffscreenPc offscreen(Recording(record, film), host::MakeNonePresenter(), false, false);
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, BannerModule());
    TextConsole console(pc);
    BannerProgram program(runtime, console);
    program.PrintBanner();
    pc.BeginEndSequence();
    if (!offscreen.session.end_file_problem().empty()) {
      state.SkipWithError("the recording could not be written");
      break;
    }
    frames = offscreen.session.pace_schedule().presented_count();
  }
  state.counters["frames"] = static_cast<double>(frames);
  ReportFilm(state, record, film);
}
BENCHMARK(BM_Banner)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirval

BENCHMARK_MAIN();
