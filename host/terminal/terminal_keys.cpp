#include "host/terminal/terminal_keys.h"

#include <array>
#include <cstdint>

#include "host/terminal/control_sequences.h"
#include "machine/cp437.h"
#include "machine/keyboard.h"

namespace host {
namespace {

using machine::PcKey;

// A key as the terminal tells it: the PC key and the shift states it was typed with.
struct KeyPress {
  PcKey key;
  machine::PcModifiers modifiers{};
};

constexpr machine::PcModifiers kCtrl{.ctrl = true};
constexpr machine::PcModifiers kAlt{.alt = true};

// The cursor, editing and function keys a control sequence names.
enum class SpecialKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};
constexpr std::array<PcKey, 22> kPcKeyOfSpecialKey{
    PcKey::kUp,     PcKey::kDown,     PcKey::kLeft,   PcKey::kRight,  PcKey::kHome, PcKey::kEnd,
    PcKey::kPageUp, PcKey::kPageDown, PcKey::kInsert, PcKey::kDelete, PcKey::kF1,   PcKey::kF2,
    PcKey::kF3,     PcKey::kF4,       PcKey::kF5,     PcKey::kF6,     PcKey::kF7,   PcKey::kF8,
    PcKey::kF9,     PcKey::kF10,      PcKey::kF11,    PcKey::kF12,
};
static_assert(kPcKeyOfSpecialKey.size() == static_cast<size_t>(SpecialKey::kF12) + 1);

// xterm's modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
KeyPress SpecialKeyPress(SpecialKey key, int modifier_parameter) {
  const int bits = modifier_parameter > 1 ? modifier_parameter - 1 : 0;
  return {kPcKeyOfSpecialKey[static_cast<size_t>(key)],
          {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & (2 | 8)) != 0}};
}

// The main key typing a printable ASCII character, with Shift if it needs it.
KeyPress TypingKeyPress(uint8_t code) {
  const std::optional<machine::KeyTyping> typing =
      machine::KeyTypingCharacter(static_cast<char>(code));
  return {typing->key, {.shift = typing->shift}};
}

// A byte below 128 typed on its own.
std::optional<KeyPress> PlainKeyPress(uint8_t code) {
  switch (code) {
    case 0:
      return KeyPress{PcKey::kDigit2, kCtrl};  // Ctrl+Space or Ctrl+2: the null keystroke
    case 8:
    case 127:
      return KeyPress{PcKey::kBackspace};
    case 9:
      return KeyPress{PcKey::kTab};
    case 10:
    case 13:
      return KeyPress{PcKey::kEnter};
    case 28:
      return KeyPress{PcKey::kBackslash, kCtrl};
    case 29:
      return KeyPress{PcKey::kRightBracket, kCtrl};
    case 30:
      return KeyPress{PcKey::kDigit6, kCtrl};
    case 31:
      return KeyPress{PcKey::kMinus, kCtrl};
  }
  // Ctrl+A .. Ctrl+Z.
  if (code >= 1 && code <= 26) return KeyPress{TypingKeyPress('a' + code - 1).key, kCtrl};
  if (code >= 32 && code < 127) return TypingKeyPress(code);
  return std::nullopt;
}

// The key typed with Alt held, which the terminal sends as Esc and the key's byte.
std::optional<KeyPress> AltKeyPress(uint8_t code) {
  switch (code) {
    case 8:
    case 127:
      return KeyPress{PcKey::kBackspace, kAlt};
    case 9:
      return KeyPress{PcKey::kTab, kAlt};
    case 10:
    case 13:
      return KeyPress{PcKey::kEnter, kAlt};
  }
  if (code < 32 || code >= 127) return std::nullopt;
  return KeyPress{TypingKeyPress(code).key, kAlt};
}

// The keystroke of a key press, from the PC keyboard's table.
std::optional<machine::Keystroke> KeystrokeOf(std::optional<KeyPress> press) {
  if (!press) return std::nullopt;
  return machine::PcKeystroke(press->key, press->modifiers);
}

// One decoding step from the front of the bytes: how many it took (0: it needs more bytes)
// and the keystroke they make, if any.
struct Step {
  size_t consumed = 0;
  std::optional<machine::Keystroke> keystroke;
};
constexpr Step kNeedMore{};

