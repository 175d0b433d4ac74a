#include "host/terminal/terminal_hold.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "host/posix/posix.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// Every signal a hold handles: each whose default action ends the process (the terminal is
// given back, then the program ends with the signal's usual status, a fault's core dump
// included), then the stop, the continue and the resize. The real-time signals are numbered only
// at run time.
constexpr std::array kFixedSignals{
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGVTALRM,
    SIGPROF,   SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,  SIGTRAP, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGTSTP,   SIGCONT, SIGWINCH};
constexpr size_t kMostHandled = kFixedSignals.size() + 64;

struct SignalList {
  std::array<int, kMostHandled> numbers{};
  size_t count = 0;
  const int* begin() const { return numbers.data(); }
  const int* end() const { return numbers.data() + count; }
};

SignalList MakeHandledSignals() {
  SignalList list;
  for (const int number : kFixedSignals) list.numbers[list.count++] = number;
  for (int number = SIGRTMIN; number <= SIGRTMAX && list.count < kMostHandled; ++number) {
    list.numbers[list.count++] = number;
  }
  return list;
}
const SignalList kHandledSignals = MakeHandledSignals();

// The faults: their handler runs on a stack of its own, so that a stack overflow is given back
// too.
bool IsFault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
         signal_number == SIGILL;
}
constexpr size_t kFaultStackBytes = 64 * 1024;

// Room for the bytes that give the screen back.
constexpr size_t kMostRestoreBytes = 256;

// A signal handler can reach only process-wide state, so what it needs to give the terminal
// back is kept here while a hold has it. The main flow changes it only with the handled signals
// blocked.
struct HoldSignalRecord {
  volatile sig_atomic_t in_use = 0;      // a hold has the terminal (held, or given back for a stop)
  volatile sig_atomic_t held = 0;        // the terminal is in the holder's modes; the rest is valid
  volatile sig_atomic_t stopped = 0;     // SIGTSTP gave it back; it is taken again after SIGCONT
  volatile sig_atomic_t continued = 0;   // SIGCONT came since the holder last looked
  volatile sig_atomic_t resized = 0;     // SIGWINCH came since the holder last looked
  int fd = -1;                           // the terminal
  termios saved{};                       // its modes before the hold took it
  char restore[kMostRestoreBytes] = {};  // bytes that undo the holder's screen settings
  size_t restore_length = 0;
  // What the handled signals, the signal stack and std::terminate did before the hold took them.
  std::array<struct sigaction, kMostHandled> previous{};
  std::array<bool, kMostHandled> replaced{};
  stack_t previous_stack{};
  bool stack_replaced = false;
  std::terminate_handler previous_terminate = nullptr;
  alignas(16) char fault_stack[kFaultStackBytes] = {};
};
HoldSignalRecord signal_record;

// Gives the terminal back from anywhere, signal handlers included: only async-signal-safe calls.
void ReturnTerminal() {
  if (!signal_record.held) return;
  signal_record.held = 0;
  // Nothing more can be done for a terminal that is gone.
  posix::WriteAll(signal_record.fd,
                  std::string_view(signal_record.restore, signal_record.restore_length));
  // TCSAFLUSH also discards what was typed and not read, so that it never reaches the shell.
  tcsetattr(signal_record.fd, TCSAFLUSH, &signal_record.saved);
}

void SetAction(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (IsFault(signal_number) && handler != SIG_DFL) action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // The others wait while one is handled; no SA_RESTART, so that a wait for a key is cut short
  // and the holder looks at once.
  for (int handled : kHandledSignals) sigaddset(&action.sa_mask, handled);
  sigaction(signal_number, &action, nullptr);
}

void GiveBackOnSignal(int signal_number) {
  ReturnTerminal();
  // End with the signal's usual status: it is delivered again, to the default action, once this
  // handler returns.
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);
}

void StopOnSignal(int signal_number) {
  const int saved_errno = errno;
  if (signal_record.held) {
    ReturnTerminal();
    signal_record.stopped = 1;
  }
  // Stop as the default action does; a program whose process group has no shell to continue it
  // is not stopped, and goes on at once.
  posix::RaiseAtDefault(signal_number);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  SetAction(signal_number, StopOnSignal);
  signal_record.continued = 1;
  errno = saved_errno;
}

void NoteContinued(int) {
  signal_record.continued = 1;
}

void NoteResize(int) {
  signal_record.resized = 1;
}

