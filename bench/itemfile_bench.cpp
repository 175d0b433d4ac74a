// Reading an item file of 64 KiB to 1 MiB: the time should grow linearly with the size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/disk.h"
#include "services/itemfile/itemfile.h"
#include "tests/test_support.h"

namespace {

// A file shaped like the stroke font: a line of four integers, then a line with a quoted stroke
// string, repeated until the size is reached. Gives the number of records written.
int64_t WriteFontLikeFile(const char* name, int64_t size) {
  const std::string record = "65,12,-3,18\r\n\"BM0,0;D4;R6;U4;F2;NL3;C2;P1,2\"\r\n";
  std::ofstream file(name, std::ios::binary);
  int64_t records = 0;
  for (int64_t written = 0; written + std::ssize(record) <= size; written += std::ssize(record)) {
    file << record;
    ++records;
  }
  return records;
}

void ReadItemFile(benchmark::State& state) {
  const test::ScratchDirectory directory;  // a working directory of its own for the file
  const int64_t size = state.range(0);
  const int64_t records = WriteFontLikeFile("font.txt", size);
  for (auto _ : state) {
    host::DirectoryDisk disk;  // drive C: is the working directory
    mirval::ItemReader reader(disk);
    reader.OpenItemFile("FONT.TXT", 1, -1, 1);
    int16_t number = 0;
    std::string stroke;
    for (int64_t record = 0; record < records; ++record) {
      reader.BeginItemStatement(1);
      for (int item = 0; item < 4; ++item) reader.ReadIntegerItem(number);
      reader.EndItemStatement();
      reader.BeginItemStatement(1);
      reader.ReadStringItem(stroke);
      reader.EndItemStatement();
      benchmark::DoNotOptimize(number);
      benchmark::DoNotOptimize(stroke.data());
    }
    const int16_t first[] = {1};
    reader.CloseItemFile(first);
  }
  state.SetComplexityN(size);
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(ReadItemFile)->RangeMultiplier(2)->Range(64 << 10, 1 << 20)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