bool IsParameterByte(char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediateByte(char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinalByte(char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// final -> the letter ending a cursor or F1..F4 sequence (CSI or SS3 form)
std::optional<SpecialKey> KeyOfFinalLetter(char final_byte) {
  switch (final_byte) {
    case 'A':
      return SpecialKey::kUp;
    case 'B':
      return SpecialKey::kDown;
    case 'C':
      return SpecialKey::kRight;
    case 'D':
      return SpecialKey::kLeft;
    case 'H':
      return SpecialKey::kHome;
    case 'F':
      return SpecialKey::kEnd;
    case 'P':
      return SpecialKey::kF1;
    case 'Q':
      return SpecialKey::kF2;
    case 'R':
      return SpecialKey::kF3;
    case 'S':
      return SpecialKey::kF4;
  }
  return std::nullopt;
}

// number -> the key of an "ESC [ number ~" sequence
std::optional<SpecialKey> KeyOfTildeNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return SpecialKey::kHome;
    case 2:
      return SpecialKey::kInsert;
    case 3:
      return SpecialKey::kDelete;
    case 4:
    case 8:
      return SpecialKey::kEnd;
    case 5:
      return SpecialKey::kPageUp;
    case 6:
      return SpecialKey::kPageDown;
    case 11:
      return SpecialKey::kF1;
    case 12:
      return SpecialKey::kF2;
    case 13:
      return SpecialKey::kF3;
    case 14:
      return SpecialKey::kF4;
    case 15:
      return SpecialKey::kF5;
    case 17:
      return SpecialKey::kF6;
    case 18:
      return SpecialKey::kF7;
    case 19:
      return SpecialKey::kF8;
    case 20:
      return SpecialKey::kF9;
    case 21:
      return SpecialKey::kF10;
    case 23:
      return SpecialKey::kF11;
    case 24:
      return SpecialKey::kF12;
  }
  return std::nullopt;
}

// The keystroke of a complete control sequence (CSI or SS3), from its parameters and final byte.
std::optional<machine::Keystroke> SequenceKeystroke(std::string_view parameter_text,
                                                    char final_byte) {
  const std::optional<std::vector<int>> parameters = ParseNumbers(parameter_text);
  if (!parameters) return std::nullopt;
  const int first = (*parameters)[0];
  const int modifier = parameters->size() > 1 ? (*parameters)[1] : 1;
  if (final_byte == 'Z') return KeystrokeOf(KeyPress{PcKey::kTab, {.shift = true}});
  if (final_byte == 'M' && parameter_text.empty())
    return KeystrokeOf(KeyPress{PcKey::kKeypadEnter});
  if (final_byte == '~') {
    const std::optional<SpecialKey> key = KeyOfTildeNumber(first);
    if (!key) return std::nullopt;
    return KeystrokeOf(SpecialKeyPress(*key, modifier));
  }
  const std::optional<SpecialKey> key = KeyOfFinalLetter(final_byte);
  if (!key || first > 1) return std::nullopt;
  return KeystrokeOf(SpecialKeyPress(*key, modifier));
}

// sequence -> ESC ( "[" | "O" ) parameter* intermediate* final
Step DecodeControlSequence(std::string_view bytes, bool no_more_bytes) {
  size_t end = 2;
  while (end < bytes.size() && IsParameterByte(bytes[end])) ++end;
  const size_t parameters_end = end;
  while (end < bytes.size() && IsIntermediateByte(bytes[end])) ++end;
  if (end == bytes.size()) return no_more_bytes ? Step{bytes.size(), {}} : kNeedMore;
  // A byte that cannot be part of the sequence ends it unfinished; it is decoded on its own.
  if (!IsFinalByte(bytes[end])) return Step{end, {}};
  if (end != parameters_end) return Step{end + 1, {}};  // no key sends intermediate bytes
  return Step{end + 1, SequenceKeystroke(bytes.substr(2, parameters_end - 2), bytes[end])};
}

// console_function_key -> ESC "[" "[" ( "A" .. "E" ), F1 .. F5 of the Linux console
Step DecodeConsoleFunctionKey(std::string_view bytes, bool no_more_bytes) {
  if (bytes.size() < 4) return no_more_bytes ? Step{bytes.size(), {}} : kNeedMore;
  if (bytes[3] < 'A' || bytes[3] > 'E') return Step{3, {}};
  const auto key = static_cast<SpecialKey>(static_cast<int>(SpecialKey::kF1) + bytes[3] - 'A');
  return Step{4, KeystrokeOf(SpecialKeyPress(key, 1))};
}

// answer_string -> ESC "_" byte* ESC "\", an application program command: no key sends one,
// but a terminal answers the graphics query with one, perhaps late. Alt+_ begins the same way;
// bytes that stay unfinished past the wait or run too long were typed.
Step DecodeAnswerString(std::string_view bytes, bool no_more_bytes) {
  const size_t end = bytes.find("\x1b\\", 2);
  if (end != std::string_view::npos && end < kLongestTerminalAnswer) {
    return Step{end + 2, {}};
  }
  if (no_more_bytes || bytes.size() >= kLongestTerminalAnswer) {
    return Step{2, KeystrokeOf(AltKeyPress('_'))};
  }
  return kNeedMore;
}

// escape -> ESC | ESC ESC | ESC "[" ... | ESC "O" ... | answer_string | ESC character (Alt)
Step DecodeEscape(std::string_view bytes, bool no_more_bytes) {
  if (bytes.size() == 1)
    return no_more_bytes ? Step{1, KeystrokeOf(KeyPress{PcKey::kEscape})} : kNeedMore;
  const char second = bytes[1];
  if (second == '_') return DecodeAnswerString(bytes, no_more_bytes);
  // Esc pressed twice quickly: the first is an Esc of its own.
  if (second == kEscape) return Step{1, KeystrokeOf(KeyPress{PcKey::kEscape})};
  if (second == '[' || second == 'O') {
    // Alt+[ and Alt+O look like the start of a sequence until the wait is over.
    if (bytes.size() == 2) {
      return no_more_bytes ? Step{2, KeystrokeOf(AltKeyPress(static_cast<uint8_t>(second)))}
                           : kNeedMore;
    }
    if (second == '[' && bytes[2] == '[') return DecodeConsoleFunctionKey(bytes, no_more_bytes);
    return DecodeControlSequence(bytes, no_more_bytes);
  }
  // Esc before a non-ASCII byte is dropped; the byte starts a character of its own.
  if (static_cast<uint8_t>(second) >= 0x80) return Step{1, {}};
  return Step{2, KeystrokeOf(AltKeyPress(static_cast<uint8_t>(second)))};
}

// utf8 -> a UTF-8 character; one code page 437 shows becomes its code, scan code 0 as for a
// character typed by its code on the keypad.
Step DecodeCharacter(std::string_view bytes, bool no_more_bytes) {
  const machine::Utf8Character decoded = machine::DecodeUtf8(bytes);
  if (decoded.cut && !no_more_bytes) return kNeedMore;
  if (!decoded.character) return Step{decoded.length, {}};
  const std::optional<uint8_t> code = machine::Cp437CodeOf(*decoded.character);
  if (!code) return Step{decoded.length, {}};
  return Step{decoded.length, machine::KeystrokeOfCode(*code)};
}

// key -> escape | utf8 | byte
Step DecodeOne(std::string_view bytes, bool no_more_bytes) {
  const auto first = static_cast<uint8_t>(bytes[0]);
  if (first == kEscape) return DecodeEscape(bytes, no_more_bytes);
  if (first >= 0x80) return DecodeCharacter(bytes, no_more_bytes);
  return Step{1, KeystrokeOf(PlainKeyPress(first))};
}

// The first bytes of a terminal's answer, unfinished: a control sequence with parameters (no
// key sends one this slowly), or ESC _ G.
bool AnswerHead(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[0] != kEscape) return false;
  if (bytes[1] == '_') return bytes[2] == 'G';
  if (bytes[1] != '[') return false;
  for (const char byte : bytes.substr(2)) {
    if (!IsParameterByte(byte) && !IsIntermediateByte(byte)) return false;
  }
  return IsParameterByte(bytes[2]);
}

}  // namespace

