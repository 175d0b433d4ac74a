#include "host/shown_text.h"

#include <cstdint>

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
  const auto lead = static_cast<uint8_t>(bytes[0]);
  size_t length = 0;
  uint32_t low = 0;  // the smallest character of that length, against overlong forms
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  uint32_t character = lead & (0x7F >> length);
  for (size_t index = 1; index < length; ++index) {
    const auto byte = static_cast<uint8_t>(bytes[index]);
    if ((byte & 0xC0) != 0x80) return 0;
    character = character << 6 | (byte & 0x3F);
  }
  const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
  if (character < low || character > 0x10FFFF || surrogate) return 0;
  return length;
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
