#pragma once
// The inner loop of PlaceBlock: rows of decoded block pixels (one colour number a byte) combined
// with the screen rows beneath them, in the widest vector registers this processor has.
#include <cstddef>
#include <cstdint>
#include <span>

#include "services/raster/block_buffer.h"

namespace mirval {

// How PlaceBlock combines a block pixel with the screen pixel beneath it.
enum class PlaceAction : int16_t { kOr = 0, kAnd = 1, kInvertCopy = 2, kCopy = 3, kXor = 4 };

// The ways of combining rows: portable code (what the compiler makes of 8 and 16 byte words),
// 32-byte registers, and 64-byte registers with masked row ends. Each gives the same pixels.
enum class RowKernel : uint8_t { kPortable, kAvx2, kAvx512 };

// True when this processor runs the kernel.
bool RowKernelRuns(RowKernel kernel);
// The fastest kernel this processor runs, found once.
RowKernel FastestRowKernel();

// Combines height rows of width pixels: the block's rows, stride bytes apart (stride >= width);
// the screen rows, within screen, screen_stride bytes apart from first_pixel on. highest_colour:
// the mode's, every bit of a pixel set. No pixel beside the rows changes, though a screen that
// begins and ends on 64-byte boundaries may have the other bytes of the 64-byte chunks the rows
// touch read and written back. With zero_margins, the block has kBlockRowMargin bytes of 0 on
// both sides of each row (as BlockBuffer's pixels have). The kernel must run on this processor.
void CombineBlockRows(RowKernel kernel, PlaceAction action, uint8_t highest_colour,
                      BlockPixels block, bool zero_margins, int width, int height,
                      std::span<uint8_t> screen, size_t first_pixel, size_t screen_stride);

}  // namespace mirval
