#include "host/standard_streams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix.h"

namespace host {
namespace {

// How long a wait for redirected input sleeps between looks at the display.
constexpr int kInputWaitMs = 10;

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

int StandardStreams::ReadByte(const std::function<bool()>& keep_alive) {
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, keep_alive ? kInputWaitMs : -1);
    if (ready > 0) {
      unsigned char byte = 0;
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return -1;
    }
    if (ready < 0 && errno != EINTR) return -1;
    if (keep_alive && !keep_alive()) return -1;
  }
}

void StandardStreams::Write(std::string_view bytes) {
  posix::WriteAll(STDOUT_FILENO, bytes);
}

}  // namespace host
