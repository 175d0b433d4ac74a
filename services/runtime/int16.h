#pragma once
// 16-bit signed arithmetic with explicit wrap-around, as the programs' integers behave.
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace mirval {

// An integer of any width or signedness; not bool, which is no number, and never a real, whose
// conversion would round rather than wrap.
template <typename T>
concept Integer = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool>;

// The low 16 bits of value, read as a signed value (two's complement).
template <Integer T>
constexpr int16_t Wrap16(T value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The operations take their operands' low 16 bits first, so any integer width gives the result
// a 16-bit machine gives, and nothing overflows on the way.
template <Integer A, Integer B>
constexpr int16_t Add16(A a, B b) {
  return Wrap16(int32_t{Wrap16(a)} + int32_t{Wrap16(b)});
}
template <Integer A, Integer B>
constexpr int16_t Sub16(A a, B b) {
  return Wrap16(int32_t{Wrap16(a)} - int32_t{Wrap16(b)});
}
template <Integer A, Integer B>
constexpr int16_t Mul16(A a, B b) {
  return Wrap16(int32_t{Wrap16(a)} * int32_t{Wrap16(b)});
}

// The edge cases, checked as the header is compiled.
static_assert(Wrap16(0) == 0);
static_assert(Wrap16(32767) == 32767);
static_assert(Wrap16(32768) == -32768);
static_assert(Wrap16(40000) == -25536);
static_assert(Wrap16(65535) == -1);
static_assert(Wrap16(65536) == 0);
static_assert(Wrap16(-32769) == 32767);
static_assert(Wrap16(INT64_MIN) == 0);
static_assert(Wrap16(UINT64_MAX) == -1);
static_assert(Wrap16(uint16_t{0x8000}) == -32768);
static_assert(Add16(32767, 1) == -32768);
static_assert(Add16(-32768, -1) == 32767);
static_assert(Add16(-32768, -32768) == 0);
static_assert(Add16(40000, 0) == -25536);  // an operand beyond 16 bits wraps first
static_assert(Sub16(-32768, 1) == 32767);
static_assert(Sub16(32767, -1) == -32768);
static_assert(Sub16(0, -32768) == -32768);  // the negation of -32768 is itself
static_assert(Mul16(-32768, -1) == -32768);
static_assert(Mul16(256, 256) == 0);
static_assert(Mul16(255, 257) == -1);
static_assert(Mul16(181, 181) == 32761);
static_assert(Mul16(-32768, -32768) == 0);
static_assert(Mul16(-1, -1) == 1);
static_assert(Mul16(int64_t{1} << 40, 3) == 0);  // no 64-bit product is formed

// Only integers are taken.
template <typename T>
concept Wrappable = requires(T value) {
  Wrap16(value);
};
static_assert(Wrappable<int64_t> && Wrappable<uint8_t> && Wrappable<char>);
static_assert(!Wrappable<double> && !Wrappable<float> && !Wrappable<bool>);

}  // namespace mirval
