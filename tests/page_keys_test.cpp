// The page's key events as PC keystrokes: characters by the key's text, the other keys by their
// place.
#include "host/web/page_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace machine {

void PrintTo(const Keystroke& keystroke, std::ostream* out) {
  *out << "(" << int{keystroke.character} << ", " << int{keystroke.scan} << ")";
}

}  // namespace machine

namespace host {
namespace {

struct PageKeyCase {
  const char* text;  // KeyboardEvent.key
  const char* code;  // KeyboardEvent.code
  machine::PcModifiers modifiers;
  std::optional<machine::Keystroke> expected;
};

constexpr machine::PcModifiers kNone{};
constexpr machine::PcModifiers kShift{.shift = true};
constexpr machine::PcModifiers kCtrl{.ctrl = true};
constexpr machine::PcModifiers kAlt{.alt = true};
constexpr machine::PcModifiers kCapsLock{.caps_lock = true};
constexpr machine::PcModifiers kNumLock{.num_lock = true};

TEST(PageKeystroke, GivesThePcKeystrokeOfEachKeyEvent) {
  const PageKeyCase cases[] = {
      // Characters by their text: the text already shows Shift and Caps Lock.
      {"a", "KeyA", kNone, machine::Keystroke{'a', 0x1E}},
      {"A", "KeyA", kShift, machine::Keystroke{'A', 0x1E}},
      {"A", "KeyA", kCapsLock, machine::Keystroke{'A', 0x1E}},
      {"c", "KeyC", kCtrl, machine::Keystroke{3, 0x2E}},
      {"q", "KeyQ", kAlt, machine::Keystroke{0, 0x10}},
      {"!", "Digit1", kShift, machine::Keystroke{'!', 0x02}},
      {" ", "Space", kNone, machine::Keystroke{' ', 0x39}},
      // A layout whose key types another character than the US one: the character counts.
      {"z", "KeyY", kNone, machine::Keystroke{'z', 0x2C}},
      // Alt with a character typed with Shift: the Alt form of the key that types it.
      {"@", "KeyQ", kAlt, machine::Keystroke{0, 0x79}},
      // Characters of the code page beyond ASCII: typed by their code.
      {"\xC3\xA9", "Digit2", kNone, machine::Keystroke{0x82, 0}},
      {"\xC3\xB6", "Semicolon", kNone, machine::Keystroke{0x94, 0}},
      {"\xE2\x82\xAC", "KeyE", kNone, std::nullopt},
      // Named keys by their place.
      {"Enter", "Enter", kNone, machine::Keystroke{13, 0x1C}},
      {"Escape", "Escape", kNone, machine::Keystroke{27, 0x01}},
      {"Backspace", "Backspace", kNone, machine::Keystroke{8, 0x0E}},
      {"ArrowUp", "ArrowUp", kNone, machine::Keystroke{0, 0x48}},
      {"F1", "F1", kNone, machine::Keystroke{0, 0x3B}},
      {"F1", "F1", kShift, machine::Keystroke{0, 0x54}},
      {"Home", "Numpad7", kNone, machine::Keystroke{0, 0x47}},
      {"7", "Numpad7", kNumLock, machine::Keystroke{'7', 0x08}},
      // Keys that give no keystroke.
      {"Shift", "ShiftLeft", kShift, std::nullopt},
      {"Dead", "BracketLeft", kNone, std::nullopt},
      {"Unidentified", "", kNone, std::nullopt},
  };
  for (const PageKeyCase& key : cases) {
    EXPECT_EQ(PageKeystroke(key.text, key.code, key.modifiers), key.expected)
        << key.text << " at " << key.code;
  }
}

}  // namespace
}  // namespace host