[[noreturn]] void GiveBackOnTerminate() {
  ReturnTerminal();
  if (signal_record.previous_terminate != nullptr) signal_record.previous_terminate();
  std::abort();
}

void (*HandlerFor(int signal_number))(int) {
  switch (signal_number) {
    case SIGTSTP:
      return StopOnSignal;
    case SIGCONT:
      return NoteContinued;
    case SIGWINCH:
      return NoteResize;
    default:
      return GiveBackOnSignal;
  }
}

// Blocks the handled signals for as long as it lives.
class HandledSignalsBlocked final {
 public:
  HandledSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal_number : kHandledSignals) sigaddset(&block, signal_number);
    sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~HandledSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
  HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = signal_record.fault_stack;
  stack.ss_size = sizeof signal_record.fault_stack;
  signal_record.stack_replaced = sigaltstack(&stack, &signal_record.previous_stack) == 0;
  for (size_t index = 0; index < kHandledSignals.count; ++index) {
    const int signal_number = kHandledSignals.numbers[index];
    struct sigaction& previous = signal_record.previous[index];
    sigaction(signal_number, nullptr, &previous);
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    const bool ignored = previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0;
    signal_record.replaced[index] = !ignored;
    if (!ignored) SetAction(signal_number, HandlerFor(signal_number));
  }
  signal_record.previous_terminate = std::set_terminate(GiveBackOnTerminate);
}

void RestoreHandlers() {
  for (size_t index = 0; index < kHandledSignals.count; ++index) {
    if (signal_record.replaced[index]) {
      sigaction(kHandledSignals.numbers[index], &signal_record.previous[index], nullptr);
    }
    signal_record.replaced[index] = false;
  }
  if (signal_record.stack_replaced) sigaltstack(&signal_record.previous_stack, nullptr);
  signal_record.stack_replaced = false;
  std::set_terminate(signal_record.previous_terminate);
  signal_record.previous_terminate = nullptr;
}

termios ModesFor(TerminalModes modes, const termios& cooked) {
  termios taken = cooked;
  if (modes == TerminalModes::kEchoOff) {
    taken.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    return taken;
  }
  // Every byte as typed: no echo, no line editing, no signals from keys (Ctrl+C is a
  // keystroke), no flow control. A read returns what is there at once; waits use poll().
  taken.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  taken.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  taken.c_cc[VMIN] = 0;
  taken.c_cc[VTIME] = 0;
  if (modes == TerminalModes::kRaw) {
    // The holder positions the cursor itself and sends 8-bit bytes.
    taken.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    taken.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    taken.c_cflag |= CS8;
  }
  return taken;
}

// Sets the holder's modes, going on after a signal; false when the terminal refuses them.
bool SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool InTerminalForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  // A terminal that is not the controlling one has no job control: it is the program's to use.
  if (group == -1) return errno == ENOTTY;
  return group == getpgrp();
}

TerminalHold::~TerminalHold() {
  if (!held_) return;
  HandledSignalsBlocked blocked;
  signal_record.held = 0;
  signal_record.stopped = 0;
  signal_record.in_use = 0;
  RestoreHandlers();
}

bool TerminalHold::Take(int fd, TerminalModes modes) {
  if (held_ || signal_record.in_use || isatty(fd) == 0) return false;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return false;
  taken_ = ModesFor(modes, saved);
  fd_ = fd;
  held_ = true;
  // The record and the handlers come first, so that a signal at any later point finds what to
  // give back.
  HandledSignalsBlocked blocked;
  signal_record.fd = fd;
  signal_record.saved = saved;
  signal_record.restore_length = 0;
  signal_record.stopped = 0;
  signal_record.continued = 0;
  signal_record.resized = 0;
  signal_record.in_use = 1;
  signal_record.held = 1;
  InstallHandlers();
  if (!SetModes(fd, taken_)) {
    // Nothing was changed that needs giving back.
    held_ = false;
    signal_record.held = 0;
    signal_record.in_use = 0;
    RestoreHandlers();
    return false;
  }
  return true;
}

void TerminalHold::PublishRestoreBytes(std::string_view bytes) {
  if (!held_) return;
  HandledSignalsBlocked blocked;
  signal_record.restore_length = std::min(bytes.size(), sizeof signal_record.restore);
  std::memcpy(signal_record.restore, bytes.data(), signal_record.restore_length);
}

