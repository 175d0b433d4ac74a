/*
 * Builds cursor moves and parses the semicolon-separated numbers of control sequences.
 */
#include "host/terminal/control_sequences.h"

namespace host {

void AppendCursorTo(int row, int column, std::string& out) {
  // Terminals count from 1: row 0, column 4 gives ESC [1;5H.
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

std::optional<std::vector<int>> ParseNumbers(std::string_view text) {
  constexpr int kLargest = 9999;
  std::vector<int> numbers{0};
  for (const char byte : text) {
    if (byte == ';') {
      numbers.push_back(0);
    } else if (byte >= '0' && byte <= '9') {
      numbers.back() = numbers.back() * 10 + (byte - '0');
      // Checked at each digit, so the value never passes 99999 and cannot overflow.
      if (numbers.back() > kLargest) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

}  // namespace host
