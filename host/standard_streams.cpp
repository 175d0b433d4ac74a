/*
 * Finds out whether standard input and output are redirected, and reads input byte by byte with
 * poll and read. ReadByte sleeps in poll, then leaves the reading to ReadByteIfThere.
 */
#include "host/standard_streams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix.h"

namespace host {
namespace {

// Compares device numbers, so the path by which the null device was opened does not matter.
bool StandardInputIsNullDevice() {
  struct stat input {};
  struct stat null_device {};
  return fstat(STDIN_FILENO, &input) == 0 && stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(input.st_mode) && input.st_rdev == null_device.st_rdev;
}

}  // namespace

StandardStreams StandardStreams::OfThisProcess(bool display_has_keyboard) {
  const bool input_redirected =
      isatty(STDIN_FILENO) == 0 && !(display_has_keyboard && StandardInputIsNullDevice());
  return StandardStreams(input_redirected, isatty(STDOUT_FILENO) == 0);
}

int StandardStreams::ReadByte() {
  for (;;) {
    pollfd input{kInputFd, POLLIN, 0};
    if (poll(&input, 1, -1) < 0 && errno != EINTR) return -1;
    // After a signal or a wake without a byte this is empty and the wait starts again; -1 is a
    // value and ends it.
    if (const std::optional<int> byte = ReadByteIfThere()) return *byte;
  }
}

std::optional<int> StandardStreams::ReadByteIfThere() {
  for (;;) {
    pollfd input{kInputFd, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return std::nullopt;
    unsigned char byte = 0;
    const ssize_t got = read(kInputFd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return std::nullopt;
    // A read of 0 bytes, the end of input, shares -1 with real failures.
    return -1;
  }
}

void StandardStreams::Write(std::string_view bytes) {
  posix::WriteAll(STDOUT_FILENO, bytes);
}

}  // namespace host
