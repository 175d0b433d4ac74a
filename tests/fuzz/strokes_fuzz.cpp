// Fuzz target: the stroke interpreter over any strings (fuzz::RunStrokesInput).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunOrAbort(fuzz::RunStrokesInput, data, size);
}
