// Fuzz target: the item reader over any file content (fuzz::RunItemReaderInput).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunOrAbort(fuzz::RunItemReaderInput, data, size);
}
