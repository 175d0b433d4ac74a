// The inputs the fuzz targets found at fault, kept in tests/fuzz/regressions/TARGET/ and
// replayed through the steps of their target.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegression, SavedInputsRunCleanly) {
  const struct {
    const char* target;
    fuzz::Problem (*run)(std::span<const uint8_t>);
  } targets[] = {
      {"itemfile", fuzz::RunItemReaderInput},
      {"strokes", fuzz::RunStrokesInput},
      {"title", fuzz::RunTitleInput},
  };
  const fs::path saved = fs::path(MIRVAL_SOURCE_DIR) / "tests/fuzz/regressions";
  int replayed = 0;
  for (const auto& target : targets) {
    // A target that has found nothing at fault yet has no directory.
    if (!fs::is_directory(saved / target.target)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(saved / target.target)) {
      SCOPED_TRACE(entry.path().string());
      const std::vector<uint8_t> input = ReadBytes(entry.path());
      // Every target passes over an empty input without running anything.
      ASSERT_FALSE(input.empty()) << "empty or unreadable";
      EXPECT_EQ(target.run(input), std::nullopt);
      ++replayed;
    }
  }
  // The inputs are saved in the sources: finding none means the test looked in the wrong place.
  EXPECT_GT(replayed, 0) << "no saved input under " << saved;
}

}  // namespace
