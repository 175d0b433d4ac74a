#include "host/session.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

#include "host/capture/recording.h"
#include "host/capture/snapshot.h"
#include "host/posix/posix.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A pace that has fallen this far behind (a slow terminal) starts again from now.
constexpr milliseconds kFallenBehind{16};
// How long a wait for redirected input sleeps between looks at the display.
constexpr int kInputWaitMs = 10;
// A long computation brings in the keys at most this often (the machine reaches the session once
// in 256 of its ticks, a fraction of a millisecond): a double Ctrl+C ends it well within half a
// second.
constexpr milliseconds kTickPumpInterval{50};
// A hurried run still shows the drawing go on, a frame at most this often.
constexpr milliseconds kHurriedFrameInterval{16};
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
  // A desktop launcher gives the null device as standard input: no input, the window's keys count.
  input_redirected_ =
      isatty(STDIN_FILENO) == 0 && !(presenter_->IsWindow() && StandardInputIsNullDevice());
}

Session::Session(const Settings& settings, std::unique_ptr<Presenter> presenter,
                 bool input_redirected, bool output_redirected)
    : settings_(settings),
      presenter_(std::move(presenter)),
      input_redirected_(input_redirected),
      output_redirected_(output_redirected),
      schedule_(settings.speed),
      pace_origin_(Clock::now()),
      last_shown_(pace_origin_),
      last_tick_pump_(pace_origin_) {
  if (!settings.paced) schedule_.StopPacing();
  if (!settings.record_path.empty()) recorder_ = std::make_unique<Recorder>();
}

Session::~Session() {
  GiveBack();
}

void Session::ShowText(const machine::TextScreen& screen, int64_t step_us,
                       machine::TypeAheadBuffer& buffer) {
  text_ = &screen;
  graphics_ = nullptr;
  if (step_us == 0) {
    // A mode was set: shown at once, no part of the film.
    presenter_->ShowText(screen);
    return;
  }
  Change(microseconds(step_us), buffer);
}

void Session::EnterGraphics(const machine::GraphicsScreen& screen) {
  graphics_ = &screen;
  presenter_->ShowGraphics(screen);
  // The pace goes on from now: the mode change itself took no pace time.
  pace_origin_ = Clock::now() - schedule_.now();
}

void Session::ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                           machine::TypeAheadBuffer& buffer) {
  graphics_ = &screen;
  Change(microseconds(step_us), buffer);
}

void Session::Change(microseconds nominal_duration, machine::TypeAheadBuffer& buffer) {
  if (const auto pace_time = schedule_.Change(nominal_duration)) {
    PresentFrame(*pace_time, &buffer);
  } else if (hurried_ && Clock::now() - last_shown_ >= kHurriedFrameInterval) {
    // No more pacing, but a slow drawing still shows that it goes on.
    ShowPendingFrame();
  }
}

// The display presents the frame at its pace time; the recording keeps it with that time.
// buffer: where keys typed while waiting go; none when the frame is shown without waiting.
void Session::PresentFrame(microseconds pace_time, machine::TypeAheadBuffer* buffer) {
  if (buffer != nullptr && schedule_.pacing() && !presenter_->ShowsNothing()) {
    WaitForPaceTime(pace_time, *buffer);
  }
  if (graphics_ != nullptr) {
    presenter_->ShowGraphics(*graphics_);
  } else if (text_ != nullptr) {
    presenter_->ShowText(*text_);
  }
  last_shown_ = Clock::now();
  Record(pace_time);
}

void Session::WaitForPaceTime(microseconds pace_time, machine::TypeAheadBuffer& buffer) {
  const auto due = pace_origin_ + pace_time;
  // A pace that has fallen behind (a slow terminal) starts again from now instead of rushing.
  if (due + kFallenBehind < Clock::now()) {
    pace_origin_ = Clock::now() - pace_time;
    return;
  }
  // Wait at the key source, so that keys typed meanwhile are kept.
  for (auto left = due - Clock::now(); left > microseconds(0); left = due - Clock::now()) {
    const auto wait_ms = std::chrono::duration_cast<milliseconds>(left).count();
    Receive(buffer, static_cast<int>(wait_ms));
    // A key hurries the rest: this frame and what follows appear at once.
    if (wait_ms == 0 || presenter_->Closed() || hurried_) break;
  }
}

void Session::Record(microseconds pace_time) {
  if (!recorder_) return;
  if (graphics_ != nullptr) {
    recorder_->AddGraphics(*graphics_, pace_time);
  } else if (text_ != nullptr) {
    recorder_->AddText(*text_, pace_time);
  }
}

void Session::ShowPendingFrame() {
  if (const auto pace_time = schedule_.Flush()) PresentFrame(*pace_time, nullptr);
}

void Session::Receive(machine::TypeAheadBuffer& buffer, int wait_ms) {
  arrived_.Clear();
  presenter_->PumpKeys(arrived_, wait_ms);
  while (const std::optional<machine::Keystroke> keystroke = arrived_.Take()) {
    if (keystroke->character == kCtrlC && buffer.Holds(kCtrlC)) throw Interrupted(SIGINT);
    // A keystroke arriving at a full buffer is lost, as on the PC.
    buffer.Put(*keystroke);
  }
  // A terminal that went away ends the program as the hang-up it is, signalled or not.
  if (presenter_->TerminalLost()) throw Interrupted(SIGHUP);
  if (!buffer.empty() && !hurried_) {
    hurried_ = true;
    schedule_.StopPacing();
  }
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
  // Output that cannot be written is lost, as on a full disk.
  posix::WriteAll(STDOUT_FILENO, bytes);
}

void Session::EndSequenceBegins(const machine::Pc& pc) {
  // The change still waiting is presented: the recording ends with the picture of the snapshot.
  ShowPendingFrame();
  WriteRecording();
  WriteSnapshot(pc);
}

void Session::WriteRecording() {
  if (!recorder_) return;
  // A run that presented nothing records the display as it stands.
  if (recorder_->frame_count() == 0) Record(schedule_.now());
  std::string why;
  if (!recorder_->Write(settings_.record_path, &why) && end_file_problem_.empty()) {
    end_file_problem_ =
        "MIRVAL_RECORD=" + settings_.record_path + ": the recording could not be written: " + why;
  }
  recorder_.reset();
}

void Session::WriteSnapshot(const machine::Pc& pc) {
  if (settings_.snapshot_form == SnapshotForm::kNone) return;
  const std::string& path = settings_.snapshot_path;
  std::string why;
  bool written = false;
  if (const machine::GraphicsScreen* graphics = pc.graphics_screen()) {
    written = WriteGraphicsPng(*graphics, path, &why);
  } else if (settings_.snapshot_form == SnapshotForm::kPng) {
    written = WriteTextPng(pc.text_screen(), path, &why);
  } else {
    written = WriteTextFile(pc.text_screen(), path, &why);
  }
  if (!written && end_file_problem_.empty()) {
    end_file_problem_ = "MIRVAL_SNAPSHOT=" + path + ": the snapshot could not be written: " + why;
  }
}

void Session::Finish() {
  schedule_.StopPacing();
  ShowPendingFrame();
  GiveBack();
}

void Session::GiveBack() {
  if (presenter_) presenter_->GiveBack();
}

}  // namespace host
