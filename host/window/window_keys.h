#pragma once
// The window's key events as PC keystrokes, in two steps: the window's key becomes the PC key of
// the same name, then the PC keyboard's table (machine/keyboard.h) gives the keystroke of that
// key with the modifiers held.
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "machine/keyboard.h"

namespace host {

// The PC key a window key stands for; nothing for keys the PC keyboard has no counterpart of.
std::optional<machine::PcKey> PcKeyOf(SDL_Keycode keycode);
// The PC shift states in the window's modifier state (either Alt key counts as Alt).
machine::PcModifiers PcModifiersOf(Uint16 modifiers);
// Both steps: the keystroke for a window key event.
std::optional<machine::Keystroke> WindowKeystroke(SDL_Keycode keycode, Uint16 modifiers);
// Alt+Enter switches between the window and full screen instead of typing.
bool IsFullScreenToggle(SDL_Keycode keycode, Uint16 modifiers);

}  // namespace host
