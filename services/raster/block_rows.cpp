// Strategy: one template of the row loop for each register width; the actions are small function
// objects that work on a word or a vector alike, so each action is one loop with nothing decided
// per pixel. The vector kernels carry their own target attributes and are chosen at run time, so
// the build needs no processor flags and runs on every x86-64 (and elsewhere, portably).
#include "services/raster/block_rows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define MIRVAL_X86_KERNELS 1
// The C library's header is C that only GCC also takes as C++ (it returns _Bool).
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define MIRVAL_LIBC_KNOWS_PROCESSOR 1
#endif
#endif

// The actions below take vectors by value; they are inlined into the kernels of this file and never
// called across it, so no calling convention is at stake. (GCC's note on it ignores the pragma:
// the build turns it off for this file.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace mirval {
namespace {

// A pixel value in every byte lane of a word or vector.
template <typename Word>
[[gnu::always_inline]] inline Word Splat(uint8_t value) {
  if constexpr (sizeof(Word) <= sizeof(uint64_t)) {
    return static_cast<Word>(value * uint64_t{0x0101010101010101});
  } else {
    return Word{} + value;
  }
}

struct Or {
  template <typename W>
  [[gnu::always_inline]] W operator()(W s, W b) const {
    return s | b;
  }
};
struct And {
  template <typename W>
  [[gnu::always_inline]] W operator()(W s, W b) const {
    return s & b;
  }
};
struct Copy {
  template <typename W>
  [[gnu::always_inline]] W operator()(W, W b) const {
    return b;
  }
};
struct Xor {
  template <typename W>
  [[gnu::always_inline]] W operator()(W s, W b) const {
    return s ^ b;
  }
};
// The highest colour less the block pixel: as every bit is set in it, an exclusive or.
struct InvertCopy {
  uint8_t highest;
  template <typename W>
  [[gnu::always_inline]] W operator()(W, W b) const {
    return b ^ Splat<W>(highest);
  }
};

// The word that holds a chunk of n pixels (n <= 8), one byte lane each.
template <size_t n>
using ChunkWord = std::conditional_t<
    n == 1, uint8_t,
    std::conditional_t<n == 2, uint16_t, std::conditional_t<n == 4, uint32_t, uint64_t>>>;

// Combines n neighbouring pixels of a row at once (n a power of two up to 16).
template <size_t n, typename Combine>
inline void CombineChunk(uint8_t* screen, const uint8_t* block, Combine combine) {
  using Word = ChunkWord<n>;
  std::array<Word, (n + sizeof(Word) - 1) / sizeof(Word)> under;
  std::array<Word, under.size()> over;
  std::memcpy(under.data(), screen, n);
  std::memcpy(over.data(), block, n);
  for (size_t i = 0; i < under.size(); ++i)
    under[i] = static_cast<Word>(combine(under[i], over[i]));
  std::memcpy(screen, under.data(), n);
}

// n pixels in one vector register (n a power of two from 16 up).
template <size_t n>
struct ChunkVector {
  typedef uint8_t Type __attribute__((vector_size(n)));
};

// Combines the n pixels of a chunk that starts on an n-byte boundary of the screen.
template <size_t n, typename Combine>
[[gnu::always_inline]] inline void CombineAlignedChunk(uint8_t* screen, const uint8_t* block,
                                                       Combine combine) {
  using Word = typename ChunkVector<n>::Type;
  Word under;
  Word over;
  std::memcpy(&under, __builtin_assume_aligned(screen, n), n);
  std::memcpy(&over, block, n);
  under = combine(under, over);
  std::memcpy(__builtin_assume_aligned(screen, n), &under, n);
}

// The last width (< 32) pixels of a row: one chunk for each bit of their count, so that nothing
// beside the block changes.
template <typename Combine>
inline void CombineTail(uint8_t* screen, const uint8_t* block, size_t width, Combine combine) {
  size_t i = 0;
  if (width & 16) {
    CombineChunk<16>(screen + i, block + i, combine);
    i += 16;
  }
  if (width & 8) {
    CombineChunk<8>(screen + i, block + i, combine);
    i += 8;
  }
  if (width & 4) {
    CombineChunk<4>(screen + i, block + i, combine);
    i += 4;
  }
  if (width & 2) {
    CombineChunk<2>(screen + i, block + i, combine);
    i += 2;
  }
  if (width & 1) CombineChunk<1>(screen + i, block + i, combine);
}

// Where a row's block pixels lie, and the screen row they are combined with.
struct RowsJob {
  const uint8_t* block;
  size_t block_stride;
  size_t width;
  int height;
  uint8_t* screen;
  size_t screen_stride;
};

// The actions a pixel of colour 0 leaves the screen as it was in: those may combine the margins.
template <typename Combine>
inline constexpr bool kZeroKeepsScreen =
    std::is_same_v<Combine, Or> || std::is_same_v<Combine, Xor>;

// Every row in whole chunks of kChunk bytes on the screen's kChunk boundaries, reaching past both
// ends of the row into the block's zero margins, which the action keeps the screen under. No
// store then crosses a chunk boundary or overlaps another, and nothing is decided per row end.
// The chunks go in groups whose loads all come before their stores: a block load whose address
// agrees with a pending screen store's in the low 12 bits would otherwise wait for it, which
// measured up to twice as slow for some placements of the block against the screen. The screen
// must begin and end on kChunk boundaries.
template <size_t kChunk, typename Combine>
[[gnu::always_inline]] inline void MarginRows(const RowsJob& job, Combine combine) {
  static_assert(kChunk <= kBlockRowMargin && kZeroKeepsScreen<Combine>);
  using Chunk = typename ChunkVector<kChunk>::Type;
  constexpr size_t kGroup = 4;
  const uint8_t* block = job.block;
  uint8_t* screen = job.screen;
  const size_t width = job.width;
  for (int r = 0; r < job.height; ++r, block += job.block_stride, screen += job.screen_stride) {
    const size_t head = reinterpret_cast<uintptr_t>(screen) % kChunk;
    uint8_t* const chunks = screen - head;
    const uint8_t* const over = block - head;
    const size_t end = head + width;
    size_t i = 0;
    for (; i + (kGroup - 1) * kChunk < end; i += kGroup * kChunk) {
      std::array<Chunk, kGroup> under;
      std::array<Chunk, kGroup> above;
#pragma GCC unroll 4
      for (size_t k = 0; k < kGroup; ++k) {
        std::memcpy(&above[k], over + i + k * kChunk, kChunk);
        std::memcpy(&under[k], __builtin_assume_aligned(chunks + i + k * kChunk, kChunk), kChunk);
      }
#pragma GCC unroll 4
      for (size_t k = 0; k < kGroup; ++k) {
        under[k] = combine(under[k], above[k]);
        std::memcpy(__builtin_assume_aligned(chunks + i + k * kChunk, kChunk), &under[k], kChunk);
      }
    }
    for (; i < end; i += kChunk) CombineAlignedChunk<kChunk>(chunks + i, over + i, combine);
  }
}

template <typename Combine>
void PortableRows(const RowsJob& job, Combine combine) {
  const uint8_t* block = job.block;
  uint8_t* screen = job.screen;
  for (int r = 0; r < job.height; ++r, block += job.block_stride, screen += job.screen_stride) {
    size_t i = 0;
    for (; i + 16 <= job.width; i += 16) CombineChunk<16>(screen + i, block + i, combine);
    CombineTail(screen + i, block + i, job.width - i, combine);
  }
}

#ifdef MIRVAL_X86_KERNELS

using Vector32 = uint8_t __attribute__((vector_size(32)));
using Vector64 = uint8_t __attribute__((vector_size(64)));

// A row of at least sizeof(Vector) pixels in whole vectors, all but the first and the last stored
// on the screen's vector boundaries (a store across two cache lines costs about two; masked
// stores measured slower still). The first and the last vector, which start at the row's start
// and end at its end, overlap their neighbours: both are loaded before anything is stored and
// stored last, so each pixel covered twice gets the same value from the screen as it was,
// whatever the action.
template <typename Vector, typename Combine>
[[gnu::always_inline]] inline void VectorRow(uint8_t* screen, const uint8_t* block, size_t width,
                                             Combine combine) {
  constexpr size_t kSize = sizeof(Vector);
  const size_t last = width - kSize;
  Vector first_under;
  Vector first_over;
  Vector last_under;
  Vector last_over;
  std::memcpy(&first_under, screen, kSize);
  std::memcpy(&first_over, block, kSize);
  std::memcpy(&last_under, screen + last, kSize);
  std::memcpy(&last_over, block + last, kSize);
  for (size_t i = kSize - reinterpret_cast<uintptr_t>(screen) % kSize; i < last; i += kSize) {
    Vector under;
    Vector over;
    std::memcpy(&under, __builtin_assume_aligned(screen + i, kSize), kSize);
    std::memcpy(&over, block + i, kSize);
    under = combine(under, over);
    std::memcpy(__builtin_assume_aligned(screen + i, kSize), &under, kSize);
  }
  first_under = combine(first_under, first_over);
  last_under = combine(last_under, last_over);
  std::memcpy(screen, &first_under, kSize);
  std::memcpy(screen + last, &last_under, kSize);
}

// The kernels take the job by value, as a copy of their own that no pixel store can reach: read
// through a reference, it was loaded again on every row (a store might have changed it), which
// measured a quarter of a placement.
template <size_t kChunk, typename Combine>
[[gnu::target("avx2")]] void Avx2MarginRows(RowsJob job, Combine combine) {
  MarginRows<kChunk>(job, combine);
}

template <typename Combine>
[[gnu::target("avx2")]] void Avx2Rows(RowsJob job, Combine combine) {
  for (int r = 0; r < job.height;
       ++r, job.block += job.block_stride, job.screen += job.screen_stride) {
    if (job.width >= 32) {
      VectorRow<Vector32>(job.screen, job.block, job.width, combine);
    } else {
      CombineTail(job.screen, job.block, job.width, combine);
    }
  }
}

template <size_t kChunk, typename Combine>
[[gnu::target("avx512f,avx512bw")]] void Avx512MarginRows(RowsJob job, Combine combine) {
  MarginRows<kChunk>(job, combine);
}

template <typename Combine>
[[gnu::target("avx512f,avx512bw")]] void Avx512Rows(RowsJob job, Combine combine) {
  for (int r = 0; r < job.height;
       ++r, job.block += job.block_stride, job.screen += job.screen_stride) {
    if (job.width >= 64) {
      VectorRow<Vector64>(job.screen, job.block, job.width, combine);
    } else if (job.width >= 32) {
      VectorRow<Vector32>(job.screen, job.block, job.width, combine);
    } else {
      CombineTail(job.screen, job.block, job.width, combine);
    }
  }
}

#endif

template <typename Combine>
void Rows(RowKernel kernel, const RowsJob& job, bool margin_chunks, Combine combine) {
  if constexpr (kZeroKeepsScreen<Combine>) {
    if (margin_chunks) {
      switch (kernel) {
#ifdef MIRVAL_X86_KERNELS
        case RowKernel::kAvx512:
          return Avx512MarginRows<64>(job, combine);
        case RowKernel::kAvx2:
          return Avx2MarginRows<32>(job, combine);
#endif
        default:
          return MarginRows<16>(job, combine);
      }
    }
  }
  switch (kernel) {
#ifdef MIRVAL_X86_KERNELS
    case RowKernel::kAvx512:
      return Avx512Rows(job, combine);
    case RowKernel::kAvx2:
      return Avx2Rows(job, combine);
#endif
    default:
      return PortableRows(job, combine);
  }
}

#ifdef MIRVAL_X86_KERNELS
// What the processor and the system offer. Each question to the processor costs about 12 µs in a
// virtual machine, so as few are asked as can be: the C library knows the rest from its own start
// (the compiler's own check would ask again on every start).
struct Processor {
  bool avx2 = false;
  bool avx512 = false;          // the foundation and the byte and word instructions
  bool splits_wide_ops = true;  // does 64-byte operations as two halves
};

// AMD's processors so far do 64-byte operations as two 32-byte halves. They are told by SSE4A,
// their extension alone, which the C library has read already; otherwise by the vendor's name,
// "AuthenticAMD".
bool SplitsWideOps() {
#ifdef MIRVAL_LIBC_KNOWS_PROCESSOR
  return CPU_FEATURE_PRESENT(SSE4A);
#else
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  return ebx == 0x68747541 && edx == 0x69746e65 && ecx == 0x444d4163;
#endif
}

Processor AskProcessor() {
  Processor processor;
#ifdef MIRVAL_LIBC_KNOWS_PROCESSOR
  // Active: the processor has it and the system saves its registers.
  processor.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  processor.avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
#else
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  if (eax < 7) return processor;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0) return processor;
  // The system saves the registers: the 32-byte halves, and the 64-byte ones with their masks.
  unsigned saved_low = 0, saved_high = 0;
  __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
  const uint64_t saved = (uint64_t{saved_high} << 32) | saved_low;
  const bool saves_ymm = (saved & 0x6) == 0x6;
  const bool saves_zmm = (saved & 0xE6) == 0xE6;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  processor.avx2 = saves_ymm && (ebx & bit_AVX2) != 0;
  processor.avx512 = saves_zmm && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0;
#endif
  // The vendor matters only for the choice of the 64-byte kernel.
  if (processor.avx512) processor.splits_wide_ops = SplitsWideOps();
  return processor;
}

