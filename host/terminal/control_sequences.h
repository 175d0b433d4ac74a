#pragma once
// The terminal's control sequences that more than one part of the terminal room writes or reads.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr char kEscape = 0x1B;
// The 8-bit form of ESC [, which some terminals answer with.
inline constexpr unsigned char kEightBitCsi = 0x9B;

// No answer of a terminal to a query is longer (its graphics answer, ESC _ ... ESC \, is the
// longest); a longer run of bytes after an answer's first bytes was typed.
inline constexpr std::size_t kLongestTerminalAnswer = 512;

// Moves the cursor to the cell at row and column, both counted from 0.
void AppendCursorTo(int row, int column, std::string& out);

// parameters -> [number] {";" [number]}, absent numbers 0. Nothing for any other byte (the
// private and sub-parameter forms) and for a number of five digits or more, which neither a key
// nor an answer sends.
std::optional<std::vector<int>> ParseNumbers(std::string_view text);

}  // namespace host
