// The terminal on standard input as a key source, for the displays that do not draw on it: the
// none display, and a window with the terminal's keys added.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "host/posix/posix.h"
#include "host/posix/readable_waker.h"
#include "host/terminal/plain_text.h"
#include "host/terminal/terminal_hold.h"
#include "host/terminal/terminal_presenter.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// While a window waits for a key, the terminal is looked at this often.
constexpr int kTerminalLookMs = 10;

// The keys of the terminal on standard input: taken in raw mode for input (output as it was),
// as soon as the program is in the terminal's foreground.
class StandardInputKeys final {
 public:
  StandardInputKeys() : reader_(STDIN_FILENO) { TakeInForeground(); }
  StandardInputKeys(const StandardInputKeys&) = delete;
  StandardInputKeys& operator=(const StandardInputKeys&) = delete;

  void Pump(machine::TypeAheadBuffer& buffer, int wait_ms) {
    if (!hold_.held()) TakeInForeground();
    hold_.TakeAgainIfContinued();
    if (hold_.held() && !hold_.given_back_for_stop()) {
      reader_.Pump(buffer, wait_ms);
    } else if (wait_ms != 0) {
      // The terminal is not the program's now (it runs in the background); nothing to read.
      WaitForTerminal(-1, wait_ms);
    }
    // Nothing is drawn on this terminal: a resize only ends the wait.
    TerminalHold::TakeResized();
  }
  // The terminal, for a wait elsewhere that its keys should end.
  int fd() const { return STDIN_FILENO; }
  void GiveBack() {
    given_back_ = true;
    hold_.GiveBack();
  }
  bool lost() const { return reader_.lost(); }

 private:
  void TakeInForeground() {
    if (!given_back_ && InTerminalForeground(STDIN_FILENO)) {
      hold_.Take(STDIN_FILENO, TerminalModes::kKeys);
    }
  }

  TerminalHold hold_;
  TerminalKeyReader reader_;
  bool given_back_ = false;  // the end has come: the terminal is not taken again
};

// The terminal's keys when there are any; else a wait for nothing but a signal.
void PumpOrWait(std::optional<StandardInputKeys>& keys, machine::TypeAheadBuffer& buffer,
                int wait_ms) {
  if (keys) {
    keys->Pump(buffer, wait_ms);
  } else if (wait_ms != 0) {
    WaitForTerminal(-1, wait_ms);
  }
}

// The wait for redirected input on fd (the terminal then gives no keys): a signal or fd ends it,
// then the keys are pumped.
void WaitForInputThenPump(Presenter& presenter, machine::TypeAheadBuffer& buffer, int fd) {
  WaitForTerminal(fd, -1);
  presenter.PumpKeys(buffer, 0);
}

class NonePresenter final : public Presenter {
 public:
  explicit NonePresenter(bool terminal_keys) {
    if (terminal_keys) keys_.emplace();
  }
  void ShowText(const machine::TextScreen&) override {}
  void ShowGraphics(const machine::GraphicsScreen&) override {}
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    PumpOrWait(keys_, buffer, wait_ms);
  }
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) override {
    WaitForInputThenPump(*this, buffer, fd);
  }
  void GiveBack() override {
    if (keys_) keys_->GiveBack();
  }
  bool ShowsNothing() const override { return true; }
  bool TerminalLost() const override { return keys_ && keys_->lost(); }

 private:
  std::optional<StandardInputKeys> keys_;  // the terminal's keys, when asked for
};

// The text screen on a terminal that takes no escape sequence, as a teletype would print it; the
// keys as the none display has them.
class PlainTextPresenter final : public Presenter {
 public:
  PlainTextPresenter(int fd, bool terminal_keys, bool utf8) : fd_(fd), text_(utf8) {
    if (terminal_keys) keys_.emplace();
  }
  ~PlainTextPresenter() override { close(fd_); }
  PlainTextPresenter(const PlainTextPresenter&) = delete;
  PlainTextPresenter& operator=(const PlainTextPresenter&) = delete;

