#include "pc.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "snapshot.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Nominal time each picture change takes at speed 1: about a second for the lettering and
// three for the block moves.
constexpr microseconds kDrawingStep{6000};
constexpr microseconds kBlockStep{11000};
// While behind the pace, a frame is shown at most this often.
constexpr milliseconds kFrameInterval{16};
// How long a key poll may wait for the live key source when nothing is waiting.
constexpr int kKeyWaitMs = 10;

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

std::unique_ptr<Presenter> OpenPresenter(const Settings& settings, const std::string& name,
                                         ProgramKind kind) {
  const bool graphic = kind == ProgramKind::kGraphic;
  std::string why;
  switch (settings.display) {
    case DisplayChoice::kNone:
      return MakeNonePresenter();
    case DisplayChoice::kWindow:
      if (auto window = MakeWindowPresenter(name, &why)) return window;
      throw SettingsError("MIRVAL_DISPLAY=window: no window can be opened (" + why + ")");
    case DisplayChoice::kTerminal:
      if (auto terminal = MakeTerminalPresenter(graphic, settings.terminal_graphics))
        return terminal;
      throw SettingsError("MIRVAL_DISPLAY=terminal: there is no terminal to show on");
    case DisplayChoice::kAuto:
      break;
  }
  if (graphic && DesktopReachable()) {
    if (auto window = MakeWindowPresenter(name, &why)) return window;
  }
  if (auto terminal = MakeTerminalPresenter(graphic, settings.terminal_graphics)) return terminal;
  return MakeNonePresenter();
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

Pc::Pc(const Settings& settings, std::string program_name, ProgramKind kind)
    : Pc(settings, OpenPresenter(settings, program_name, kind), isatty(STDIN_FILENO) == 0,
         isatty(STDOUT_FILENO) == 0) {}

Pc::Pc(const Settings& settings, std::unique_ptr<Presenter> presenter, bool input_redirected,
       bool output_redirected)
    : settings_(settings),
      presenter_(std::move(presenter)),
      input_redirected_(input_redirected),
      output_redirected_(output_redirected) {
  text_screen_.Resize(settings.text_width, settings.text_height);
  due_ = last_frame_ = Clock::now();
}

Pc::~Pc() {
  GiveBack();
}

void Pc::ShowText() {
  display_used_ = true;
  if (graphics_ == nullptr) presenter_->ShowText(text_screen_);
}

void Pc::EnterGraphics(const machine::GraphicsScreen& screen) {
  display_used_ = true;
  graphics_ = &screen;
  presenter_->ShowGraphics(screen);
  last_frame_ = due_ = Clock::now();
  pending_frame_ = false;
}

void Pc::ShowGraphics(Frame frame) {
  if (graphics_ == nullptr) return;
  if (!settings_.paced || presenter_->ShowsNothing()) {
    pending_frame_ = true;
    return;
  }
  const double step_us =
      static_cast<double>((frame == Frame::kBlockStep ? kBlockStep : kDrawingStep).count()) /
      settings_.speed;
  Pace(microseconds(static_cast<int64_t>(step_us)));
}

void Pc::Pace(microseconds step) {
  const auto now = Clock::now();
  // A pace that has fallen behind (a slow terminal) starts again from now instead of rushing.
  if (due_ + kFrameInterval < now) due_ = now;
  due_ += step;
  if (now < due_ || now - last_frame_ >= kFrameInterval) {
    presenter_->ShowGraphics(*graphics_);
    last_frame_ = now;
    pending_frame_ = false;
  } else {
    pending_frame_ = true;
  }
  // Wait out the step at the key source, so that keys typed meanwhile are kept.
  for (auto left = due_ - Clock::now(); left > microseconds(0); left = due_ - Clock::now()) {
    const auto wait_ms = std::chrono::duration_cast<milliseconds>(left).count();
    presenter_->PumpKeys(type_ahead_, static_cast<int>(wait_ms));
    if (wait_ms == 0) break;
  }
  CheckClosed();
}

void Pc::LeaveGraphics() {
  graphics_ = nullptr;
  text_screen_.Resize(settings_.text_width, settings_.text_height);
  text_screen_.cursor_row = text_screen_.cursor_column = 1;
  presenter_->ShowText(text_screen_);
}

void Pc::CheckClosed() {
  if (presenter_->Closed() && close_handler_) {
    auto handler = std::move(close_handler_);
    close_handler_ = nullptr;
    handler();
  }
}

void Pc::ShowPendingFrame() {
  if (pending_frame_ && graphics_ != nullptr) {
    presenter_->ShowGraphics(*graphics_);
    pending_frame_ = false;
  }
}

std::optional<machine::Keystroke> Pc::TakeKeystroke() {
  ShowPendingFrame();
  presenter_->PumpKeys(type_ahead_, type_ahead_.empty() ? kKeyWaitMs : 0);
  CheckClosed();
  return type_ahead_.Take();
}

void Pc::DiscardTypeAhead() {
  presenter_->PumpKeys(type_ahead_, 0);
  type_ahead_.Clear();
}

int Pc::ReadInputByte() {
  ShowPendingFrame();
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, kKeyWaitMs);
    if (ready > 0) {
      unsigned char byte = 0;
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return -1;
    }
    if (ready < 0 && errno != EINTR) return -1;
    // Keep the display alive (and its close button working) while the input is quiet.
    presenter_->PumpKeys(type_ahead_, 0);
    type_ahead_.Clear();
    CheckClosed();
  }
}

void Pc::WriteOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // output that cannot be written is lost, as on a full disk
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void Pc::WriteSnapshot() {
  if (snapshot_written_ || settings_.snapshot_form == SnapshotForm::kNone) return;
  snapshot_written_ = true;
  const std::string& path = settings_.snapshot_path;
  std::string why;
  bool written = false;
  if (graphics_ != nullptr) {
    if (settings_.snapshot_form == SnapshotForm::kText) {
      std::fprintf(stderr, "MIRVAL_SNAPSHOT=%s: a graphics screen has no text snapshot; use .png\n",
                   path.c_str());
      return;
    }
    written = WriteGraphicsPng(*graphics_, path, &why);
  } else if (settings_.snapshot_form == SnapshotForm::kPng) {
    written = WriteTextPng(text_screen_, path, &why);
  } else {
    written = WriteTextFile(text_screen_, path, &why);
  }
  if (!written) {
    std::fprintf(stderr, "MIRVAL_SNAPSHOT=%s: the snapshot could not be written: %s\n",
                 path.c_str(), why.c_str());
  }
}

void Pc::GiveBack() {
  if (presenter_) presenter_->GiveBack();
}

void Pc::Exit(int code) {
  GiveBack();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace host