std::vector<machine::Keystroke> TerminalKeyDecoder::Feed(std::string_view bytes,
                                                         Clock::time_point now) {
  std::vector<machine::Keystroke> keystrokes;
  if (bytes.empty()) return keystrokes;
  pending_.append(bytes);
  last_byte_ = now;
  Drain(false, keystrokes);
  return keystrokes;
}

std::vector<machine::Keystroke> TerminalKeyDecoder::Expire(Clock::time_point now) {
  std::vector<machine::Keystroke> keystrokes;
  const std::optional<Clock::time_point> deadline = Deadline();
  if (!deadline || now < *deadline) return keystrokes;
  skipping_ = false;
  // No key comes this slowly with parameters (ESC [ ? 6, ESC [ 6 ; 2) or as ESC _ G: it is an
  // answer whose rest comes later, and is passed over then.
  if (AnswerHead(pending_)) {
    ExpectAnswerRest(pending_);
    pending_.clear();
    return keystrokes;
  }
  Drain(true, keystrokes);
  return keystrokes;
}

void TerminalKeyDecoder::ExpectAnswerRest(std::string_view head) {
  answer_rest_ = AnswerRest::kNone;
  answer_rest_bytes_ = 0;
  answer_rest_escape_ = false;
  if (head.empty() || head[0] != kEscape) return;
  if (head.size() == 1) {
    answer_rest_ = AnswerRest::kAfterEscape;
  } else if (head[1] == '[') {
    answer_rest_ = AnswerRest::kControlSequence;
  } else if (head[1] == '_') {
    answer_rest_ = AnswerRest::kAnswerString;
    answer_rest_escape_ = head.size() > 2 && head.back() == kEscape;
    answer_rest_bytes_ = head.size();
  }
}

