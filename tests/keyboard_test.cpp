// Both sources of keys, the terminal and the window, against the PC keyboard's one table: every
// key with every shift state a source can tell apart gives the table's keystroke.
#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/terminal/terminal_keys.h"
#ifdef MIRVAL_HAVE_WINDOW
#include "host/window/window_keys.h"
#endif

namespace machine {

void PrintTo(const Keystroke& keystroke, std::ostream* out) {
  *out << "(" << int{keystroke.character} << ", " << int{keystroke.scan} << ")";
}

namespace {

// The shift states held, with xterm's modifier parameter for them (1 plus 1 Shift, 2 Alt, 4 Ctrl).
struct Held {
  const char* name;
  PcModifiers modifiers;
  int xterm_parameter;
};
const Held kHeld[] = {
    {"", {}, 1},
    {"Shift+", {.shift = true}, 2},
    {"Alt+", {.alt = true}, 3},
    {"Alt+Shift+", {.shift = true, .alt = true}, 4},
    {"Ctrl+", {.ctrl = true}, 5},
    {"Ctrl+Shift+", {.shift = true, .ctrl = true}, 6},
    {"Ctrl+Alt+", {.ctrl = true, .alt = true}, 7},
};

std::string Name(PcKey key, const Held& held) {
  return held.name + std::to_string(static_cast<int>(key));
}

// How xterm sends the cursor, editing and function keys: a final letter ("ESC [ 1 ; m A", or
// "ESC [ A" alone; F1..F4 alone in the SS3 form "ESC O P") or a number ("ESC [ n ; m ~").
struct SequenceKey {
  PcKey key;
  char final_letter;  // 0: the tilde form
  int number;
};
constexpr SequenceKey kSequenceKeys[] = {
    {PcKey::kUp, 'A', 0},   {PcKey::kDown, 'B', 0},   {PcKey::kRight, 'C', 0},
    {PcKey::kLeft, 'D', 0}, {PcKey::kHome, 'H', 0},   {PcKey::kEnd, 'F', 0},
    {PcKey::kF1, 'P', 0},   {PcKey::kF2, 'Q', 0},     {PcKey::kF3, 'R', 0},
    {PcKey::kF4, 'S', 0},   {PcKey::kInsert, 0, 2},   {PcKey::kDelete, 0, 3},
    {PcKey::kPageUp, 0, 5}, {PcKey::kPageDown, 0, 6}, {PcKey::kF5, 0, 15},
    {PcKey::kF6, 0, 17},    {PcKey::kF7, 0, 18},      {PcKey::kF8, 0, 19},
    {PcKey::kF9, 0, 20},    {PcKey::kF10, 0, 21},     {PcKey::kF11, 0, 23},
    {PcKey::kF12, 0, 24},
};

std::optional<std::string> SequenceBytes(PcKey key, const Held& held) {
  for (const SequenceKey& sequence : kSequenceKeys) {
    if (sequence.key != key) continue;
    const std::string modifier =
        held.xterm_parameter == 1 ? "" : ";" + std::to_string(held.xterm_parameter);
    if (sequence.final_letter == 0) {
      return "\x1b[" + std::to_string(sequence.number) + modifier + "~";
    }
    if (held.xterm_parameter == 1 && sequence.final_letter >= 'P') {
      return std::string("\x1bO") + sequence.final_letter;
    }
    if (held.xterm_parameter == 1) return std::string("\x1b[") + sequence.final_letter;
    return "\x1b[1" + modifier + sequence.final_letter;
  }
  return std::nullopt;
}

// The control codes xterm sends for Ctrl with a key other than a letter.
std::optional<char> ControlCodeOf(PcKey key) {
  switch (key) {
    case PcKey::kDigit2:
      return '\0';
    case PcKey::kDigit6:
      return '\x1e';
    case PcKey::kMinus:
      return '\x1f';
    case PcKey::kBackslash:
      return '\x1c';
    case PcKey::kRightBracket:
      return '\x1d';
    default:
      return std::nullopt;
  }
}

// The bytes xterm sends for a key with shift states held; nothing where it sends the same bytes
// as for another key or combination (the keypad, Ctrl with most keys, Ctrl+Alt), or none.
std::optional<std::string> TerminalBytes(PcKey key, const Held& held) {
  if (std::optional<std::string> bytes = SequenceBytes(key, held)) return bytes;
  const PcModifiers modifiers = held.modifiers;
  if (modifiers.ctrl && modifiers.alt) return std::nullopt;
  switch (key) {
    case PcKey::kEscape:
      if (modifiers.ctrl || modifiers.alt) return std::nullopt;
      return "\x1b";
    case PcKey::kEnter:
      if (modifiers.ctrl) return std::nullopt;
      return modifiers.alt ? "\x1b\r" : "\r";
    case PcKey::kKeypadEnter:
      if (modifiers != PcModifiers{}) return std::nullopt;
      return "\x1bOM";
    case PcKey::kTab:
      if (modifiers.ctrl) return std::nullopt;
      if (modifiers.alt)
        return modifiers.shift ? std::nullopt : std::optional<std::string>("\x1b\t");
      return modifiers.shift ? "\x1b[Z" : "\t";
    case PcKey::kBackspace:
      if (modifiers.ctrl) return std::nullopt;
      return modifiers.alt ? "\x1b\x7f" : "\x7f";
    default:
      break;
  }
  // The keys of the main block that type a character: the keypad's keys type the same bytes.
  const std::optional<Keystroke> typed = PcKeystroke(key, {.shift = modifiers.shift});
  if (!typed || typed->character < 0x20 || typed->character >= 0x7F) return std::nullopt;
  const auto character = static_cast<char>(typed->character);
  const std::optional<KeyTyping> typing = KeyTypingCharacter(character);
  if (!typing || typing->key != key) return std::nullopt;
  if (modifiers.alt) return std::string("\x1b") + character;
  if (!modifiers.ctrl) return std::string(1, character);
  // Ctrl+Shift sends what Ctrl alone does; Ctrl+H, I, J and M send Backspace, Tab and Enter.
  const char letter = static_cast<char>(character | 0x20);
  if (letter >= 'a' && letter <= 'z') {
    if (letter == 'h' || letter == 'i' || letter == 'j' || letter == 'm') return std::nullopt;
    return std::string(1, static_cast<char>(letter - 'a' + 1));
  }
  if (const std::optional<char> code = ControlCodeOf(key)) return std::string(1, *code);
  return std::nullopt;
}

std::vector<Keystroke> DecodeAtOnce(const std::string& bytes) {
  using Clock = host::TerminalKeyDecoder::Clock;
  const Clock::time_point start{};
  host::TerminalKeyDecoder decoder;
  std::vector<Keystroke> keystrokes = decoder.Feed(bytes, start);
  const std::vector<Keystroke> expired =
      decoder.Expire(start + host::TerminalKeyDecoder::kSequenceWait);
  keystrokes.insert(keystrokes.end(), expired.begin(), expired.end());
  return keystrokes;
}

TEST(Keyboard, TheTerminalGivesEachKeyItSendsTheTablesKeystroke) {
  int sent = 0;
  for (const PcKey key : AllPcKeys()) {
    for (const Held& held : kHeld) {
      const std::optional<std::string> bytes = TerminalBytes(key, held);
      if (!bytes) continue;
      ++sent;
      const std::optional<Keystroke> expected = PcKeystroke(key, held.modifiers);
      std::vector<Keystroke> wanted;
      if (expected) wanted.push_back(*expected);
      EXPECT_EQ(DecodeAtOnce(*bytes), wanted)
          << Name(key, held) << " " << testing::PrintToString(*bytes);
    }
  }
  // The letters, digits and punctuation alone, with Shift and with Alt at least.
  EXPECT_GT(sent, 3 * 47);
}

TEST(Keyboard, TheEnhancedKeyboardsOwnCombinationsComeFromTheTerminal) {
  const struct {
    const char* bytes;
    Keystroke keystroke;
  } cases[] = {
      {"\x1b[1;5A", {0, 141}}, {"\x1b[1;5B", {0, 145}}, {"\x1b[2;5~", {0, 146}},
      {"\x1b[3;5~", {0, 147}}, {"\x1b[1;3D", {0, 155}}, {"\x1b[1;3H", {0, 151}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAtOnce(c.bytes), std::vector<Keystroke>{c.keystroke})
        << testing::PrintToString(std::string(c.bytes));
  }
}

#ifdef MIRVAL_HAVE_WINDOW

Uint16 WindowModifiers(PcModifiers modifiers) {
  Uint16 state = KMOD_NONE;
  if (modifiers.shift) state |= KMOD_LSHIFT;
  if (modifiers.ctrl) state |= KMOD_LCTRL;
  if (modifiers.alt) state |= KMOD_LALT;
  if (modifiers.caps_lock) state |= KMOD_CAPS;
  if (modifiers.num_lock) state |= KMOD_NUM;
  return state;
}

// Every key code the window can report: the character keys and those of every scan code.
std::vector<SDL_Keycode> AllWindowKeycodes() {
  std::vector<SDL_Keycode> keycodes;
  for (SDL_Keycode character = 1; character < 128; ++character) keycodes.push_back(character);
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    keycodes.push_back(SDL_SCANCODE_TO_KEYCODE(static_cast<SDL_Scancode>(scancode)));
  }
  return keycodes;
}

TEST(Keyboard, TheWindowGivesEveryKeyTheTablesKeystroke) {
  std::vector<int> keycodes_of_key(0x200, 0);
  for (const SDL_Keycode keycode : AllWindowKeycodes()) {
    const std::optional<PcKey> key = host::PcKeyOf(keycode);
    if (!key) continue;
    ++keycodes_of_key[static_cast<size_t>(*key)];
    for (const Held& held : kHeld) {
      for (const PcModifiers locks :
           {PcModifiers{}, PcModifiers{.caps_lock = true}, PcModifiers{.num_lock = true}}) {
        PcModifiers modifiers = held.modifiers;
        modifiers.caps_lock = locks.caps_lock;
        modifiers.num_lock = locks.num_lock;
        const Uint16 state = WindowModifiers(modifiers);
        // Alt+Enter is the window's own: full screen.
        if (host::IsFullScreenToggle(keycode, state)) continue;
        EXPECT_EQ(host::WindowKeystroke(keycode, state), PcKeystroke(*key, modifiers))
            << Name(*key, held) << " from " << SDL_GetKeyName(keycode);
      }
    }
  }
  for (const PcKey key : AllPcKeys()) {
    EXPECT_EQ(keycodes_of_key[static_cast<size_t>(key)], 1)
        << "window keys for PC key " << static_cast<int>(key);
  }
}

#endif

}  // namespace
}  // namespace machine