void TerminalHold::GiveBack() {
  if (!held_) return;
  held_ = false;
  HandledSignalsBlocked blocked;
  ReturnTerminal();
  signal_record.stopped = 0;
  signal_record.in_use = 0;
  RestoreHandlers();
}

bool TerminalHold::given_back_for_stop() const {
  return held_ && signal_record.stopped != 0;
}

bool TerminalHold::TakeAgainIfContinued() {
  if (!held_ || !signal_record.continued) return false;
  HandledSignalsBlocked blocked;
  if (signal_record.stopped) {
    // Continued in the background: the terminal is another's until the program is brought back.
    if (!InTerminalForeground(fd_)) return false;
    // Refused: still given back, and tried again at the next look.
    if (!SetModes(fd_, taken_)) return false;
    signal_record.stopped = 0;
    signal_record.held = 1;
  }
  signal_record.continued = 0;
  return true;
}

short WaitForTerminal(int fd, int timeout_ms) {
  constexpr int kLookAgainMs = 1000;
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signal_number : kHandledSignals) sigaddset(&handled, signal_number);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  int limit_ms = timeout_ms;
  const auto at_most = [&limit_ms](int most_ms) {
    limit_ms = limit_ms < 0 ? most_ms : std::min(limit_ms, most_ms);
  };
  if (!signal_record.in_use) {
    at_most(kLookAgainMs);
  } else if (signal_record.resized) {
    at_most(0);
  } else if (signal_record.continued) {
    at_most(InTerminalForeground(signal_record.fd) ? 0 : kLookAgainMs);
  }
  pollfd input{fd, POLLIN, 0};
  timespec limit{limit_ms / 1000, static_cast<long>(limit_ms % 1000) * 1000000};
  const int ready = ppoll(fd >= 0 ? &input : nullptr, fd >= 0 ? 1 : 0,
                          limit_ms < 0 ? nullptr : &limit, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return ready > 0 ? input.revents : 0;
}

bool TerminalHold::TakeResized() {
  if (!signal_record.resized) return false;
  signal_record.resized = 0;
  return true;
}

void TerminalKeyReader::FeedEarly(std::string_view bytes, std::string_view cut_answer) {
  for (const machine::Keystroke& keystroke : decoder_.Feed(bytes, Clock::now())) {
    early_.push_back(keystroke);
  }
  if (!cut_answer.empty()) decoder_.ExpectAnswerRest(cut_answer);
}

void TerminalKeyReader::Pump(machine::TypeAheadBuffer& buffer, int wait_ms) {
  // Keys that came early are keys now: no wait for more.
  if (!early_.empty()) wait_ms = 0;
  for (const machine::Keystroke& keystroke : early_) buffer.Put(keystroke);
  early_.clear();
  // No key can come from a terminal that is gone: the program ends at once.
  if (lost_) return;
  int timeout_ms = wait_ms;
  // An unfinished sequence is decided when its wait is over; the wait must not sleep past it.
  if (const auto deadline = decoder_.Deadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    const int left_ms = std::max(static_cast<int>(left.count()), 0);
    timeout_ms = timeout_ms < 0 ? left_ms : std::min(left_ms, timeout_ms);
  }
  if (const short events = WaitForTerminal(fd_, timeout_ms)) {
    const bool hung_up = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    const bool read_any = (events & POLLIN) != 0 && Read(buffer);
    // A terminal that hung up has nothing more to read.
    if (hung_up && !read_any) lost_ = true;
  }
  // A keystroke arriving at a full buffer is lost, as on the PC.
  for (const machine::Keystroke& keystroke : decoder_.Expire(Clock::now())) buffer.Put(keystroke);
}

// Reads every byte waiting at the terminal and decodes it; false when there was none.
bool TerminalKeyReader::Read(machine::TypeAheadBuffer& buffer) {
  std::string bytes;
  std::array<char, 512> chunk;
  for (bool first = true;; first = false) {
    const ssize_t got = read(fd_, chunk.data(), chunk.size());
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<size_t>(got));
      if (static_cast<size_t>(got) == chunk.size()) continue;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if ((got < 0 && errno == EIO) || (got == 0 && first)) {
      // The terminal is gone: EIO, or the end of file where poll said there was something to
      // read (in raw mode a read of nothing is otherwise only "nothing yet").
      lost_ = true;
    }
    break;
  }
  for (const machine::Keystroke& keystroke : decoder_.Feed(bytes, Clock::now())) {
    buffer.Put(keystroke);
  }
  return !bytes.empty();
}

}  // namespace host
