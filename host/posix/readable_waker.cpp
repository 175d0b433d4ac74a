/*
 * A background thread polls the watched descriptor together with a stop pipe; after a wake it
 * sleeps on changed_ until Read clears woke_ or Stop sets stopping_, so data not yet read does not
 * wake the other side again and again.
 */
#include "host/posix/readable_waker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host::posix {

ReadableWaker::ReadableWaker(int fd, std::function<void()> wake) : fd_(fd), wake_(std::move(wake)) {
  if (pipe2(stop_.data(), O_CLOEXEC) != 0) return;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so the signals are blocked before it starts
  // and the caller's mask is put back after.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ReadableWaker::Read() {
  const std::lock_guard lock(mutex_);
  woke_ = false;
  changed_.notify_one();
}

void ReadableWaker::Stop() {
  if (!thread_.joinable()) return;
  {
    // The thread may be in either of two waits: the flag ends the one on changed_, the byte the
    // one in poll.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_one();
  }
  const char stop = 0;
  if (write(stop_[1], &stop, 1) < 0) {
    // The pipe cannot be full: one byte, once.
  }
  thread_.join();
  close(stop_[0]);
  close(stop_[1]);
}

void ReadableWaker::Run() {
  for (;;) {
    std::array<pollfd, 2> waits{{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
    if (poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    std::unique_lock lock(mutex_);
    woke_ = true;
    // Runs with mutex_ held, so wake_ must not call Read or Stop itself. A Read from another
    // thread blocks until the wait below releases the lock, and so cannot be lost.
    wake_();
    changed_.wait(lock, [this] { return !woke_ || stopping_; });
    // What hung up has nothing more to wait for.
    if (stopping_ || (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
  }
}

}  // namespace host::posix
