/*
 * Turns one browser key event into at most one PC keystroke, keeping no state between events. An
 * event whose text is a single character is settled by that character alone, first through the key
 * that types it and then through its code page 437 code. An event whose text is a longer name, or
 * empty, is settled by looking its code up in a constant table of key places. The order matters:
 * the character comes first so that the browser's keyboard layout decides what is typed, and the
 * place counts only where there is no character.
 */
#include "host/web/page_keys.h"

#include <array>

#include "machine/cp437.h"

namespace host {
namespace {

using machine::PcKey;

struct CodeKey {
  // A view that owns nothing; the table's entries point at string literals, which live as long as
  // the program.
  std::string_view code;  // as KeyboardEvent.code names it
  PcKey key;
};

// The places of the browser's key codes on the PC keyboard.
constexpr std::array kCodeKeys{
    CodeKey{"Escape", PcKey::kEscape},
    CodeKey{"Digit1", PcKey::kDigit1},
    CodeKey{"Digit2", PcKey::kDigit2},
    CodeKey{"Digit3", PcKey::kDigit3},
    CodeKey{"Digit4", PcKey::kDigit4},
    CodeKey{"Digit5", PcKey::kDigit5},
    CodeKey{"Digit6", PcKey::kDigit6},
    CodeKey{"Digit7", PcKey::kDigit7},
    CodeKey{"Digit8", PcKey::kDigit8},
    CodeKey{"Digit9", PcKey::kDigit9},
    CodeKey{"Digit0", PcKey::kDigit0},
    CodeKey{"Minus", PcKey::kMinus},
    CodeKey{"Equal", PcKey::kEquals},
    CodeKey{"Backspace", PcKey::kBackspace},
    CodeKey{"Tab", PcKey::kTab},
    CodeKey{"KeyQ", PcKey::kQ},
    CodeKey{"KeyW", PcKey::kW},
    CodeKey{"KeyE", PcKey::kE},
    CodeKey{"KeyR", PcKey::kR},
    CodeKey{"KeyT", PcKey::kT},
    CodeKey{"KeyY", PcKey::kY},
    CodeKey{"KeyU", PcKey::kU},
    CodeKey{"KeyI", PcKey::kI},
    CodeKey{"KeyO", PcKey::kO},
    CodeKey{"KeyP", PcKey::kP},
    CodeKey{"BracketLeft", PcKey::kLeftBracket},
    CodeKey{"BracketRight", PcKey::kRightBracket},
    CodeKey{"Enter", PcKey::kEnter},
    CodeKey{"KeyA", PcKey::kA},
    CodeKey{"KeyS", PcKey::kS},
    CodeKey{"KeyD", PcKey::kD},
    CodeKey{"KeyF", PcKey::kF},
    CodeKey{"KeyG", PcKey::kG},
    CodeKey{"KeyH", PcKey::kH},
    CodeKey{"KeyJ", PcKey::kJ},
    CodeKey{"KeyK", PcKey::kK},
    CodeKey{"KeyL", PcKey::kL},
    CodeKey{"Semicolon", PcKey::kSemicolon},
    CodeKey{"Quote", PcKey::kApostrophe},
    CodeKey{"Backquote", PcKey::kBackquote},
    CodeKey{"Backslash", PcKey::kBackslash},
    CodeKey{"KeyZ", PcKey::kZ},
    CodeKey{"KeyX", PcKey::kX},
    CodeKey{"KeyC", PcKey::kC},
    CodeKey{"KeyV", PcKey::kV},
    CodeKey{"KeyB", PcKey::kB},
    CodeKey{"KeyN", PcKey::kN},
    CodeKey{"KeyM", PcKey::kM},
    CodeKey{"Comma", PcKey::kComma},
    CodeKey{"Period", PcKey::kPeriod},
    CodeKey{"Slash", PcKey::kSlash},
    CodeKey{"NumpadMultiply", PcKey::kKeypadStar},
    CodeKey{"Space", PcKey::kSpace},
    CodeKey{"F1", PcKey::kF1},
    CodeKey{"F2", PcKey::kF2},
    CodeKey{"F3", PcKey::kF3},
    CodeKey{"F4", PcKey::kF4},
    CodeKey{"F5", PcKey::kF5},
    CodeKey{"F6", PcKey::kF6},
    CodeKey{"F7", PcKey::kF7},
    CodeKey{"F8", PcKey::kF8},
    CodeKey{"F9", PcKey::kF9},
    CodeKey{"F10", PcKey::kF10},
    CodeKey{"ScrollLock", PcKey::kScrollLock},
    CodeKey{"Numpad7", PcKey::kKeypad7},
    CodeKey{"Numpad8", PcKey::kKeypad8},
    CodeKey{"Numpad9", PcKey::kKeypad9},
    CodeKey{"NumpadSubtract", PcKey::kKeypadMinus},
    CodeKey{"Numpad4", PcKey::kKeypad4},
    CodeKey{"Numpad5", PcKey::kKeypad5},
    CodeKey{"Numpad6", PcKey::kKeypad6},
    CodeKey{"NumpadAdd", PcKey::kKeypadPlus},
    CodeKey{"Numpad1", PcKey::kKeypad1},
    CodeKey{"Numpad2", PcKey::kKeypad2},
    CodeKey{"Numpad3", PcKey::kKeypad3},
    CodeKey{"Numpad0", PcKey::kKeypad0},
    CodeKey{"NumpadDecimal", PcKey::kKeypadPeriod},
    CodeKey{"F11", PcKey::kF11},
    CodeKey{"F12", PcKey::kF12},
    CodeKey{"NumpadEnter", PcKey::kKeypadEnter},
    CodeKey{"NumpadDivide", PcKey::kKeypadSlash},
    CodeKey{"PrintScreen", PcKey::kPrintScreen},
    CodeKey{"Pause", PcKey::kPause},
    CodeKey{"Home", PcKey::kHome},
    CodeKey{"ArrowUp", PcKey::kUp},
    CodeKey{"PageUp", PcKey::kPageUp},
    CodeKey{"ArrowLeft", PcKey::kLeft},
    CodeKey{"ArrowRight", PcKey::kRight},
    CodeKey{"End", PcKey::kEnd},
    CodeKey{"ArrowDown", PcKey::kDown},
    CodeKey{"PageDown", PcKey::kPageDown},
    CodeKey{"Insert", PcKey::kInsert},
    CodeKey{"Delete", PcKey::kDelete},
};

// The one character of a text of one UTF-8 character; nothing for longer texts and key names.
std::optional<char32_t> SingleCharacter(std::string_view text) {
  // Empty text is no character, so such an event goes on to the lookup by code.
  if (text.empty()) return std::nullopt;
  const machine::Utf8Character first = machine::DecodeUtf8(text);
  // The decoded length must cover the whole text: "a" is 1 byte of 1 and passes, while "Enter"
  // decodes to E with length 1 of 5 and counts as a key name.
  if (first.length != text.size()) return std::nullopt;
  return first.character;
}

}  // namespace

// Searches the table from the start for an exact, case-sensitive match. A code without an entry,
// such as "F13", gives nothing.
std::optional<PcKey> PcKeyOfCode(std::string_view code) {
  for (const CodeKey& entry : kCodeKeys) {
    if (entry.code == code) return entry.key;
  }
  return std::nullopt;
}

std::optional<machine::Keystroke> PageKeystroke(std::string_view text, std::string_view code,
                                                machine::PcModifiers modifiers) {
  // Every path in this block returns, so code is not consulted for a character: where the key at
  // "KeyQ" types "a", the keystroke is that of "a".
  if (const std::optional<char32_t> character = SingleCharacter(text)) {
    // The text already shows Shift and Caps Lock: the key that types it, shifted as it needs.
    if (*character >= 0x20 && *character < 0x7F) {
      if (const auto typing = machine::KeyTypingCharacter(static_cast<char>(*character))) {
        // Text "A" may come from Caps Lock with Shift up. Shift is therefore taken from the key
        // that types the character, not from the event, and Caps Lock is cleared so that it cannot
        // reverse the case again. Ctrl, Alt and Num Lock stay as held, so Ctrl with "c" remains a
        // Ctrl combination. The modifiers are this function's own copy.
        modifiers.shift = typing->shift;
        modifiers.caps_lock = false;
        return machine::PcKeystroke(typing->key, modifiers);
      }
    }
    // A character of the code page the PC keyboard has no key for, typed by its code; one the
    // PC cannot show types nothing.
    if (modifiers.ctrl || modifiers.alt) return std::nullopt;
    // For example, é (U+00E9) has code 0x82 in code page 437, while the euro sign has none and is
    // dropped.
    const auto code_page = machine::Cp437CodeOf(*character);
    if (!code_page) return std::nullopt;
    return machine::KeystrokeOfCode(*code_page);
  }
  // A key that starts a composed character, or one the browser cannot name, types nothing yet.
  if (text == "Dead" || text == "Unidentified" || text == "Process") return std::nullopt;
  // Here the shift states pass on unchanged, as a name does not reflect them the way a character
  // does. The code also separates keys that share a name: with Num Lock off, "Home" from "Numpad7"
  // becomes the keypad key and "Home" from "Home" the separate one.
  if (const std::optional<PcKey> key = PcKeyOfCode(code)) {
    return machine::PcKeystroke(*key, modifiers);
  }
  // The presenter skips an empty result and goes on to the next waiting event.
  return std::nullopt;
}

}  // namespace host
