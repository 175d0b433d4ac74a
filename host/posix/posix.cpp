#include "host/posix/posix.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace host::posix {
namespace {

// How long a write waits at a time for a full descriptor that does not block to take bytes.
constexpr int kFullWaitMs = 100;

}  // namespace

bool WriteSome(int fd, std::string_view& bytes) noexcept {
  for (;;) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      return true;
    }
    if (written == 0 && !bytes.empty()) return false;
    if (written == 0) return true;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd output{fd, POLLOUT, 0};
      poll(&output, 1, kFullWaitMs);
    } else if (errno != EINTR) {
      return false;
    }
  }
}

bool StandardErrorIsTheTerminal() noexcept {
  // Only the controlling terminal tells its session to the processes of that session.
  return tcgetsid(STDERR_FILENO) != -1;
}

bool WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    if (!WriteSome(fd, bytes)) return false;
  }
  return true;
}

void RaiseAtDefault(int signal_number) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
}

int EndAsSignal(int signal_number) noexcept {
  RaiseAtDefault(signal_number);
  return 128 + signal_number;
}

}  // namespace host::posix
