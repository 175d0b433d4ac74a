// Fuzz target: the whole graphic program over any font file (fuzz::RunTitleInput).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunOrAbort(fuzz::RunTitleInput, data, size);
}
