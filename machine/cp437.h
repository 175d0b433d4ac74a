#pragma once
// Code page 437, the PC's character set, mapped to Unicode for text snapshots and logs.
#include <cstdint>
#include <string>

namespace machine {

// The control codes that console output and DOS text files give a meaning to.
inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspaceCode = 0x08;  // the code; PcKey::kBackspace is the key
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;

// Codes 1..31 and 127 map to their graphic symbols (smileys, card suits, arrows, house), as a
// PC screen shows them; 0 maps to a space.
char32_t Cp437ToUnicode(uint8_t code);

// The same character encoded as UTF-8: one to three bytes.
std::string Cp437ToUtf8(uint8_t code);

}  // namespace machine
