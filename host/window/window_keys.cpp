#include "host/window/window_keys.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

// Which lock key swaps a key's plain and shifted forms.
enum class Lock : uint8_t { kNone, kCapsLock, kNumLock };

// The keystrokes one PC key gives: alone, with Shift, with Ctrl, with Alt. An empty form puts
// nothing in the buffer.
struct KeyForms {
  PcKey key;
  Lock lock;
  std::optional<machine::Keystroke> plain, shifted, with_ctrl, with_alt;
};

constexpr machine::Keystroke Character(uint8_t character, uint8_t scan) {
  return {character, scan};
}
constexpr machine::Keystroke Extended(uint8_t scan) {
  return {0, scan};
}
constexpr std::optional<machine::Keystroke> kNothing = std::nullopt;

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

// A key that gives the same extended keystroke alone and with Shift.
constexpr KeyForms CursorKey(PcKey key, std::optional<machine::Keystroke> with_ctrl) {
  const uint8_t scan = ScanOf(key);
  return {key, Lock::kNone, Extended(scan), Extended(scan), with_ctrl, kNothing};
}

// A keypad key that types its digit under Num Lock and moves the cursor otherwise.
constexpr KeyForms KeypadKey(PcKey key, char digit, std::optional<machine::Keystroke> with_ctrl) {
  const uint8_t scan = ScanOf(key);
  return {key,       Lock::kNumLock, Extended(scan), Character(static_cast<uint8_t>(digit), scan),
          with_ctrl, kNothing};
}

// A key that types a character alone and another with Shift.
constexpr KeyForms TypingKey(PcKey key, char plain, char shifted,
                             std::optional<machine::Keystroke> with_ctrl,
                             std::optional<machine::Keystroke> with_alt) {
  const uint8_t scan = ScanOf(key);
  return {key,
          Lock::kNone,
          Character(static_cast<uint8_t>(plain), scan),
          Character(static_cast<uint8_t>(shifted), scan),
          with_ctrl,
          with_alt};
}

// The PC keyboard's translation of its keys, with the 101-key keyboard's additions below scan
// code 141 (its combinations at 141 and above are left out: no key poll accepts them).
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
    KeyForms{PcKey::kTab, Lock::kNone, Character(9, 15), Extended(15), kNothing, kNothing},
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
    // Alt+Enter is taken by the window for full screen.
    TypingKey(PcKey::kEnter, 13, 13, Character(10, 28), kNothing),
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
    CursorKey(PcKey::kHome, Extended(119)),
    CursorKey(PcKey::kUp, kNothing),
    CursorKey(PcKey::kPageUp, Extended(132)),
    CursorKey(PcKey::kLeft, Extended(115)),
    CursorKey(PcKey::kRight, Extended(116)),
    CursorKey(PcKey::kEnd, Extended(117)),
    CursorKey(PcKey::kDown, kNothing),
    CursorKey(PcKey::kPageDown, Extended(118)),
    CursorKey(PcKey::kInsert, kNothing),
    CursorKey(PcKey::kDelete, kNothing),
};

