// Choosing and opening the presenter: the window (a module loaded on demand), the terminal, or
// nothing; and the keys of the terminal on standard input for the displays that do not draw on
// it.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "presenter.h"
#include "terminal_hold.h"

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

bool DesktopReachable() {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x_display != nullptr && *x_display != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

std::unique_ptr<Presenter> MakeNonePresenter(bool terminal_keys) {
  return std::make_unique<NonePresenter>(terminal_keys);
}

std::unique_ptr<Presenter> WithTerminalKeys(std::unique_ptr<Presenter> display) {
  return std::make_unique<TerminalKeysAdded>(std::move(display));
}

#ifdef MIRVAL_HAVE_WINDOW
// The window lives in a module beside the program (or, once installed, in the module directory
// found by MIRVAL_WINDOW_MODULE_DIR from the program's own), loaded only now: its libraries would
// slow every other start.
std::unique_ptr<Presenter> MakeWindowPresenter(const std::string& title, std::string* why) {
  using Factory = Presenter* (*)(const char*, std::string*);
  std::error_code error;
  const auto program_directory =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  void* module = nullptr;
  std::string reason = "the window module was not found beside the program";
  for (const auto& directory : {program_directory, program_directory / MIRVAL_WINDOW_MODULE_DIR}) {
    const auto path = directory / "libmirval_window.so";
    if (!std::filesystem::exists(path, error)) continue;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) break;
    reason = dlerror();
  }
  const auto make = module == nullptr
                        ? nullptr
                        : reinterpret_cast<Factory>(dlsym(module, "MirvalMakeWindowPresenter"));
  if (make == nullptr) {
    *why = reason;
    return nullptr;
  }
  return std::unique_ptr<Presenter>(make(title.c_str(), why));
}
#else
std::unique_ptr<Presenter> MakeWindowPresenter(const std::string&, std::string* why) {
  *why = "this build has no window support";
  return nullptr;
}
#endif

std::unique_ptr<Presenter> OpenPresenter(const Settings& settings, const std::string& name,
                                         ProgramKind kind) {
  const bool graphic = kind == ProgramKind::kGraphic;
  // A terminal on standard input is the live keyboard, whatever shows the picture.
  const bool terminal_keys = isatty(STDIN_FILENO) != 0;
  const auto shown = [terminal_keys](std::unique_ptr<Presenter> window) {
    return terminal_keys ? WithTerminalKeys(std::move(window)) : std::move(window);
  };
  std::string why;
  switch (settings.display) {
    case DisplayChoice::kNone:
      return MakeNonePresenter(terminal_keys);
    case DisplayChoice::kWindow:
      if (auto window = MakeWindowPresenter(name, &why)) return shown(std::move(window));
      throw SettingsError("MIRVAL_DISPLAY=window: no window can be opened (" + why + ")");
    case DisplayChoice::kTerminal:
      if (auto terminal = MakeTerminalPresenter(graphic, terminal_keys, settings.terminal_graphics))
        return terminal;
      throw SettingsError("MIRVAL_DISPLAY=terminal: there is no terminal to show on");
    case DisplayChoice::kAuto:
      break;
  }
  if (graphic && DesktopReachable()) {
    if (auto window = MakeWindowPresenter(name, &why)) return shown(std::move(window));
  }
  if (auto terminal = MakeTerminalPresenter(graphic, terminal_keys, settings.terminal_graphics))
    return terminal;
  return MakeNonePresenter(terminal_keys);
}

}  // namespace host
