#include "host/shown_text.h"

#include <cstdint>

#include "machine/cp437.h"

namespace host {
namespace {

void AppendEscape(uint8_t byte, std::string& out) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

// The length of the valid UTF-8 character at the front of the bytes, 0 when there is none. A C1
// control (U+0080 to U+009F) counts as none: some terminals act on it as on ESC and a letter.
size_t Utf8Length(std::string_view bytes) {
  const machine::Utf8Character decoded = machine::DecodeUtf8(bytes);
  if (!decoded.character) return 0;
  const char32_t character = *decoded.character;
  const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
  if (character < 0xA0 || character > 0x10FFFF || surrogate) return 0;
  return decoded.length;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<uint8_t>(text[0]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    const size_t length = byte >= 0x80 ? Utf8Length(text) : 0;
    if (length == 0) {
      AppendEscape(byte, out);
      text.remove_prefix(1);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace host
