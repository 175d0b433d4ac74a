// The terminal on standard input as a key source, for the displays that do not draw on it: the
// none display, and a window with the terminal's keys added.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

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
    } else if (wait_ms > 0) {
      // The terminal is not the program's now (it runs in the background); nothing to read.
      poll(nullptr, 0, wait_ms);
    }
  }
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

class NonePresenter final : public Presenter {
 public:
  explicit NonePresenter(bool terminal_keys) {
    if (terminal_keys) keys_.emplace();
  }
  void ShowText(const machine::TextScreen&) override {}
  void ShowGraphics(const machine::GraphicsScreen&) override {}
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    if (keys_) {
      keys_->Pump(buffer, wait_ms);
    } else if (wait_ms > 0) {
      poll(nullptr, 0, wait_ms);
    }
  }
  void GiveBack() override {
    if (keys_) keys_->GiveBack();
  }
  bool ShowsNothing() const override { return true; }
  bool TerminalLost() const override { return keys_ && keys_->lost(); }

 private:
  std::optional<StandardInputKeys> keys_;  // the terminal's keys, when asked for
};

// A display (a window) with the keys of the terminal that started the program added.
class TerminalKeysAdded final : public Presenter {
 public:
  explicit TerminalKeysAdded(std::unique_ptr<Presenter> display) : display_(std::move(display)) {}
  void ShowText(const machine::TextScreen& screen) override { display_->ShowText(screen); }
  void ShowGraphics(const machine::GraphicsScreen& screen) override {
    display_->ShowGraphics(screen);
  }
  // Waits at the display in short steps, looking at the terminal between them.
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    const auto until = Clock::now() + milliseconds(std::max(wait_ms, 0));
    for (int left_ms = std::max(wait_ms, 0);;) {
      const size_t before = buffer.size();
      display_->PumpKeys(buffer, std::min(left_ms, kTerminalLookMs));
      keys_.Pump(buffer, 0);
      if (buffer.size() != before || display_->Closed()) return;
      left_ms =
          static_cast<int>(std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
      if (left_ms <= 0) return;
    }
  }
  bool Closed() const override { return display_->Closed(); }
  bool TerminalLost() const override { return keys_.lost(); }
  void GiveBack() override {
    display_->GiveBack();
    keys_.GiveBack();
  }
  bool ShowsNothing() const override { return display_->ShowsNothing(); }
  bool IsWindow() const override { return display_->IsWindow(); }

 private:
  std::unique_ptr<Presenter> display_;
  StandardInputKeys keys_;
};

}  // namespace

std::unique_ptr<Presenter> MakeNonePresenter(bool terminal_keys) {
  return std::make_unique<NonePresenter>(terminal_keys);
}

std::unique_ptr<Presenter> WithTerminalKeys(std::unique_ptr<Presenter> display) {
  return std::make_unique<TerminalKeysAdded>(std::move(display));
}

}  // namespace host
