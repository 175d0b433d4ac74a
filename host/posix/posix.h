#pragma once
// The few POSIX calls the host's rooms share.
#include <string_view>

namespace host::posix {

// Writes what fd takes of the bytes in one write and removes that from their front, going on
// after a signal and waiting while a descriptor that does not block is full; false when nothing
// more can be written (a full disk, a reader gone). Async-signal-safe, as is WriteAll.
bool WriteSome(int fd, std::string_view& bytes) noexcept;

// Writes all the bytes to fd; false when the rest cannot be written. Async-signal-safe, so that a
// signal handler may give back with it.
bool WriteAll(int fd, std::string_view bytes) noexcept;

// Takes the signal to its default action at once: the action set to the default, the signal
// unblocked and raised. Async-signal-safe; a signal whose default is to stop returns after the
// continue, with the signal still at its default action and unblocked.
void RaiseAtDefault(int signal_number) noexcept;

// True when standard error is the controlling terminal (where the terminal display draws).
bool StandardErrorIsTheTerminal() noexcept;

// Ends the process as the signal's default action does, with its usual status (the signal is
// unblocked and raised at its default action); returns the status a shell would show, should the
// signal not end it.
int EndAsSignal(int signal_number) noexcept;

}  // namespace host::posix
