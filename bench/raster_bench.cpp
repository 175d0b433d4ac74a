// Block capture and placement of the largest block the title moves, 231 x 21 pixels, beside a
// plain memcpy of as many pixel bytes: the yardstick PlaceBlock is held to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/session.h"
#include "services/raster/raster.h"
#include "tests/test_support.h"
#include "title/title_program.h"

namespace {

// The allocation counter of this benchmark program: every operator new below counts here, so a
// benchmark can report how many allocations its timed loop made.
std::atomic<int64_t> allocations{0};

}  // namespace

// Kept out of line: the compiler then sees no free() of memory from new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace mirval {
namespace {

constexpr int kBlockWidth = 231;
constexpr int kBlockHeight = 21;

// The least of the repetitions' times: the figure least disturbed by other work on the machine.
double Least(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// A PC with nothing shown, a raster in the given mode and a picture in which neighbouring pixels
// differ, with the block of the second title move captured from it.
struct Screen {
  explicit Screen(int16_t selector) {
    raster.SetDisplayMode(selector, 0);
    const int colours = raster.mode()->highest_colour + 1;
    for (int y = 0; y < kScreenHeightPx; ++y) {
      for (int x = 0; x < kScreenWidthPx; ++x)
        raster.Plot(x, y, static_cast<uint8_t>((x * 7 + y * 3) % colours));
    }
    Capture();
  }
  void Capture() {
    raster.SetFirstPoint(50, 10);
    raster.SetSecondPoint(50 + kBlockWidth - 1, 10 + kBlockHeight - 1);
    raster.CaptureBlock(block, kBlockBufferBytes);
  }
  host::OffscreenPc offscreen = test::HeadlessPc(test::UnpacedHeadlessSettings());
  machine::Pc& pc = offscreen.pc;
  Raster raster{pc};
  BlockBuffer block{kBlockBufferBytes};
};

// Places the block again and again at the title's own x; each pair of placements leaves the
// screen as it was. Reports the allocations per placement.
void PlaceXor(benchmark::State& state, int16_t selector) {
  Screen screen(selector);
  const int64_t allocations_before = allocations.load();
  for (auto _ : state) {
    screen.raster.SetFirstPoint(50, 100);
    screen.raster.PlaceBlock(screen.block, static_cast<int16_t>(PlaceAction::kXor));
    benchmark::ClobberMemory();
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations.load() - allocations_before),
                         benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * kBlockWidth * kBlockHeight);
}

void BM_PlaceBlockXor4Colour(benchmark::State& state) {
  PlaceXor(state, 1);
}
BENCHMARK(BM_PlaceBlockXor4Colour)->ComputeStatistics("min", Least);

void BM_PlaceBlockXor16Colour(benchmark::State& state) {
  PlaceXor(state, 7);
}
BENCHMARK(BM_PlaceBlockXor16Colour)->ComputeStatistics("min", Least);

// The yardstick: one memcpy of as many bytes as the block has pixels.
void BM_MemcpyBlockPixels(benchmark::State& state) {
  std::array<uint8_t, kBlockWidth * kBlockHeight> from{};
  std::array<uint8_t, kBlockWidth * kBlockHeight> to{};
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockWidth * kBlockHeight);
}
BENCHMARK(BM_MemcpyBlockPixels)->ComputeStatistics("min", Least);

// The same copy row by row, as the block's pixels lie on the screen: 21 rows of 231 bytes, 320
// bytes apart.
void BM_MemcpyBlockRows(benchmark::State& state) {
  std::array<uint8_t, kBlockWidth * kBlockHeight> from{};
  std::array<uint8_t, kScreenWidthPx * kScreenHeightPx> to{};
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    for (int r = 0; r < kBlockHeight; ++r) {
      std::memcpy(to.data() + (100 + r) * kScreenWidthPx + 50, from.data() + r * kBlockWidth,
                  kBlockWidth);
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockWidth * kBlockHeight);
}
BENCHMARK(BM_MemcpyBlockRows)->ComputeStatistics("min", Least);

// The first placement of a block: the block's bytes are written before each placement (as a
// capture does), so that none finds its pixels decoded already.
void PlaceNewXor(benchmark::State& state, int16_t selector) {
  Screen screen(selector);
  for (auto _ : state) {
    screen.block.Edit();
    screen.raster.SetFirstPoint(50, 100);
    screen.raster.PlaceBlock(screen.block, static_cast<int16_t>(PlaceAction::kXor));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockWidth * kBlockHeight);
}

void BM_PlaceNewBlockXor4Colour(benchmark::State& state) {
  PlaceNewXor(state, 1);
}
BENCHMARK(BM_PlaceNewBlockXor4Colour)->ComputeStatistics("min", Least);

void BM_PlaceNewBlockXor16Colour(benchmark::State& state) {
  PlaceNewXor(state, 7);
}
BENCHMARK(BM_PlaceNewBlockXor16Colour)->ComputeStatistics("min", Least);

void Capture(benchmark::State& state, int16_t selector) {
  Screen screen(selector);
  for (auto _ : state) {
    screen.Capture();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockWidth * kBlockHeight);
}

void BM_CaptureBlock4Colour(benchmark::State& state) {
  Capture(state, 1);
}
BENCHMARK(BM_CaptureBlock4Colour)->ComputeStatistics("min", Least);

void BM_CaptureBlock16Colour(benchmark::State& state) {
  Capture(state, 7);
}
BENCHMARK(BM_CaptureBlock16Colour)->ComputeStatistics("min", Least);

}  // namespace
}  // namespace mirval

BENCHMARK_MAIN();