  void ShowText(const machine::TextScreen& screen) override {
    if (!given_back_) Write(text_.Update(screen));
  }
  // Only the banner program is shown here; a picture cannot be.
  void ShowGraphics(const machine::GraphicsScreen&) override {}
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    PumpOrWait(keys_, buffer, wait_ms);
  }
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) override {
    WaitForInputThenPump(*this, buffer, fd);
  }
  void GiveBack() override {
    if (given_back_) return;
    given_back_ = true;
    if (keys_) keys_->GiveBack();
    Write(text_.Finish());
  }
  bool TerminalLost() const override { return lost_ || (keys_ && keys_->lost()); }

 private:
  void Write(std::string_view bytes) {
    if (!bytes.empty() && !posix::WriteAll(fd_, bytes) && errno == EIO) lost_ = true;
  }

  int fd_;  // the controlling terminal, opened for the presenter
  PlainText text_;
  std::optional<StandardInputKeys> keys_;
  bool given_back_ = false;
  bool lost_ = false;  // a write found the terminal hung up
};

// A display (a window) with the keys of the terminal that started the program added.
class TerminalKeysAdded final : public Presenter {
 public:
  explicit TerminalKeysAdded(std::unique_ptr<Presenter> display)
      : display_(std::move(display)), waker_(keys_.fd(), [this] { display_->Wake(); }) {}
  void ShowText(const machine::TextScreen& screen) override { display_->ShowText(screen); }
  void ShowGraphics(const machine::GraphicsScreen& screen) override {
    display_->ShowGraphics(screen);
  }
  // Waits at the display in short steps, looking at the terminal between them; a wait with no
  // time limit sleeps at the display, which the terminal's keys wake.
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    if (wait_ms < 0) {
      display_->PumpKeys(buffer, wait_ms);
      keys_.Pump(buffer, 0);
      waker_.Read();
      return;
    }
    const auto until = Clock::now() + milliseconds(wait_ms);
    for (int left_ms = wait_ms;;) {
      const size_t before = buffer.size();
      display_->PumpKeys(buffer, std::min(left_ms, kTerminalLookMs));
      keys_.Pump(buffer, 0);
      waker_.Read();
      if (buffer.size() != before || display_->Closed()) return;
      left_ms =
          static_cast<int>(std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
      if (left_ms <= 0) return;
    }
  }
  // The display sleeps for fd as for a wait with no time limit; the terminal's keys wake it too.
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) override {
    display_->PumpKeysUntilReadable(buffer, fd);
    keys_.Pump(buffer, 0);
    waker_.Read();
  }
  bool Closed() const override { return display_->Closed(); }
  bool TerminalLost() const override { return keys_.lost(); }
  void GiveBack() override {
    waker_.Stop();
    display_->GiveBack();
    keys_.GiveBack();
  }
  bool ShowsNothing() const override { return display_->ShowsNothing(); }
  bool IsWindow() const override { return display_->IsWindow(); }

 private:
  std::unique_ptr<Presenter> display_;
  StandardInputKeys keys_;
  // Wakes the display's wait with no time limit when the terminal has keys, which the main
  // thread alone reads. After the display and the keys it uses.
  posix::ReadableWaker waker_;
};

}  // namespace

std::unique_ptr<Presenter> MakeNonePresenter(bool terminal_keys) {
  return std::make_unique<NonePresenter>(terminal_keys);
}

std::unique_ptr<Presenter> MakePlainTextPresenter(bool terminal_keys, bool utf8) {
  const int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  return std::make_unique<PlainTextPresenter>(fd, terminal_keys, utf8);
}

std::unique_ptr<Presenter> WithTerminalKeys(std::unique_ptr<Presenter> display) {
  return std::make_unique<TerminalKeysAdded>(std::move(display));
}

}  // namespace host
