#pragma once
// 16-bit signed arithmetic with explicit wrap-around, as the programs' integers behave.
#include <cstdint>

namespace mirval {

// The low 16 bits of v, read as a signed value (two's complement).
constexpr int16_t Wrap16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}
constexpr int16_t Add16(int16_t a, int16_t b) {
  return Wrap16(int32_t{a} + int32_t{b});
}
constexpr int16_t Sub16(int16_t a, int16_t b) {
  return Wrap16(int32_t{a} - int32_t{b});
}
constexpr int16_t Mul16(int16_t a, int16_t b) {
  return Wrap16(int32_t{a} * int32_t{b});
}

static_assert(Wrap16(40000) == -25536);
static_assert(Add16(32767, 1) == -32768);

}  // namespace mirval
