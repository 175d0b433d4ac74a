/*
 * Checks how an SDL key code and a modifier mask become the keystroke a PC program would read: a
 * character and scan code pair, or nothing when the key gives none. Two tests walk tables and call
 * WindowKeystroke for each row, one for the general keys and one for F1 to F12 under each
 * modifier. A third test covers IsFullScreenToggle. All of this is compiled only when
 * MIRVAL_HAVE_WINDOW is defined; otherwise a single placeholder test takes its place, which is why
 * the test headers are included before the condition.
 */
#include <gtest/gtest.h>

#include "tests/skip_missing.h"

#ifdef MIRVAL_HAVE_WINDOW

#include <optional>
#include <ostream>

#include "host/window/window_keys.h"

namespace host {

// A uint8_t streams as a character, so both bytes are widened to int: Esc prints as (27, 1) and
// not as a control character.
void PrintTo(const machine::Keystroke& keystroke, std::ostream* out) {
  *out << "(" << int{keystroke.character} << ", " << int{keystroke.scan} << ")";
}

namespace {

// Each names the left-hand key's bit alone; rows for a right-hand key spell out its KMOD_R
// constant. They must stay constexpr: kCtrl | kAlt is an int, and braces accept it for a Uint16
// member only as a constant that fits.
constexpr Uint16 kNoModifiers = KMOD_NONE;
constexpr Uint16 kShift = KMOD_LSHIFT;
constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;

struct KeyCase {
  const char* name;
  SDL_Keycode keycode;
  Uint16 modifiers;
  // nullopt where the key must give no keystroke at all, which differs from Extended(0), the pair
  // (0, 0) expected of Pause.
  std::optional<machine::Keystroke> expected;
};

// The scan code stays that of the key whatever Shift does to the character: 'a' and 'A' both carry
// 30. The cast is needed because braces refuse to narrow a char to uint8_t.
machine::Keystroke Typed(char character, uint8_t scan) {
  return {static_cast<uint8_t>(character), scan};
}
// Character 0 says that the scan code alone tells the key, often with its modifier: Home is 71,
// with Ctrl 119, with Alt 151.
machine::Keystroke Extended(uint8_t scan) {
  return {0, scan};
}

TEST(WindowKeystroke, GivesThePcKeystrokeOfEachKey) {
  // Caps Lock flips letters only, and Shift flips them back. Ctrl with a letter gives its place in
  // the alphabet, so c is 3 and z is 26. Alt wins over Ctrl. Alt on the digit row adds 118 to the
  // key's scan code: 1 goes from 2 to 120, equals from 13 to 131. Ctrl on keypad 7 gives
  // Ctrl+Home's 119 even under Num Lock.
  const KeyCase cases[] = {
      // Letters.
      {"a", SDLK_a, kNoModifiers, Typed('a', 30)},
      {"Shift+a", SDLK_a, kShift, Typed('A', 30)},
      {"Caps Lock a", SDLK_a, KMOD_CAPS, Typed('A', 30)},
      {"Caps Lock Shift+a", SDLK_a, KMOD_CAPS | KMOD_RSHIFT, Typed('a', 30)},
      {"Ctrl+a", SDLK_a, kCtrl, machine::Keystroke{1, 30}},
      {"Ctrl+c", SDLK_c, KMOD_RCTRL, machine::Keystroke{3, 46}},
      {"Ctrl+z", SDLK_z, kCtrl, machine::Keystroke{26, 44}},
      {"Alt+q", SDLK_q, kAlt, Extended(16)},
      {"Alt+m", SDLK_m, kAlt, Extended(50)},
      {"right Alt+p", SDLK_p, KMOD_RALT, Extended(25)},
      {"Ctrl+Alt+a", SDLK_a, kCtrl | kAlt, Extended(30)},
      // The digit row.
      {"1", SDLK_1, kNoModifiers, Typed('1', 2)},
      {"Caps Lock 1", SDLK_1, KMOD_CAPS, Typed('1', 2)},
      {"Shift+1", SDLK_1, kShift, Typed('!', 2)},
      {"Shift+2", SDLK_2, kShift, Typed('@', 3)},
      {"Shift+0", SDLK_0, kShift, Typed(')', 11)},
      {"Ctrl+2", SDLK_2, kCtrl, Extended(3)},
      {"Ctrl+6", SDLK_6, kCtrl, machine::Keystroke{30, 7}},
      {"Ctrl+1", SDLK_1, kCtrl, std::nullopt},
      {"Alt+1", SDLK_1, kAlt, Extended(120)},
      {"Alt+0", SDLK_0, kAlt, Extended(129)},
      {"Alt+minus", SDLK_MINUS, kAlt, Extended(130)},
      {"Alt+equals", SDLK_EQUALS, kAlt, Extended(131)},
      {"Shift+minus", SDLK_MINUS, kShift, Typed('_', 12)},
      {"Shift+equals", SDLK_EQUALS, kShift, Typed('+', 13)},
      // Punctuation, shifted as on the US layout.
      {"Shift+semicolon", SDLK_SEMICOLON, kShift, Typed(':', 39)},
      {"Shift+quote", SDLK_QUOTE, kShift, Typed('"', 40)},
      {"backquote", SDLK_BACKQUOTE, kNoModifiers, Typed('`', 41)},
      {"Shift+backquote", SDLK_BACKQUOTE, kShift, Typed('~', 41)},
      {"Shift+backslash", SDLK_BACKSLASH, kShift, Typed('|', 43)},
      {"Shift+comma", SDLK_COMMA, kShift, Typed('<', 51)},
      {"Shift+slash", SDLK_SLASH, kShift, Typed('?', 53)},
      {"Shift+left bracket", SDLK_LEFTBRACKET, kShift, Typed('{', 26)},
      {"Alt+left bracket", SDLK_LEFTBRACKET, kAlt, Extended(26)},
      {"space", SDLK_SPACE, kNoModifiers, Typed(' ', 57)},
      // Enter, Esc, Tab, Backspace.
      {"Enter", SDLK_RETURN, kNoModifiers, machine::Keystroke{13, 28}},
      {"Ctrl+Enter", SDLK_RETURN, kCtrl, machine::Keystroke{10, 28}},
      {"Alt+Enter", SDLK_RETURN, kAlt, std::nullopt},
      {"keypad Enter", SDLK_KP_ENTER, kNoModifiers, machine::Keystroke{13, 28}},
      {"Esc", SDLK_ESCAPE, kNoModifiers, machine::Keystroke{27, 1}},
      {"Alt+Esc", SDLK_ESCAPE, kAlt, Extended(1)},
      {"Tab", SDLK_TAB, kNoModifiers, machine::Keystroke{9, 15}},
      {"Shift+Tab", SDLK_TAB, kShift, Extended(15)},
      {"Backspace", SDLK_BACKSPACE, kNoModifiers, machine::Keystroke{8, 14}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, kCtrl, machine::Keystroke{127, 14}},
      {"Alt+Backspace", SDLK_BACKSPACE, kAlt, Extended(14)},
      // Cursor and editing keys.
      {"Up", SDLK_UP, kNoModifiers, Extended(72)},
      {"Down", SDLK_DOWN, kNoModifiers, Extended(80)},
      {"Left", SDLK_LEFT, kNoModifiers, Extended(75)},
      {"Right", SDLK_RIGHT, kNoModifiers, Extended(77)},
      {"Home", SDLK_HOME, kNoModifiers, Extended(71)},
      {"End", SDLK_END, kNoModifiers, Extended(79)},
      {"PgUp", SDLK_PAGEUP, kNoModifiers, Extended(73)},
      {"PgDn", SDLK_PAGEDOWN, kNoModifiers, Extended(81)},
      {"Ins", SDLK_INSERT, kNoModifiers, Extended(82)},
      {"Del", SDLK_DELETE, kNoModifiers, Extended(83)},
      {"Shift+Home", SDLK_HOME, kShift, Extended(71)},
      {"Num Lock Home", SDLK_HOME, KMOD_NUM, Extended(71)},
      {"Ctrl+Left", SDLK_LEFT, kCtrl, Extended(115)},
      {"Ctrl+Right", SDLK_RIGHT, kCtrl, Extended(116)},
      {"Ctrl+End", SDLK_END, kCtrl, Extended(117)},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, kCtrl, Extended(118)},
      {"Ctrl+Home", SDLK_HOME, kCtrl, Extended(119)},
      {"Ctrl+PgUp", SDLK_PAGEUP, kCtrl, Extended(132)},
      // The 101-key keyboard's own combinations of its separate keys.
      {"Ctrl+Up", SDLK_UP, kCtrl, Extended(141)},
      {"Ctrl+Down", SDLK_DOWN, kCtrl, Extended(145)},
      {"Ctrl+Ins", SDLK_INSERT, kCtrl, Extended(146)},
      {"Ctrl+Del", SDLK_DELETE, kCtrl, Extended(147)},
      {"Alt+Home", SDLK_HOME, kAlt, Extended(151)},
      {"Alt+Up", SDLK_UP, kAlt, Extended(152)},
      {"Alt+PgUp", SDLK_PAGEUP, kAlt, Extended(153)},
      {"Alt+Left", SDLK_LEFT, kAlt, Extended(155)},
      {"Alt+Right", SDLK_RIGHT, kAlt, Extended(157)},
      {"Alt+End", SDLK_END, kAlt, Extended(159)},
      {"Alt+Down", SDLK_DOWN, kAlt, Extended(160)},
      {"Alt+PgDn", SDLK_PAGEDOWN, kAlt, Extended(161)},
      {"Alt+Ins", SDLK_INSERT, kAlt, Extended(162)},
      {"Alt+Del", SDLK_DELETE, kAlt, Extended(163)},
      {"Alt+Tab", SDLK_TAB, kAlt, Extended(165)},
      // The keypad: digits under Num Lock, cursor keys otherwise, Shift swapping the two.
      {"keypad 8", SDLK_KP_8, kNoModifiers, Extended(72)},
      {"Num Lock keypad 8", SDLK_KP_8, KMOD_NUM, Typed('8', 72)},
      {"Num Lock Shift+keypad 8", SDLK_KP_8, KMOD_NUM | kShift, Extended(72)},
      {"Shift+keypad 0", SDLK_KP_0, kShift, Typed('0', 82)},
      {"Num Lock keypad period", SDLK_KP_PERIOD, KMOD_NUM, Typed('.', 83)},
      {"keypad 5", SDLK_KP_5, kNoModifiers, Extended(76)},
      {"Ctrl+keypad 7", SDLK_KP_7, KMOD_NUM | kCtrl, Extended(119)},
      {"keypad slash", SDLK_KP_DIVIDE, kNoModifiers, Typed('/', 53)},
      {"keypad star", SDLK_KP_MULTIPLY, kNoModifiers, Typed('*', 55)},
      {"Alt+keypad minus", SDLK_KP_MINUS, kAlt, Extended(74)},
      // Break and Print Screen.
      {"Pause", SDLK_PAUSE, kNoModifiers, Extended(0)},
      {"Ctrl+Pause", SDLK_PAUSE, kCtrl, Extended(0)},
      {"Ctrl+Scroll Lock", SDLK_SCROLLLOCK, kCtrl, Extended(0)},
      {"Scroll Lock", SDLK_SCROLLLOCK, kNoModifiers, std::nullopt},
      {"Ctrl+Print Screen", SDLK_PRINTSCREEN, kCtrl, Extended(114)},
      {"Print Screen", SDLK_PRINTSCREEN, kNoModifiers, std::nullopt},
      // Keys the PC keyboard does not have.
      {"Shift alone", SDLK_LSHIFT, kShift, std::nullopt},
      {"Windows key", SDLK_LGUI, KMOD_LGUI, std::nullopt},
      {"F13", SDLK_F13, kNoModifiers, std::nullopt},
      {"a with diaeresis", 0xE4, kNoModifiers, std::nullopt},
  };
  for (const KeyCase& key : cases) {
    // EXPECT, not ASSERT, so one wrong row does not hide those after it; the name tells which row
    // failed.
    EXPECT_EQ(WindowKeystroke(key.keycode, key.modifiers), key.expected) << key.name;
  }
}

// F1 to F10 run in step: the plain code plus 25 with Shift, 35 with Ctrl and 45 with Alt, so F1 is
// 59, 84, 94, 104. F11 and F12 break that pattern (133, 135, 137, 139 for F11), so every code is
// written out.
TEST(WindowKeystroke, GivesFunctionKeysTheirScanCodeWithEachModifier) {
  struct FunctionKeyCase {
    SDL_Keycode keycode;
    // In the order of the columns below; all are uint8_t, so swapped values would still compile.
    uint8_t plain, shifted, with_ctrl, with_alt;
  };
  const FunctionKeyCase cases[] = {
      {SDLK_F1, 59, 84, 94, 104},   {SDLK_F2, 60, 85, 95, 105},     {SDLK_F3, 61, 86, 96, 106},
      {SDLK_F4, 62, 87, 97, 107},   {SDLK_F5, 63, 88, 98, 108},     {SDLK_F6, 64, 89, 99, 109},
      {SDLK_F7, 65, 90, 100, 110},  {SDLK_F8, 66, 91, 101, 111},    {SDLK_F9, 67, 92, 102, 112},
      {SDLK_F10, 68, 93, 103, 113}, {SDLK_F11, 133, 135, 137, 139}, {SDLK_F12, 134, 136, 138, 140},
  };
  for (const FunctionKeyCase& key : cases) {
    // The four checks look alike for every key, so the trace adds the key's name to a failure; it
    // lasts for one turn of the loop.
    SCOPED_TRACE(SDL_GetKeyName(key.keycode));
    EXPECT_EQ(WindowKeystroke(key.keycode, kNoModifiers), Extended(key.plain));
    EXPECT_EQ(WindowKeystroke(key.keycode, kShift), Extended(key.shifted));
    EXPECT_EQ(WindowKeystroke(key.keycode, kCtrl), Extended(key.with_ctrl));
    EXPECT_EQ(WindowKeystroke(key.keycode, kAlt), Extended(key.with_alt));
  }
}

// Alt+Enter is also the combination for which the table above expects no keystroke.
TEST(IsFullScreenToggle, IsAltWithTheMainEnterKeyOnly) {
  EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, kAlt));
  EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_RALT));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, kNoModifiers));
  // Without Alt the keypad's Enter gives the same keystroke as the main one, so only the key code
  // tells them apart here.
  EXPECT_FALSE(IsFullScreenToggle(SDLK_KP_ENTER, kAlt));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_a, kAlt));
}

}  // namespace
}  // namespace host

#else

// Keeps the suite's name in a build without the window, where none of the tests above exist.
TEST(WindowKeystroke, NeedsTheWindow) {
  MIRVAL_SKIP_MISSING("built without SDL2");
}

#endif
