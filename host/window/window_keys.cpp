/*
 * Translates SDL key events into PC keystrokes through one constant table. WindowKeystroke is the
 * whole path: it sets aside the full-screen shortcut, looks the keycode up with PcKeyOf, converts
 * the modifier bits with PcModifiersOf and leaves the choice of keystroke to the PC keyboard's own
 * table. Nothing here keeps state between events, so the functions may be called in any order.
 */
#include "host/window/window_keys.h"

#include <algorithm>
#include <array>
#include <optional>

namespace host {
namespace {

using machine::PcKey;

// The window's keys and the PC keys they stand for.
struct WindowKey {
  // An SDL keycode follows the keyboard layout, not the key's position: SDLK_z is the key that
  // types z, wherever the layout puts it.
  SDL_Keycode keycode;
  PcKey key;
};
// A key missing from this list types nothing. The lookup compares keycodes one by one, so the
// order of the entries has no effect on the result.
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

// Each PC key stands for one window key at most.
constexpr bool EachPcKeyOnce() {
  // Each entry is compared only with those before it, which covers every pair once; for the first
  // entry that range is empty.
  for (auto key = kWindowKeys.begin(); key != kWindowKeys.end(); ++key) {
    if (std::any_of(kWindowKeys.begin(), key,
                    [&](const WindowKey& other) { return other.key == key->key; })) {
      return false;
    }
  }
  return true;
}
// A second entry for the same PC key stops the build here. Keycodes are not checked: of two
// entries with one keycode, PcKeyOf would find only the first.
static_assert(EachPcKeyOnce());

}  // namespace

std::optional<PcKey> PcKeyOf(SDL_Keycode keycode) {
  const auto found = std::find_if(kWindowKeys.begin(), kWindowKeys.end(),
                                  [&](const WindowKey& key) { return key.keycode == keycode; });
  if (found == kWindowKeys.end()) return std::nullopt;
  return found->key;
}

// The shift, Ctrl and Alt masks each join a left and a right bit, so the test is for a nonzero
// result, not for equality with the mask. With only the right Shift held, modifiers has 0x0002;
// and-ed with KMOD_SHIFT, 0x0003, that gives 2, and shift is true. Caps Lock and Num Lock report
// the lock's state, not whether the key is down.
machine::PcModifiers PcModifiersOf(Uint16 modifiers) {
  return {.shift = (modifiers & KMOD_SHIFT) != 0,
          .ctrl = (modifiers & KMOD_CTRL) != 0,
          .alt = (modifiers & KMOD_ALT) != 0,
          .caps_lock = (modifiers & KMOD_CAPS) != 0,
          .num_lock = (modifiers & KMOD_NUM) != 0};
}

std::optional<machine::Keystroke> WindowKeystroke(SDL_Keycode keycode, Uint16 modifiers) {
  // Tested before the lookup, because Enter is in the table too and Alt+Enter would otherwise go
  // on to the PC as a keystroke.
  if (IsFullScreenToggle(keycode, modifiers)) return std::nullopt;
  const std::optional<PcKey> key = PcKeyOf(keycode);
  if (!key) return std::nullopt;
  return machine::PcKeystroke(*key, PcModifiersOf(modifiers));
}

// Other modifiers do not matter, so Ctrl+Alt+Enter switches as well. The keypad's Enter has a
// keycode of its own, SDLK_KP_ENTER, and is not taken for the shortcut.
bool IsFullScreenToggle(SDL_Keycode keycode, Uint16 modifiers) {
  return keycode == SDLK_RETURN && (modifiers & KMOD_ALT) != 0;
}

}  // namespace host
