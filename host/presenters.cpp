// Choosing and opening the presenter: the window (a module loaded on demand), the terminal, or
// nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/presenter.h"
#include "host/run.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_presenter.h"

namespace host {
namespace {

bool DesktopReachable() {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x_display != nullptr && *x_display != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool ControllingTerminal() {
  const int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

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
  // A terminal that takes no escape sequence shows text as plain characters and no picture. A
  // form of picture asked for by name is trusted over TERM.
  const TerminalSurroundings surroundings =
      SurroundingsOf([](const char* variable) { return std::getenv(variable); });
  const bool dumb =
      surroundings.dumb && settings.terminal_graphics == TerminalGraphicsChoice::kAuto;
  const char* const dumb_why = std::getenv("TERM") == nullptr ? "TERM is not set" : "TERM=dumb";
  switch (settings.display) {
    case DisplayChoice::kNone:
      return MakeNonePresenter(terminal_keys);
    case DisplayChoice::kWindow:
      if (auto window = MakeWindowPresenter(name, &why)) return shown(std::move(window));
      throw SettingsError("MIRVAL_DISPLAY=window: no window can be opened (" + why + ")");
    case DisplayChoice::kTerminal:
      if (!dumb) {
        if (auto terminal =
                MakeTerminalPresenter(graphic, terminal_keys, settings.terminal_graphics))
          return terminal;
      } else if (!graphic) {
        if (auto plain = MakePlainTextPresenter(terminal_keys, surroundings.utf8)) return plain;
      } else if (ControllingTerminal()) {
        throw SettingsError(std::string("MIRVAL_DISPLAY=terminal: ") + dumb_why +
                            ": a terminal that takes no escape sequence shows no pictures");
      }
      throw SettingsError("MIRVAL_DISPLAY=terminal: there is no terminal to show on");
    case DisplayChoice::kAuto:
      break;
  }
  if (graphic && DesktopReachable()) {
    if (auto window = MakeWindowPresenter(name, &why)) return shown(std::move(window));
  }
  if (dumb && graphic && ControllingTerminal()) {
    ErrorLine(name, std::string(dumb_why) +
                        ": the terminal takes no escape sequence; nothing is shown (as "
                        "MIRVAL_DISPLAY=none)");
    return MakeNonePresenter(terminal_keys);
  }
  if (dumb) {
    if (auto plain = MakePlainTextPresenter(terminal_keys, surroundings.utf8)) return plain;
    return MakeNonePresenter(terminal_keys);
  }
  if (auto terminal = MakeTerminalPresenter(graphic, terminal_keys, settings.terminal_graphics))
    return terminal;
  return MakeNonePresenter(terminal_keys);
}

}  // namespace host
