#pragma once
// The few POSIX calls the host's rooms share.
#include <string_view>

namespace host::posix {

// Writes all the bytes to fd, going on after a signal; false when the rest cannot be written (a
// full disk, a reader gone). Async-signal-safe, so that a signal handler may give back with it.
bool WriteAll(int fd, std::string_view bytes) noexcept;

// Ends the process as the signal's default action does, with its usual status (the signal is
// unblocked and raised at its default action); returns the status a shell would show, should the
// signal not end it.
int EndAsSignal(int signal_number) noexcept;

}  // namespace host::posix
