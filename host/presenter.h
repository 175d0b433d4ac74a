#pragma once
// A presenter shows the PC's screen to the person at it and brings in their keystrokes.
#include <memory>
#include <string>

#include "host/settings.h"
#include "machine/keys.h"
#include "machine/screen.h"

namespace host {

enum class ProgramKind { kGraphic, kText };

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The text mode is in force and its screen may have changed.
  virtual void ShowText(const machine::TextScreen& screen) = 0;
  // A graphics mode is in force and its picture may have changed.
  virtual void ShowGraphics(const machine::GraphicsScreen& screen) = 0;
  // Moves the keystrokes waiting at the live key source into the buffer. When none is waiting it
  // may wait up to wait_ms for one, so that a program polling in a loop does not spin.
  virtual void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) = 0;
  // As PumpKeys with no time limit, and the wait ends too once fd has something to read or has
  // hung up: redirected standard input, which the caller reads, while the display is kept alive
  // (its redraws, its close button).
  virtual void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) = 0;
  // True once the person has closed the display (the window's close button).
  virtual bool Closed() const { return false; }
  // True once the terminal it draws on or reads keys from has gone away (its reads gave end of
  // file, EIO or a hang-up).
  virtual bool TerminalLost() const { return false; }
  // Gives back everything the presenter took over (terminal modes, window). Idempotent.
  virtual void GiveBack() = 0;
  // True when the presenter shows nothing (console output then goes to standard output).
  virtual bool ShowsNothing() const { return false; }
  // True when the presenter is a desktop window, which has a keyboard of its own.
  virtual bool IsWindow() const { return false; }
  // Ends a PumpKeys that waits with no time limit, from any thread: another key source has keys.
  // Only presenters whose wait no signal cuts short (a window's) need it.
  virtual void Wake() {}
  // A line for standard error once the display is given back (what the person could not see and
  // why); empty for none.
  virtual std::string EndNote() const { return {}; }
};

// A desktop window titled with the program's name; nullptr when no window can be opened (or the
// window was not built). Writes the reason to *why when it fails.
std::unique_ptr<Presenter> MakeWindowPresenter(const std::string& title, std::string* why);

// The presenter the settings ask for. Throws SettingsError when an explicitly requested display
// cannot be opened.
std::unique_ptr<Presenter> OpenPresenter(const Settings& settings, const std::string& name,
                                         ProgramKind kind);

}  // namespace host
