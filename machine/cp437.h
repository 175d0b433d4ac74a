#pragma once
// Code page 437, the PC's character set, mapped to Unicode and back, and the UTF-8 form of
// Unicode characters in which terminals and command lines pass them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The code showing a character: a character below 128 is its own code; above, the code of 128 to
// 255 that shows it (the symbols codes 1 to 31 and 127 show are not looked up: those codes are
// control codes when typed or written). Nothing when no code shows it.
std::optional<uint8_t> Cp437CodeOf(char32_t character);

// Appends a character's UTF-8 bytes, one to four.
void AppendUtf8(char32_t character, std::string& out);

// The character at the front of UTF-8 bytes.
struct Utf8Character {
  // The bytes it spans; for bytes that are no UTF-8, how many to pass over (at least 1), and for
  // a character the bytes cut short, how many there are of it.
  std::size_t length = 0;
  std::optional<char32_t> character;  // none for bytes that are no UTF-8 and for a cut character
  bool cut = false;                   // the bytes end inside the character
};
// utf8 -> lead continuation{0,3}, in its shortest form. bytes must not be empty.
Utf8Character DecodeUtf8(std::string_view bytes);

}  // namespace machine
