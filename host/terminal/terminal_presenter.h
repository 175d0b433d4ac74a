#pragma once
// The presenters of the terminal: the terminal itself, and the terminal on standard input as the
// key source of a display that does not draw on it.
#include <memory>

#include "host/presenter.h"
#include "host/settings.h"

namespace host {

// Shows nothing; the screens are kept in memory only. terminal_keys: the terminal on standard
// input gives the keys, one at a time and unechoed (raw mode, given back at the end); else no
// key comes.
std::unique_ptr<Presenter> MakeNonePresenter(bool terminal_keys = false);
// The controlling terminal (/dev/tty); nullptr when there is none. graphic_program: graphic
// programs use the alternate screen, the banner program does not. keys_from_terminal: the
// terminal gives the keys (raw mode); else standard input is redirected, and the terminal keeps
// its own input modes with echo off. graphics: how the raster is shown there.
std::unique_ptr<Presenter> MakeTerminalPresenter(
    bool graphic_program, bool keys_from_terminal,
    TerminalGraphicsChoice graphics = TerminalGraphicsChoice::kAuto);
// The text screen on the controlling terminal as plain text, for a terminal that takes no escape
// sequence; nullptr when there is none. terminal_keys as for the none display; utf8: the
// terminal takes UTF-8, else only ASCII is sent.
std::unique_ptr<Presenter> MakePlainTextPresenter(bool terminal_keys, bool utf8);
// The display with the keys of the terminal on standard input added to its own (raw mode, given
// back at the end, nothing typed left for the shell).
std::unique_ptr<Presenter> WithTerminalKeys(std::unique_ptr<Presenter> display);

}  // namespace host
