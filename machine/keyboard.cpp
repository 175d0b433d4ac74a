#include "machine/keyboard.h"

#include <algorithm>
#include <array>

namespace machine {
namespace {

// Which lock key swaps a key's plain and shifted forms.
enum class Lock : uint8_t { kNone, kCapsLock, kNumLock };

// The keystrokes one PC key gives: alone, with Shift, with Ctrl, with Alt. An empty form puts
// nothing in the buffer.
struct KeyForms {
  PcKey key;
  Lock lock;
  std::optional<Keystroke> plain, shifted, with_ctrl, with_alt;
};

constexpr Keystroke Character(uint8_t character, uint8_t scan) {
  return {character, scan};
}
constexpr Keystroke Extended(uint8_t scan) {
  return {0, scan};
}
constexpr std::optional<Keystroke> kNothing = std::nullopt;

constexpr uint8_t ScanOf(PcKey key) {
  return static_cast<uint8_t>(static_cast<uint16_t>(key));
}

// A letter: its case follows Shift and Caps Lock, Ctrl gives its control code 1..26.
constexpr KeyForms Letter(PcKey key, char lower) {
  const uint8_t scan = ScanOf(key);
  const auto code = static_cast<uint8_t>(lower);
  return {key,
          Lock::kCapsLock,
          Character(code, scan),
          Character(static_cast<uint8_t>(code - 'a' + 'A'), scan),
          Character(static_cast<uint8_t>(code - 'a' + 1), scan),
          Extended(scan)};
}

// A function key: four extended keystrokes with scan codes of their own.
constexpr KeyForms FunctionKey(PcKey key, uint8_t plain, uint8_t shifted, uint8_t with_ctrl,
                               uint8_t with_alt) {
  return {key,
          Lock::kNone,
          Extended(plain),
          Extended(shifted),
          Extended(with_ctrl),
          Extended(with_alt)};
}

// A separate cursor or editing key: the same extended keystroke alone and with Shift, and
// extended keystrokes of their own with Ctrl and with Alt.
constexpr KeyForms CursorKey(PcKey key, uint8_t with_ctrl, uint8_t with_alt) {
  const uint8_t scan = ScanOf(key);
  return {
      key, Lock::kNone, Extended(scan), Extended(scan), Extended(with_ctrl), Extended(with_alt)};
}

// A keypad key that types its digit under Num Lock and moves the cursor otherwise.
constexpr KeyForms KeypadKey(PcKey key, char digit, std::optional<Keystroke> with_ctrl) {
  const uint8_t scan = ScanOf(key);
  return {key,       Lock::kNumLock, Extended(scan), Character(static_cast<uint8_t>(digit), scan),
          with_ctrl, kNothing};
}

// A key that types a character alone and another with Shift.
constexpr KeyForms TypingKey(PcKey key, char plain, char shifted,
                             std::optional<Keystroke> with_ctrl,
                             std::optional<Keystroke> with_alt) {
  const uint8_t scan = ScanOf(key);
  return {key,
          Lock::kNone,
          Character(static_cast<uint8_t>(plain), scan),
          Character(static_cast<uint8_t>(shifted), scan),
          with_ctrl,
          with_alt};
}

// The PC keyboard's translation of its keys, with the 101-key keyboard's additions. Of its
// combinations at scan code 141 and above, which no key poll accepts but which still wait in the
// buffer (and so hurry a drawing), those of the separate cursor and editing keys and Alt+Tab are
// held; the keypad's Ctrl forms there are left out.
constexpr std::array kKeyForms{
    KeyForms{PcKey::kEscape, Lock::kNone, Character(27, 1), Character(27, 1), Character(27, 1),
             Extended(1)},
    TypingKey(PcKey::kDigit1, '1', '!', kNothing, Extended(120)),
    TypingKey(PcKey::kDigit2, '2', '@', Extended(3), Extended(121)),
    TypingKey(PcKey::kDigit3, '3', '#', kNothing, Extended(122)),
    TypingKey(PcKey::kDigit4, '4', '$', kNothing, Extended(123)),
    TypingKey(PcKey::kDigit5, '5', '%', kNothing, Extended(124)),
    TypingKey(PcKey::kDigit6, '6', '^', Character(30, 7), Extended(125)),
    TypingKey(PcKey::kDigit7, '7', '&', kNothing, Extended(126)),
    TypingKey(PcKey::kDigit8, '8', '*', kNothing, Extended(127)),
    TypingKey(PcKey::kDigit9, '9', '(', kNothing, Extended(128)),
    TypingKey(PcKey::kDigit0, '0', ')', kNothing, Extended(129)),
    TypingKey(PcKey::kMinus, '-', '_', Character(31, 12), Extended(130)),
    TypingKey(PcKey::kEquals, '=', '+', kNothing, Extended(131)),
    TypingKey(PcKey::kBackspace, 8, 8, Character(127, 14), Extended(14)),
    KeyForms{PcKey::kTab, Lock::kNone, Character(9, 15), Extended(15), kNothing, Extended(165)},
    Letter(PcKey::kQ, 'q'),
    Letter(PcKey::kW, 'w'),
    Letter(PcKey::kE, 'e'),
    Letter(PcKey::kR, 'r'),
    Letter(PcKey::kT, 't'),
    Letter(PcKey::kY, 'y'),
    Letter(PcKey::kU, 'u'),
    Letter(PcKey::kI, 'i'),
    Letter(PcKey::kO, 'o'),
    Letter(PcKey::kP, 'p'),
    TypingKey(PcKey::kLeftBracket, '[', '{', Character(27, 26), Extended(26)),
    TypingKey(PcKey::kRightBracket, ']', '}', Character(29, 27), Extended(27)),
    TypingKey(PcKey::kEnter, 13, 13, Character(10, 28), Extended(28)),
    Letter(PcKey::kA, 'a'),
    Letter(PcKey::kS, 's'),
    Letter(PcKey::kD, 'd'),
    Letter(PcKey::kF, 'f'),
    Letter(PcKey::kG, 'g'),
    Letter(PcKey::kH, 'h'),
    Letter(PcKey::kJ, 'j'),
    Letter(PcKey::kK, 'k'),
    Letter(PcKey::kL, 'l'),
    TypingKey(PcKey::kSemicolon, ';', ':', kNothing, Extended(39)),
    TypingKey(PcKey::kApostrophe, '\'', '"', kNothing, Extended(40)),
    TypingKey(PcKey::kBackquote, '`', '~', kNothing, Extended(41)),
    TypingKey(PcKey::kBackslash, '\\', '|', Character(28, 43), Extended(43)),
    Letter(PcKey::kZ, 'z'),
    Letter(PcKey::kX, 'x'),
    Letter(PcKey::kC, 'c'),
    Letter(PcKey::kV, 'v'),
    Letter(PcKey::kB, 'b'),
    Letter(PcKey::kN, 'n'),
    Letter(PcKey::kM, 'm'),
    TypingKey(PcKey::kComma, ',', '<', kNothing, Extended(51)),
    TypingKey(PcKey::kPeriod, '.', '>', kNothing, Extended(52)),
    TypingKey(PcKey::kSlash, '/', '?', kNothing, Extended(53)),
    TypingKey(PcKey::kKeypadStar, '*', '*', kNothing, Extended(55)),
    TypingKey(PcKey::kSpace, ' ', ' ', Character(' ', 57), Character(' ', 57)),
    FunctionKey(PcKey::kF1, 59, 84, 94, 104),
    FunctionKey(PcKey::kF2, 60, 85, 95, 105),
    FunctionKey(PcKey::kF3, 61, 86, 96, 106),
    FunctionKey(PcKey::kF4, 62, 87, 97, 107),
    FunctionKey(PcKey::kF5, 63, 88, 98, 108),
    FunctionKey(PcKey::kF6, 64, 89, 99, 109),
    FunctionKey(PcKey::kF7, 65, 90, 100, 110),
    FunctionKey(PcKey::kF8, 66, 91, 101, 111),
    FunctionKey(PcKey::kF9, 67, 92, 102, 112),
    FunctionKey(PcKey::kF10, 68, 93, 103, 113),
    // Ctrl+Scroll Lock is the Break key of the older keyboard.
    KeyForms{PcKey::kScrollLock, Lock::kNone, kNothing, kNothing, Extended(0), kNothing},
    KeypadKey(PcKey::kKeypad7, '7', Extended(119)),
    KeypadKey(PcKey::kKeypad8, '8', kNothing),
    KeypadKey(PcKey::kKeypad9, '9', Extended(132)),
    TypingKey(PcKey::kKeypadMinus, '-', '-', kNothing, Extended(74)),
    KeypadKey(PcKey::kKeypad4, '4', Extended(115)),
    KeypadKey(PcKey::kKeypad5, '5', kNothing),
    KeypadKey(PcKey::kKeypad6, '6', Extended(116)),
    TypingKey(PcKey::kKeypadPlus, '+', '+', kNothing, Extended(78)),
    KeypadKey(PcKey::kKeypad1, '1', Extended(117)),
    KeypadKey(PcKey::kKeypad2, '2', kNothing),
    KeypadKey(PcKey::kKeypad3, '3', Extended(118)),
    KeypadKey(PcKey::kKeypad0, '0', kNothing),
    KeypadKey(PcKey::kKeypadPeriod, '.', kNothing),
    FunctionKey(PcKey::kF11, 133, 135, 137, 139),
    FunctionKey(PcKey::kF12, 134, 136, 138, 140),
    // The keypad's Enter and slash type what the main keys do, with the main keys' scan codes.
    KeyForms{PcKey::kKeypadEnter, Lock::kNone, Character(13, 28), Character(13, 28),
             Character(10, 28), kNothing},
    KeyForms{PcKey::kKeypadSlash, Lock::kNone, Character('/', 53), Character('/', 53), kNothing,
             kNothing},
    KeyForms{PcKey::kPrintScreen, Lock::kNone, kNothing, kNothing, Extended(114), kNothing},
    // Pause, with or without Ctrl, is taken as Ctrl+Break: the buffer gets its empty entry.
    KeyForms{PcKey::kPause, Lock::kNone, Extended(0), Extended(0), Extended(0), Extended(0)},
    CursorKey(PcKey::kHome, 119, 151),
    CursorKey(PcKey::kUp, 141, 152),
    CursorKey(PcKey::kPageUp, 132, 153),
    CursorKey(PcKey::kLeft, 115, 155),
    CursorKey(PcKey::kRight, 116, 157),
    CursorKey(PcKey::kEnd, 117, 159),
    CursorKey(PcKey::kDown, 145, 160),
    CursorKey(PcKey::kPageDown, 118, 161),
    CursorKey(PcKey::kInsert, 146, 162),
    CursorKey(PcKey::kDelete, 147, 163),
};

// One row a key, in the order of their make codes.
constexpr bool KeysAscend() {
  for (size_t index = 1; index < kKeyForms.size(); ++index) {
    if (kKeyForms[index - 1].key >= kKeyForms[index].key) return false;
  }
  return true;
}
static_assert(KeysAscend());

// The main key typing each printable ASCII character, by character code: the first key in the
// table whose plain or shifted form types it, so that the digit row wins over the keypad.
struct CharacterKey {
  bool found = false;
  KeyTyping typing{PcKey::kSpace, false};
};
constexpr std::array<CharacterKey, 128> MakeKeyByCharacter() {
  std::array<CharacterKey, 128> keys{};
  for (const KeyForms& forms : kKeyForms) {
    for (const bool shift : {false, true}) {
      const std::optional<Keystroke>& form = shift ? forms.shifted : forms.plain;
      if (!form || form->character < 0x20 || form->character >= 0x7F) continue;
      CharacterKey& entry = keys[form->character];
      if (!entry.found) entry = {true, {forms.key, shift}};
    }
  }
  return keys;
}
constexpr std::array<CharacterKey, 128> kKeyByCharacter = MakeKeyByCharacter();
static_assert(kKeyByCharacter['*'].typing.key == PcKey::kDigit8 &&
              kKeyByCharacter['/'].typing.key == PcKey::kSlash &&
              kKeyByCharacter['+'].typing.key == PcKey::kEquals &&
              kKeyByCharacter['M'].typing.shift);

constexpr std::array<PcKey, kKeyForms.size()> MakeAllKeys() {
  std::array<PcKey, kKeyForms.size()> keys{};
  for (size_t index = 0; index < kKeyForms.size(); ++index) keys[index] = kKeyForms[index].key;
  return keys;
}
constexpr std::array<PcKey, kKeyForms.size()> kAllKeys = MakeAllKeys();

}  // namespace

std::optional<Keystroke> PcKeystroke(PcKey key, PcModifiers modifiers) {
  const auto found = std::find_if(kKeyForms.begin(), kKeyForms.end(),
                                  [&](const KeyForms& forms) { return forms.key == key; });
  if (found == kKeyForms.end()) return std::nullopt;
  if (modifiers.alt) return found->with_alt;
  if (modifiers.ctrl) return found->with_ctrl;
  bool shifted = modifiers.shift;
  if (found->lock == Lock::kCapsLock && modifiers.caps_lock) shifted = !shifted;
  if (found->lock == Lock::kNumLock && modifiers.num_lock) shifted = !shifted;
  return shifted ? found->shifted : found->plain;
}

std::span<const PcKey> AllPcKeys() {
  return kAllKeys;
}

std::optional<KeyTyping> KeyTypingCharacter(char character) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= kKeyByCharacter.size() || !kKeyByCharacter[code].found) return std::nullopt;
  return kKeyByCharacter[code].typing;
}

}  // namespace machine
