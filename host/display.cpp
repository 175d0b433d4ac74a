#include "host/display.h"

#include <time.h>

#include <chrono>
#include <csignal>
#include <optional>

namespace host {
namespace {

// The steady clock read straight from the C library, as steady_clock::now does: calling that
// costs a run one more library binding and a page of library code.
struct Clock {
  static std::chrono::steady_clock::time_point now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(time.tv_sec) +
                                                 std::chrono::nanoseconds(time.tv_nsec));
  }
};
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A pace that has fallen this far behind (a slow terminal) starts again from now.
constexpr milliseconds kFallenBehind{16};
// A long computation brings in the keys at most this often (the machine reaches the session once
// in 256 of its ticks, a fraction of a millisecond): a double Ctrl+C ends it well within half a
// second.
constexpr milliseconds kTickReceiveInterval{50};
// A hurried run still shows the drawing go on, a frame at most this often.
constexpr milliseconds kHurriedFrameInterval{16};
// The keystroke of Ctrl+C.
constexpr uint8_t kCtrlC = 3;

}  // namespace

Display::Display(std::unique_ptr<Presenter> presenter, bool paced, double speed,
                 FrameListener* listener)
    : presenter_(std::move(presenter)),
      listener_(listener),
      schedule_(speed),
      pace_origin_(Clock::now()),
      last_shown_(pace_origin_),
      last_tick_receive_(pace_origin_) {
  if (!paced) schedule_.StopPacing();
}

void Display::ShowText(const machine::TextScreen& screen, int64_t step_us,
                       machine::TypeAheadBuffer& buffer) {
  shown_ = {&screen, nullptr};
  if (step_us == 0) {
    // A mode was set: shown at once, no part of the film.
    presenter_->ShowText(screen);
    return;
  }
  Change(microseconds(step_us), buffer);
}

void Display::EnterGraphics(const machine::GraphicsScreen& screen) {
  shown_.graphics = &screen;
  presenter_->ShowGraphics(screen);
  // The pace goes on from now: the mode change itself took no pace time.
  pace_origin_ = Clock::now() - schedule_.now();
}

void Display::ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                           machine::TypeAheadBuffer& buffer, machine::ChangePart part) {
  shown_.graphics = &screen;
  Change(microseconds(step_us), buffer, part);
}

void Display::Change(microseconds nominal_duration, machine::TypeAheadBuffer& buffer,
                     machine::ChangePart part) {
  // The first half of a pair takes its time, but only the change after it may be presented.
  if (part == machine::ChangePart::kOpensPair) {
    schedule_.Hold(nominal_duration);
    return;
  }
  if (const auto pace_time = schedule_.Change(nominal_duration)) {
    PresentFrame(*pace_time, &buffer);
  } else if (hurried_ && Clock::now() - last_shown_ >= kHurriedFrameInterval) {
    // No more pacing, but a slow drawing still shows that it goes on.
    ShowPendingFrame();
  }
}

// The presenter shows the frame at its pace time; the listener keeps it with that time.
void Display::PresentFrame(microseconds pace_time, machine::TypeAheadBuffer* buffer) {
  if (buffer != nullptr && schedule_.pacing() && !presenter_->ShowsNothing()) {
    WaitForPaceTime(pace_time, *buffer);
  }
  if (shown_.graphics != nullptr) {
    presenter_->ShowGraphics(*shown_.graphics);
  } else if (shown_.text != nullptr) {
    presenter_->ShowText(*shown_.text);
  }
  // Only a hurried run looks at when a frame was last shown: a clock read less for each frame.
  if (hurried_) last_shown_ = Clock::now();
  if (listener_ != nullptr) listener_->FramePresented(shown_, pace_time);
}

void Display::WaitForPaceTime(microseconds pace_time, machine::TypeAheadBuffer& buffer) {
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

void Display::ShowPendingFrame() {
  if (const auto pace_time = schedule_.Flush()) PresentFrame(*pace_time, nullptr);
}

void Display::Receive(machine::TypeAheadBuffer& buffer, int wait_ms) {
  arrived_.Clear();
  presenter_->PumpKeys(arrived_, wait_ms);
  TakeArrived(buffer);
}

void Display::ReceiveUntilReadable(machine::TypeAheadBuffer& buffer, int fd) {
  arrived_.Clear();
  presenter_->PumpKeysUntilReadable(arrived_, fd);
  TakeArrived(buffer);
}

void Display::TakeArrived(machine::TypeAheadBuffer& buffer) {
  while (const std::optional<machine::Keystroke> keystroke = arrived_.Take()) {
    if (keystroke->character == kCtrlC && buffer.Holds(kCtrlC))
      throw machine::RunEnded::AsSignal(SIGINT);
    // A keystroke arriving at a full buffer is lost, as on the PC.
    buffer.Put(*keystroke);
  }
  // A terminal that went away ends the program as the hang-up it is, signalled or not.
  if (presenter_->TerminalLost()) throw machine::RunEnded::AsSignal(SIGHUP);
  if (!buffer.empty() && !hurried_) {
    hurried_ = true;
    last_shown_ = Clock::now();
    schedule_.StopPacing();
  }
}

bool Display::ReceiveNowAndThen(machine::TypeAheadBuffer& buffer) {
  const auto now = Clock::now();
  if (now - last_tick_receive_ < kTickReceiveInterval) return false;
  last_tick_receive_ = now;
  Receive(buffer, 0);
  return true;
}

}  // namespace host
