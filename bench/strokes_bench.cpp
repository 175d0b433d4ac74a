#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "host/session.h"
#include "services/raster/raster.h"
#include "services/strokes/line_fill.h"
#include "services/strokes/strokes.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

// A PC with nothing shown and a raster in the 4-colour mode.
struct Screen {
  Screen() { raster.SetDisplayMode(1, 0); }
  host::OffscreenPc offscreen = test::HeadlessPc(test::UnpacedHeadlessSettings());
  machine::Pc& pc = offscreen.pc;
  Raster raster{pc};
};

// About 2,000 bytes of moves of every kind, ending where they started.
std::string LongStrokeString() {
  std::string strokes;
  while (strokes.size() < 2000) strokes += "R20D20L20U20E10F10G10H10BM+5,5NU7NL7M-5,-5C2U3D3";
  return strokes;
}

void RunLongStrokeString(benchmark::State& state, std::string_view setup) {
  Screen screen;
  StrokeInterpreter strokes(screen.raster);
  strokes.RunStrokes(setup);
  const std::string text = LongStrokeString();
  for (auto _ : state) {
    screen.raster.MoveLastPoint({160, 100}, Fractions{});
    strokes.RunStrokes(text);
  }
  state.SetBytesProcessed(state.iterations() * std::ssize(text));
}

void BM_LongStrokeString(benchmark::State& state) {
  RunLongStrokeString(state, "");
}
BENCHMARK(BM_LongStrokeString);

void BM_LongStrokeStringTurned(benchmark::State& state) {
  RunLongStrokeString(state, "TA30");
}
BENCHMARK(BM_LongStrokeStringTurned);

// Each fill repaints the area in the other colour, so every pixel changes every time.
void FillAlternately(benchmark::State& state, Screen& screen, Point start) {
  FillQueue queue;
  uint8_t fill = 1;
  for (auto _ : state) {
    FillArea(screen.raster, queue, start, fill, 3);
    fill = fill == 1 ? 2 : 1;
  }
}

void BM_FillEmptyScreen(benchmark::State& state) {
  Screen screen;
  FillAlternately(state, screen, {160, 100});
}
BENCHMARK(BM_FillEmptyScreen);

// A closed outline of 72 sides around the centre, touching the top and bottom rows.
void BM_FillClosedOutline(benchmark::State& state) {
  Screen screen;
  screen.raster.SetDrawingColour(3);
  constexpr int kSides = 72;
  const auto corner = [](int k) {
    const double angle = 2 * std::numbers::pi * k / kSides;
    return Point{static_cast<int16_t>(std::lround(160 + 150 * std::cos(angle))),
                 static_cast<int16_t>(std::lround(100 + 99 * std::sin(angle)))};
  };
  for (int k = 0; k < kSides; ++k) DrawStrokeLine(screen.raster, corner(k), corner(k + 1));
  FillAlternately(state, screen, {160, 100});
}
BENCHMARK(BM_FillClosedOutline);

}  // namespace
}  // namespace mirval

BENCHMARK_MAIN();
