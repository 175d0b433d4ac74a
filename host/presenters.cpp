// Choosing and opening the presenter: the window (a module loaded on demand), the terminal, or
// nothing.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "presenter.h"

namespace host {
namespace {

using std::chrono::milliseconds;

class NonePresenter final : public Presenter {
 public:
  void ShowText(const machine::TextScreen&) override {}
  void ShowGraphics(const machine::GraphicsScreen&) override {}
  // Nothing is shown, but a person at a terminal can still end the wait: what they type on
  // standard input (a line at a time, as the terminal is left as it is) arrives as keystrokes.
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    if (isatty(STDIN_FILENO) == 0) {
      if (wait_ms > 0) std::this_thread::sleep_for(milliseconds(wait_ms));
      return;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, wait_ms) <= 0) return;
    unsigned char bytes[16];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
      buffer.Put(machine::Keystroke{bytes[i] == '\n' ? uint8_t{13} : bytes[i], 0});
    }
  }
  void GiveBack() override {}
  bool ShowsNothing() const override { return true; }
};

bool DesktopReachable() {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x_display != nullptr && *x_display != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

std::unique_ptr<Presenter> MakeNonePresenter() {
  return std::make_unique<NonePresenter>();
}

#ifdef MIRVAL_HAVE_WINDOW
// The window lives in a module beside the program (or in ../lib/mirval once installed), loaded
// only now: its libraries would slow every other start.
std::unique_ptr<Presenter> MakeWindowPresenter(const std::string& title, std::string* why) {
  using Factory = Presenter* (*)(const char*, std::string*);
  std::error_code error;
  const auto program_directory =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  void* module = nullptr;
  std::string reason = "the window module was not found beside the program";
  for (const auto& directory : {program_directory, program_directory / "../lib/mirval"}) {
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
  // Redirected standard input leaves the terminal its own input modes.
  const bool terminal_keys = isatty(STDIN_FILENO) != 0;
  std::string why;
  switch (settings.display) {
    case DisplayChoice::kNone:
      return MakeNonePresenter();
    case DisplayChoice::kWindow:
      if (auto window = MakeWindowPresenter(name, &why)) return window;
      throw SettingsError("MIRVAL_DISPLAY=window: no window can be opened (" + why + ")");
    case DisplayChoice::kTerminal:
      if (auto terminal = MakeTerminalPresenter(graphic, terminal_keys)) return terminal;
      throw SettingsError("MIRVAL_DISPLAY=terminal: there is no terminal to show on");
    case DisplayChoice::kAuto:
      break;
  }
  if (graphic && DesktopReachable()) {
    if (auto window = MakeWindowPresenter(name, &why)) return window;
  }
  if (auto terminal = MakeTerminalPresenter(graphic, terminal_keys)) return terminal;
  return MakeNonePresenter();
}

}  // namespace host
