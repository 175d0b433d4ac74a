#pragma once
// Text from outside (names, paths, settings, arguments, font contents) made safe to repeat on a
// terminal line: nothing in it can move the cursor, retitle the terminal or end the line.
#include <string>
#include <string_view>

namespace host {

// The text with every control byte (C0, DEL and the C1 controls), and every byte that is not
// part of a valid UTF-8 character, written as an escape: \n, \r, \t, else \xHH. Valid UTF-8
// characters stay as they are.
std::string Shown(std::string_view text);

}  // namespace host
