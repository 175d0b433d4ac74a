#pragma once
// The PC keyboard: its keys, the shift states it tracks and the keystroke (character code and
// scan code) each key gives with them. Every source of keys on this computer names the PC key
// and the shift states held; this table alone turns them into keystrokes.
#include <cstdint>
#include <optional>
#include <span>

#include "machine/keys.h"

namespace machine {

// The keys of the PC keyboard, each named by its make code. The separate keys of the 101-key
// keyboard, which it sends after a 0xE0 prefix, have 0x100 added.
enum class PcKey : uint16_t {
  kEscape = 0x01,
  kDigit1 = 0x02,
  kDigit2 = 0x03,
  kDigit3 = 0x04,
  kDigit4 = 0x05,
  kDigit5 = 0x06,
  kDigit6 = 0x07,
  kDigit7 = 0x08,
  kDigit8 = 0x09,
  kDigit9 = 0x0A,
  kDigit0 = 0x0B,
  kMinus = 0x0C,
  kEquals = 0x0D,
  kBackspace = 0x0E,
  kTab = 0x0F,
  kQ = 0x10,
  kW = 0x11,
  kE = 0x12,
  kR = 0x13,
  kT = 0x14,
  kY = 0x15,
  kU = 0x16,
  kI = 0x17,
  kO = 0x18,
  kP = 0x19,
  kLeftBracket = 0x1A,
  kRightBracket = 0x1B,
  kEnter = 0x1C,
  kA = 0x1E,
  kS = 0x1F,
  kD = 0x20,
  kF = 0x21,
  kG = 0x22,
  kH = 0x23,
  kJ = 0x24,
  kK = 0x25,
  kL = 0x26,
  kSemicolon = 0x27,
  kApostrophe = 0x28,
  kBackquote = 0x29,
  kBackslash = 0x2B,
  kZ = 0x2C,
  kX = 0x2D,
  kC = 0x2E,
  kV = 0x2F,
  kB = 0x30,
  kN = 0x31,
  kM = 0x32,
  kComma = 0x33,
  kPeriod = 0x34,
  kSlash = 0x35,
  kKeypadStar = 0x37,
  kSpace = 0x39,
  kF1 = 0x3B,
  kF2 = 0x3C,
  kF3 = 0x3D,
  kF4 = 0x3E,
  kF5 = 0x3F,
  kF6 = 0x40,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kF10 = 0x44,
  kScrollLock = 0x46,
  kKeypad7 = 0x47,
  kKeypad8 = 0x48,
  kKeypad9 = 0x49,
  kKeypadMinus = 0x4A,
  kKeypad4 = 0x4B,
  kKeypad5 = 0x4C,
  kKeypad6 = 0x4D,
  kKeypadPlus = 0x4E,
  kKeypad1 = 0x4F,
  kKeypad2 = 0x50,
  kKeypad3 = 0x51,
  kKeypad0 = 0x52,
  kKeypadPeriod = 0x53,
  kF11 = 0x57,
  kF12 = 0x58,
  kKeypadEnter = 0x11C,
  kKeypadSlash = 0x135,
  kPrintScreen = 0x137,
  kPause = 0x145,
  kHome = 0x147,
  kUp = 0x148,
  kPageUp = 0x149,
  kLeft = 0x14B,
  kRight = 0x14D,
  kEnd = 0x14F,
  kDown = 0x150,
  kPageDown = 0x151,
  kInsert = 0x152,
  kDelete = 0x153,
};

// The shift states the PC keyboard tracks.
struct PcModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
  friend bool operator==(const PcModifiers&, const PcModifiers&) = default;
};

// The keystroke the PC keyboard delivers for a key pressed with these shift states; nothing for
// combinations it puts no keystroke in the buffer for. Alt wins over Ctrl, Ctrl over Shift; Caps
// Lock inverts Shift for the letters, Num Lock for the keypad's digit keys.
std::optional<Keystroke> PcKeystroke(PcKey key, PcModifiers modifiers);

// Every key of the table, in the order of their make codes.
std::span<const PcKey> AllPcKeys();

// The main key that types a printable ASCII character (US layout), and whether Shift is held.
struct KeyTyping {
  PcKey key;
  bool shift;
};
std::optional<KeyTyping> KeyTypingCharacter(char character);

// A character typed by its code page code on the keypad, with Alt held: scan code 0.
constexpr Keystroke KeystrokeOfCode(uint8_t code) {
  return Keystroke{code, 0};
}

}  // namespace machine