#ifdef MIRVAL_LIBC_KNOWS_PROCESSOR
// The C library's answers are a few loads, asked again each time: a guarded static would cost
// the run two more library bindings.
Processor ThisProcessor() {
  return AskProcessor();
}
#else
const Processor& ThisProcessor() {
  static const Processor processor = AskProcessor();
  return processor;
}
#endif
#endif

}  // namespace

bool RowKernelRuns(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPortable:
      return true;
#ifdef MIRVAL_X86_KERNELS
    case RowKernel::kAvx2:
      return ThisProcessor().avx2;
    case RowKernel::kAvx512:
      return ThisProcessor().avx512;
#endif
    default:
      return false;
  }
}

// The widest registers, except where 64-byte operations are done as two halves: there the
// 32-byte kernel measured 25 % faster, as its overlapping row ends move less.
RowKernel FastestRowKernel() {
#ifdef MIRVAL_X86_KERNELS
  const Processor processor = ThisProcessor();
  if (processor.avx512 && !processor.splits_wide_ops) return RowKernel::kAvx512;
  if (processor.avx2) return RowKernel::kAvx2;
#endif
  return RowKernel::kPortable;
}

void CombineBlockRows(RowKernel kernel, PlaceAction action, uint8_t highest_colour,
                      BlockPixels block, bool zero_margins, int width, int height,
                      std::span<uint8_t> screen, size_t first_pixel, size_t screen_stride) {
  const RowsJob job{.block = block.first,
                    .block_stride = block.stride,
                    .width = static_cast<size_t>(width),
                    .height = height,
                    .screen = screen.data() + first_pixel,
                    .screen_stride = screen_stride};
  // Whole chunks reach up to 63 bytes before a row and after it, within the screen only when it
  // begins and ends on chunk boundaries.
  const bool margin_chunks = zero_margins && reinterpret_cast<uintptr_t>(screen.data()) % 64 == 0 &&
                             screen.size() % 64 == 0;
  switch (action) {
    case PlaceAction::kOr:
      return Rows(kernel, job, margin_chunks, Or{});
    case PlaceAction::kAnd:
      return Rows(kernel, job, margin_chunks, And{});
    case PlaceAction::kInvertCopy:
      return Rows(kernel, job, margin_chunks, InvertCopy{highest_colour});
    case PlaceAction::kCopy:
      return Rows(kernel, job, margin_chunks, Copy{});
    case PlaceAction::kXor:
      return Rows(kernel, job, margin_chunks, Xor{});
  }
}

}  // namespace mirval
