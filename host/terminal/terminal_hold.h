#pragma once
// Holding a terminal: its modes as they were, the modes the holder sets, the bytes that give its
// screen back, and the signal handlers that give all of it back on every way out. One terminal
// is held at a time in a process: a signal handler reaches only one process-wide record.
#include <termios.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_keys.h"
#include "machine/keys.h"

namespace host {

// What the holder sets on the terminal it takes.
enum class TerminalModes {
  kRaw,      // keys as typed, unechoed, no signals from keys, no output processing: for drawing
  kKeys,     // keys as typed, unechoed, no signals from keys; output processed as before
  kEchoOff,  // the terminal's own modes with echo off: it gives no keys, but Ctrl+C interrupts
};

// True when the calling process is in the foreground of the terminal on fd (or the terminal is
// not its controlling one): only then may it set the terminal's modes or read from it without
// being stopped.
bool InTerminalForeground(int fd);

class TerminalHold final {
 public:
  TerminalHold() = default;
  // Forgets a hold that was not given back (nothing is written: the owner gives it back).
  ~TerminalHold();
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

  // Takes the terminal on fd, which must stay open while it is held: keeps its modes, installs
  // the handlers, then sets the holder's modes. False when fd is no terminal, another hold has
  // one, or the terminal refuses the modes (nothing is then held).
  bool Take(int fd, TerminalModes modes);
  // The bytes that give the terminal's screen back as it stands now (empty unless the holder
  // changed the screen); written on every way out, signal handlers included.
  void PublishRestoreBytes(std::string_view bytes);
  // Writes the restore bytes, sets the modes as they were, discards what was typed and not read
  // (so that it never reaches the shell) and puts the handlers back. Idempotent.
  void GiveBack();

  bool held() const { return held_; }
  int fd() const { return fd_; }
  // True while SIGTSTP has the terminal given back (the program is stopped or has just been
  // continued): the holder then neither writes to it nor reads from it.
  bool given_back_for_stop() const;
  // After SIGCONT: sets the holder's modes again (once the program is back in the terminal's
  // foreground, which may be later, and tried again while the terminal refuses them). True when it
  // did, or when the program was continued without having given the terminal back: the holder then
  // takes its screen again and redraws it all.
  bool TakeAgainIfContinued();
  // True once after each change of the terminal's size (SIGWINCH).
  static bool TakeResized();

 private:
  int fd_ = -1;        // the terminal held; -1 when none
  bool held_ = false;  // taken and not yet given back
  termios taken_{};    // the modes the holder set, set again after a stop
};

// Waits until fd (-1: none) has something to read or has hung up, a handled signal comes (a
// resize, a stop and continue, an end), or timeout_ms passes (negative: no time limit). The
// handled signals are let through only inside the wait, and one that came before it ends it at
// once, so that none is slept through. A continue that cannot be acted on yet (the program is in
// the background), or a wait with no hold's handlers to cut it short, looks again each second.
// Returns fd's poll events (0 when it was not ready).
short WaitForTerminal(int fd, int timeout_ms);

// Reads a terminal's keys as PC keystrokes: bytes decoded as they come, an unfinished escape
// sequence kept until its next byte or its time limit.
class TerminalKeyReader final {
 public:
  explicit TerminalKeyReader(int fd) : fd_(fd) {}
  // Moves the keys waiting at the terminal into the buffer, waiting up to wait_ms for one.
  void Pump(machine::TypeAheadBuffer& buffer, int wait_ms);
  // Bytes already read from the terminal (typed while its answers were awaited): their keys
  // come with the next Pump. cut_answer: the first bytes of an answer whose rest had not come by
  // the end of that wait; the rest is passed over whenever it comes.
  void FeedEarly(std::string_view bytes, std::string_view cut_answer);
  // True once the terminal hung up: no key can come any more.
  bool lost() const { return lost_; }

 private:
  bool Read(machine::TypeAheadBuffer& buffer);

  int fd_;
  TerminalKeyDecoder decoder_;
  std::vector<machine::Keystroke> early_;  // keys decoded from FeedEarly, not yet pumped
  bool lost_ = false;
};

}  // namespace host
