#include "session.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "snapshot.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// While behind the pace, a frame is shown at most this often.
constexpr milliseconds kFrameInterval{16};
// How long a wait for redirected input sleeps between looks at the display.
constexpr int kInputWaitMs = 10;
// A long computation brings in the keys at most this often (the machine reaches the session once
// in 256 of its ticks, a fraction of a millisecond): a double Ctrl+C ends it well within half a
// second.
constexpr milliseconds kTickPumpInterval{50};
// The keystroke of Ctrl+C.
constexpr uint8_t kCtrlC = 3;

bool StandardInputIsNullDevice() {
  struct stat input {};
  struct stat null_device {};
  return fstat(STDIN_FILENO, &input) == 0 && stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(input.st_mode) && input.st_rdev == null_device.st_rdev;
}

}  // namespace

Session::Session(const Settings& settings, const std::string& program_name, ProgramKind kind)
    : Session(settings, OpenPresenter(settings, program_name, kind), false,
              isatty(STDOUT_FILENO) == 0) {
  input_redirected_ =
      isatty(STDIN_FILENO) == 0 && !(presenter_->IsWindow() && StandardInputIsNullDevice());
}

Session::Session(const Settings& settings, std::unique_ptr<Presenter> presenter,
                 bool input_redirected, bool output_redirected)
    : settings_(settings),
      presenter_(std::move(presenter)),
      input_redirected_(input_redirected),
      output_redirected_(output_redirected) {
  due_ = last_frame_ = last_tick_pump_ = Clock::now();
}

Session::~Session() {
  GiveBack();
}

void Session::ShowText(const machine::TextScreen& screen) {
  graphics_ = nullptr;
  presenter_->ShowText(screen);
}

void Session::EnterGraphics(const machine::GraphicsScreen& screen) {
  graphics_ = &screen;
  presenter_->ShowGraphics(screen);
  last_frame_ = due_ = Clock::now();
  pending_frame_ = false;
}

void Session::ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                           machine::TypeAheadBuffer& buffer) {
  graphics_ = &screen;
  if (!settings_.paced || presenter_->ShowsNothing()) {
    pending_frame_ = true;
    return;
  }
  if (hurried_) {
    // No more pacing: a frame now and then shows the drawing go on, the last one comes with the
    // next look at the keys.
    pending_frame_ = true;
    if (Clock::now() - last_frame_ >= kFrameInterval) ShowPendingFrame();
    return;
  }
  const double paced_us = static_cast<double>(step_us) / settings_.speed;
  Pace(microseconds(static_cast<int64_t>(paced_us)), buffer);
}

void Session::Pace(microseconds step, machine::TypeAheadBuffer& buffer) {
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
    Receive(buffer, static_cast<int>(wait_ms));
    if (wait_ms == 0 || presenter_->Closed() || hurried_) break;
  }
  // A key hurries the rest: what is drawn so far appears at once.
  if (hurried_) ShowPendingFrame();
}

void Session::ShowPendingFrame() {
  if (pending_frame_ && graphics_ != nullptr) {
    presenter_->ShowGraphics(*graphics_);
    last_frame_ = Clock::now();
    pending_frame_ = false;
  }
}

void Session::Receive(machine::TypeAheadBuffer& buffer, int wait_ms) {
  arrived_.Clear();
  presenter_->PumpKeys(arrived_, wait_ms);
  while (const std::optional<machine::Keystroke> keystroke = arrived_.Take()) {
    if (keystroke->character == kCtrlC && buffer.Holds(kCtrlC)) throw Interrupted();
    // A keystroke arriving at a full buffer is lost, as on the PC.
    buffer.Put(*keystroke);
  }
  if (!buffer.empty()) hurried_ = true;
}

void Session::PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) {
  ShowPendingFrame();
  Receive(buffer, wait_ms);
}

void Session::Tick(machine::TypeAheadBuffer& buffer) {
  const auto now = Clock::now();
  if (now - last_tick_pump_ < kTickPumpInterval) return;
  last_tick_pump_ = now;
  Receive(buffer, 0);
  // Keys typed at the display are no input when standard input is redirected.
  if (input_redirected_) buffer.Clear();
}

int Session::ReadInputByte(machine::TypeAheadBuffer& buffer) {
  ShowPendingFrame();
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, kInputWaitMs);
    if (ready > 0) {
      unsigned char byte = 0;
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return -1;
    }
    if (ready < 0 && errno != EINTR) return -1;
    // Keep the display alive (and its close button working) while the input is quiet; keys
    // typed at the display are not input.
    Receive(buffer, 0);
    buffer.Clear();
    if (presenter_->Closed()) return -1;
  }
}

void Session::WriteOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // output that cannot be written is lost, as on a full disk
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void Session::EndSequenceBegins(const machine::Pc& pc) {
  if (settings_.snapshot_form == SnapshotForm::kNone) return;
  const std::string& path = settings_.snapshot_path;
  std::string why;
  bool written = false;
  if (const machine::GraphicsScreen* graphics = pc.graphics_screen()) {
    if (settings_.snapshot_form == SnapshotForm::kText) {
      std::fprintf(stderr, "MIRVAL_SNAPSHOT=%s: a graphics screen has no text snapshot; use .png\n",
                   path.c_str());
      return;
    }
    written = WriteGraphicsPng(*graphics, path, &why);
  } else if (settings_.snapshot_form == SnapshotForm::kPng) {
    written = WriteTextPng(pc.text_screen(), path, &why);
  } else {
    written = WriteTextFile(pc.text_screen(), path, &why);
  }
  if (!written) {
    snapshot_failed_ = true;
    std::fprintf(stderr, "MIRVAL_SNAPSHOT=%s: the snapshot could not be written: %s\n",
                 path.c_str(), why.c_str());
  }
}

void Session::GiveBack() {
  if (presenter_) presenter_->GiveBack();
}

}  // namespace host
