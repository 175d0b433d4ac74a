#pragma once
// The page's key events as PC keystrokes: the browser names the key pressed by its text (what it
// types with the shift states held) and by its code (the key's place on the keyboard). A key that
// types one character is the PC key that types it; the others are the PC key at the same place.
// The PC keyboard's table (machine/keyboard.h) then gives the keystroke.
#include <optional>
#include <string_view>

#include "machine/keyboard.h"

namespace host {

// The PC key at the place a browser key code names; nothing for places the PC keyboard has no
// key at (and for the shift and lock keys, which give no keystroke).
std::optional<machine::PcKey> PcKeyOfCode(std::string_view code);

// The keystroke of a key event: text is the event's key (its text, or a name such as "ArrowUp"),
// code its code; modifiers: the shift states held.
std::optional<machine::Keystroke> PageKeystroke(std::string_view text, std::string_view code,
                                                machine::PcModifiers modifiers);

}  // namespace host
