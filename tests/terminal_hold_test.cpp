// The terminal hold on a pseudo-terminal: what it gives back on the one way out no whole-program
// test can reach, std::terminate, before the usual report of it is written.
#include "host/terminal/terminal_hold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

namespace host {
namespace {

// A pseudo-terminal pair, closed at the end.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // What was written to the terminal, as far as it has arrived.
  std::string Written() const {
    std::string bytes;
    char chunk[256];
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool SameModes(const termios& first, const termios& second) {
  return first.c_iflag == second.c_iflag && first.c_oflag == second.c_oflag &&
         first.c_cflag == second.c_cflag && first.c_lflag == second.c_lflag &&
         std::equal(std::begin(first.c_cc), std::end(first.c_cc), std::begin(second.c_cc));
}

// The terminal the death test's child writes its terminate report to.
int report_fd = -1;

TEST(TerminalHoldTest, TerminateGivesTheTerminalBackBeforeItsReport) {
  PseudoTerminal terminal;
  ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
  report_fd = terminal.slave();
  EXPECT_EXIT(
      {
        // The report of the end (the standard library's message) must reach a terminal that is
        // already given back, or it would be lost with the alternate screen.
        std::set_terminate([] {
          const ssize_t written = write(report_fd, "<report>", 8);
          (void)written;
          std::abort();
        });
        TerminalHold hold;
        hold.Take(terminal.slave(), TerminalModes::kRaw);
        hold.PublishRestoreBytes("<given back>");
        std::terminate();
      },
      testing::KilledBySignal(SIGABRT), "");
  termios after{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
  EXPECT_TRUE(SameModes(before, after)) << "the terminal's modes are not as before";
  const std::string written = terminal.Written();
  EXPECT_EQ(written, "<given back><report>");
}

}  // namespace
}  // namespace host