// The window's keys and the PC keys they stand for.
struct WindowKey {
  SDL_Keycode keycode;
  PcKey key;
};
constexpr std::array kWindowKeys{
    WindowKey{SDLK_ESCAPE, PcKey::kEscape},
    WindowKey{SDLK_1, PcKey::kDigit1},
    WindowKey{SDLK_2, PcKey::kDigit2},
    WindowKey{SDLK_3, PcKey::kDigit3},
    WindowKey{SDLK_4, PcKey::kDigit4},
    WindowKey{SDLK_5, PcKey::kDigit5},
    WindowKey{SDLK_6, PcKey::kDigit6},
    WindowKey{SDLK_7, PcKey::kDigit7},
    WindowKey{SDLK_8, PcKey::kDigit8},
    WindowKey{SDLK_9, PcKey::kDigit9},
    WindowKey{SDLK_0, PcKey::kDigit0},
    WindowKey{SDLK_MINUS, PcKey::kMinus},
    WindowKey{SDLK_EQUALS, PcKey::kEquals},
    WindowKey{SDLK_BACKSPACE, PcKey::kBackspace},
    WindowKey{SDLK_TAB, PcKey::kTab},
    WindowKey{SDLK_q, PcKey::kQ},
    WindowKey{SDLK_w, PcKey::kW},
    WindowKey{SDLK_e, PcKey::kE},
    WindowKey{SDLK_r, PcKey::kR},
    WindowKey{SDLK_t, PcKey::kT},
    WindowKey{SDLK_y, PcKey::kY},
    WindowKey{SDLK_u, PcKey::kU},
    WindowKey{SDLK_i, PcKey::kI},
    WindowKey{SDLK_o, PcKey::kO},
    WindowKey{SDLK_p, PcKey::kP},
    WindowKey{SDLK_LEFTBRACKET, PcKey::kLeftBracket},
    WindowKey{SDLK_RIGHTBRACKET, PcKey::kRightBracket},
    WindowKey{SDLK_RETURN, PcKey::kEnter},
    WindowKey{SDLK_a, PcKey::kA},
    WindowKey{SDLK_s, PcKey::kS},
    WindowKey{SDLK_d, PcKey::kD},
    WindowKey{SDLK_f, PcKey::kF},
    WindowKey{SDLK_g, PcKey::kG},
    WindowKey{SDLK_h, PcKey::kH},
    WindowKey{SDLK_j, PcKey::kJ},
    WindowKey{SDLK_k, PcKey::kK},
    WindowKey{SDLK_l, PcKey::kL},
    WindowKey{SDLK_SEMICOLON, PcKey::kSemicolon},
    WindowKey{SDLK_QUOTE, PcKey::kApostrophe},
    WindowKey{SDLK_BACKQUOTE, PcKey::kBackquote},
    WindowKey{SDLK_BACKSLASH, PcKey::kBackslash},
    WindowKey{SDLK_z, PcKey::kZ},
    WindowKey{SDLK_x, PcKey::kX},
    WindowKey{SDLK_c, PcKey::kC},
    WindowKey{SDLK_v, PcKey::kV},
    WindowKey{SDLK_b, PcKey::kB},
    WindowKey{SDLK_n, PcKey::kN},
    WindowKey{SDLK_m, PcKey::kM},
    WindowKey{SDLK_COMMA, PcKey::kComma},
    WindowKey{SDLK_PERIOD, PcKey::kPeriod},
    WindowKey{SDLK_SLASH, PcKey::kSlash},
    WindowKey{SDLK_KP_MULTIPLY, PcKey::kKeypadStar},
    WindowKey{SDLK_SPACE, PcKey::kSpace},
    WindowKey{SDLK_F1, PcKey::kF1},
    WindowKey{SDLK_F2, PcKey::kF2},
    WindowKey{SDLK_F3, PcKey::kF3},
    WindowKey{SDLK_F4, PcKey::kF4},
    WindowKey{SDLK_F5, PcKey::kF5},
    WindowKey{SDLK_F6, PcKey::kF6},
    WindowKey{SDLK_F7, PcKey::kF7},
    WindowKey{SDLK_F8, PcKey::kF8},
    WindowKey{SDLK_F9, PcKey::kF9},
    WindowKey{SDLK_F10, PcKey::kF10},
    WindowKey{SDLK_SCROLLLOCK, PcKey::kScrollLock},
    WindowKey{SDLK_KP_7, PcKey::kKeypad7},
    WindowKey{SDLK_KP_8, PcKey::kKeypad8},
    WindowKey{SDLK_KP_9, PcKey::kKeypad9},
    WindowKey{SDLK_KP_MINUS, PcKey::kKeypadMinus},
    WindowKey{SDLK_KP_4, PcKey::kKeypad4},
    WindowKey{SDLK_KP_5, PcKey::kKeypad5},
    WindowKey{SDLK_KP_6, PcKey::kKeypad6},
    WindowKey{SDLK_KP_PLUS, PcKey::kKeypadPlus},
    WindowKey{SDLK_KP_1, PcKey::kKeypad1},
    WindowKey{SDLK_KP_2, PcKey::kKeypad2},
    WindowKey{SDLK_KP_3, PcKey::kKeypad3},
    WindowKey{SDLK_KP_0, PcKey::kKeypad0},
    WindowKey{SDLK_KP_PERIOD, PcKey::kKeypadPeriod},
    WindowKey{SDLK_F11, PcKey::kF11},
    WindowKey{SDLK_F12, PcKey::kF12},
    WindowKey{SDLK_KP_ENTER, PcKey::kKeypadEnter},
    WindowKey{SDLK_KP_DIVIDE, PcKey::kKeypadSlash},
    WindowKey{SDLK_PRINTSCREEN, PcKey::kPrintScreen},
    WindowKey{SDLK_PAUSE, PcKey::kPause},
    WindowKey{SDLK_HOME, PcKey::kHome},
    WindowKey{SDLK_UP, PcKey::kUp},
    WindowKey{SDLK_PAGEUP, PcKey::kPageUp},
    WindowKey{SDLK_LEFT, PcKey::kLeft},
    WindowKey{SDLK_RIGHT, PcKey::kRight},
    WindowKey{SDLK_END, PcKey::kEnd},
    WindowKey{SDLK_DOWN, PcKey::kDown},
    WindowKey{SDLK_PAGEDOWN, PcKey::kPageDown},
    WindowKey{SDLK_INSERT, PcKey::kInsert},
    WindowKey{SDLK_DELETE, PcKey::kDelete},
};

// Every PC key a window key stands for has its forms, once.
constexpr bool EachWindowKeyHasForms() {
  for (const WindowKey& window_key : kWindowKeys) {
    const auto rows = std::count_if(kKeyForms.begin(), kKeyForms.end(), [&](const KeyForms& forms) {
      return forms.key == window_key.key;
    });
    if (rows != 1) return false;
  }
  return true;
}
static_assert(kWindowKeys.size() == kKeyForms.size());
static_assert(EachWindowKeyHasForms());

}  // namespace

std::optional<PcKey> PcKeyOf(SDL_Keycode keycode) {
  const auto found = std::find_if(kWindowKeys.begin(), kWindowKeys.end(),
                                  [&](const WindowKey& key) { return key.keycode == keycode; });
  if (found == kWindowKeys.end()) return std::nullopt;
  return found->key;
}

PcModifiers PcModifiersOf(Uint16 modifiers) {
  return {.shift = (modifiers & KMOD_SHIFT) != 0,
          .ctrl = (modifiers & KMOD_CTRL) != 0,
          .alt = (modifiers & KMOD_ALT) != 0,
          .caps_lock = (modifiers & KMOD_CAPS) != 0,
          .num_lock = (modifiers & KMOD_NUM) != 0};
}

std::optional<machine::Keystroke> PcKeystroke(PcKey key, PcModifiers modifiers) {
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

std::optional<machine::Keystroke> WindowKeystroke(SDL_Keycode keycode, Uint16 modifiers) {
  if (IsFullScreenToggle(keycode, modifiers)) return std::nullopt;
  const std::optional<PcKey> key = PcKeyOf(keycode);
  if (!key) return std::nullopt;
  return PcKeystroke(*key, PcModifiersOf(modifiers));
}

bool IsFullScreenToggle(SDL_Keycode keycode, Uint16 modifiers) {
  return keycode == SDLK_RETURN && (modifiers & KMOD_ALT) != 0;
}

}  // namespace host
