// The font loader and the whole title sequence of both graphic programs, unpaced, with nothing
// shown: the work a program does between start-up and its wait for a key.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/font_directory.h"
#include "host/disk.h"
#include "host/session.h"
#include "services/itemfile/itemfile.h"
#include "services/runtime/runtime.h"
#include "tests/test_support.h"
#include "title/glyph_table.h"
#include "title/title_program.h"

namespace mirval {
namespace {

void BM_LoadFont(benchmark::State& state) {
  const bench::FontDirectory font = bench::FindFontDirectory();
  const bench::InFontDirectory in_font_directory(font);
  int64_t glyphs = 0;
  for (auto _ : state) {
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    GlyphTable table;
    TextPen pen;
    try {
      LoadFont(reader, table, pen);
    } catch (const Failure&) {
      state.SkipWithError("the font does not load");
      break;
    }
    glyphs = 0;
    for (size_t glyph = 0; glyph < kGlyphCount; ++glyph) {
      glyphs += table.strokes.Text(glyph, 0).empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(table.height.data());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.SetLabel(font.label);
}
BENCHMARK(BM_LoadFont);

// What TitleProgram::Run does before its wait for a key: mode, palette, clear, font, sequence.
void RunTitleSequence(benchmark::State& state, const DisplayVariant& variant) {
  const bench::FontDirectory font = bench::FindFontDirectory();
  const bench::InFontDirectory in_font_directory(font);
  for (auto _ : state) {
    host::OffscreenPc offscreen = test::HeadlessPc(test::UnpacedHeadlessSettings());
    machine::Pc& pc = offscreen.pc;
    Runtime runtime(pc, ModuleRecord{variant.module_name, {}});
    TitleProgram program(variant, runtime);
    try {
      program.DrawCard();
    } catch (const Failure&) {
      state.SkipWithError("the title sequence fails");
      break;
    }
    benchmark::DoNotOptimize(program.raster().screen().pixels.data());
  }
  state.SetLabel(font.label);
}

void BM_TitleSequence4Colour(benchmark::State& state) {
  RunTitleSequence(state, kFourColourVariant);
}
BENCHMARK(BM_TitleSequence4Colour)->Unit(benchmark::kMicrosecond);

void BM_TitleSequence16Colour(benchmark::State& state) {
  RunTitleSequence(state, kSixteenColourVariant);
}
BENCHMARK(BM_TitleSequence16Colour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirval

BENCHMARK_MAIN();
