// mirvalfont import of every Hershey font of the system (hershey-fonts-data): reading the .jhf
// and making the stroke font in memory, the same with the height fitted to the card, and the
// whole command's work (written and checked).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonttool/hershey.h"
#include "fonttool/import.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> HersheyFonts() {
  std::vector<fs::path> fonts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/share/hershey-fonts", error)) {
    if (entry.path().extension() == ".jhf") fonts.push_back(entry.path());
  }
  return fonts;
}

void ImportInMemory(benchmark::State& state) {
  const std::vector<fs::path> fonts = HersheyFonts();
  if (fonts.empty()) state.SkipWithError("no fonts in /usr/share/hershey-fonts");
  mirval::fonttool::ImportOptions options;
  options.card = true;
  for (auto _ : state) {
    for (const fs::path& font : fonts) {
      const auto glyphs = mirval::fonttool::ReadHershey(font);
      benchmark::DoNotOptimize(mirval::fonttool::ImportHershey(glyphs, glyphs, options).text);
    }
  }
  state.counters["fonts"] = static_cast<double>(fonts.size());
}
BENCHMARK(ImportInMemory)->Unit(benchmark::kMillisecond);

// The same with the height chosen for the card: each height tried drawn and moved as the card
// moves it, down to the one at which it reads.
void ImportFittedToTheCard(benchmark::State& state) {
  const std::vector<fs::path> fonts = HersheyFonts();
  if (fonts.empty()) state.SkipWithError("no fonts in /usr/share/hershey-fonts");
  mirval::fonttool::ImportOptions options;
  options.card = true;
  options.fit_card = true;
  for (auto _ : state) {
    for (const fs::path& font : fonts) {
      const auto glyphs = mirval::fonttool::ReadHershey(font);
      benchmark::DoNotOptimize(mirval::fonttool::ImportFont(glyphs, glyphs, options).text);
    }
  }
  state.counters["fonts"] = static_cast<double>(fonts.size());
}
BENCHMARK(ImportFittedToTheCard)->Unit(benchmark::kMillisecond);

void ImportWrittenAndChecked(benchmark::State& state) {
  const std::vector<fs::path> fonts = HersheyFonts();
  if (fonts.empty()) state.SkipWithError("no fonts in /usr/share/hershey-fonts");
  const test::ScratchDirectory directory;
  mirval::fonttool::ImportOptions options;
  options.card = true;
  for (auto _ : state) {
    for (const fs::path& font : fonts) {
      benchmark::DoNotOptimize(
          mirval::fonttool::ImportFontFile(font, font, "font.pcx", options).findings.size());
    }
  }
  state.counters["fonts"] = static_cast<double>(fonts.size());
}
BENCHMARK(ImportWrittenAndChecked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