size_t TerminalKeyDecoder::SkipAnswerRest(std::string_view bytes) {
  size_t taken = 0;
  while (taken < bytes.size() && answer_rest_ != AnswerRest::kNone) {
    const char byte = bytes[taken];
    switch (answer_rest_) {
      case AnswerRest::kAfterEscape:
        if (byte == '[') {
          answer_rest_ = AnswerRest::kControlSequence;
        } else if (byte == '_') {
          answer_rest_ = AnswerRest::kAnswerString;
        } else {
          answer_rest_ = AnswerRest::kNone;  // not an answer after all: the byte is decoded
          return taken;
        }
        break;
      case AnswerRest::kControlSequence:
        if (IsFinalByte(byte)) {
          answer_rest_ = AnswerRest::kNone;
        } else if (!IsParameterByte(byte) && !IsIntermediateByte(byte)) {
          answer_rest_ = AnswerRest::kNone;
          return taken;
        }
        break;
      case AnswerRest::kAnswerString:
        if (answer_rest_escape_ && byte == '\\') answer_rest_ = AnswerRest::kNone;
        answer_rest_escape_ = byte == kEscape;
        // Longer than any answer: what follows was typed.
        if (++answer_rest_bytes_ >= kLongestTerminalAnswer) answer_rest_ = AnswerRest::kNone;
        break;
      case AnswerRest::kNone:
        break;
    }
    ++taken;
  }
  return taken;
}

std::optional<TerminalKeyDecoder::Clock::time_point> TerminalKeyDecoder::Deadline() const {
  if (pending_.empty() && !skipping_) return std::nullopt;
  return last_byte_ + kSequenceWait;
}

void TerminalKeyDecoder::Drain(bool no_more_bytes, std::vector<machine::Keystroke>& keystrokes) {
  size_t start = 0;
  while (start < pending_.size()) {
    if (answer_rest_ != AnswerRest::kNone) {
      start += SkipAnswerRest(std::string_view(pending_).substr(start));
      continue;
    }
    // The 8-bit CSI some terminals answer with is read as its 7-bit form. At the start of a step
    // it is no part of a UTF-8 character.
    if (static_cast<uint8_t>(pending_[start]) == kEightBitCsi) {
      pending_.replace(start, 1, "\x1b[");
      continue;
    }
    const std::string_view rest = std::string_view(pending_).substr(start);
    // The tail of an overlong sequence: its parameter bytes and its final byte.
    if (skipping_) {
      if (IsParameterByte(rest[0]) || IsIntermediateByte(rest[0])) {
        ++start;
        continue;
      }
      skipping_ = false;
      if (IsFinalByte(rest[0])) ++start;
      continue;
    }
    const Step step = DecodeOne(rest, no_more_bytes);
    if (step.consumed == 0) {
      const bool answer = rest.size() > 1 && rest[0] == kEscape && rest[1] == '_';
      if (!answer && rest.size() >= kLongestSequence) {
        // A control sequence this long is an answer (the device attributes run long): its rest is
        // passed over however late it comes.
        if (rest.size() > 1 && rest[1] == '[') ExpectAnswerRest(rest.substr(0, 2));
        skipping_ = rest.size() > 1 && rest[1] == 'O';
        start = pending_.size();
      }
      break;
    }
    if (step.keystroke) keystrokes.push_back(*step.keystroke);
    start += step.consumed;
  }
  pending_.erase(0, start);
}

}  // namespace host
