#pragma once
// The display of a run: the presenter that shows the PC's screen and brings in its keys, the pace
// at which picture changes are presented, and the hurry a key brings.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

#include "host/pace.h"
#include "host/presenter.h"
#include "machine/keys.h"
#include "machine/pc.h"
#include "machine/run_end.h"
#include "machine/screen.h"

namespace host {

// The screen the display shows: the text screen once shown, the picture while in graphics.
struct ShownScreen {
  const machine::TextScreen* text = nullptr;
  const machine::GraphicsScreen* graphics = nullptr;
};

// Told of every frame the display presents, with its pace time (the recording).
class FrameListener {
 public:
  virtual void FramePresented(const ShownScreen& shown, std::chrono::microseconds pace_time) = 0;

 protected:
  ~FrameListener() = default;
};

class Display final {
 public:
  // paced: false when the settings ask for no pacing (MIRVAL_SPEED=max); speed: as in
  // PaceSchedule. listener, when given, must outlive the display.
  Display(std::unique_ptr<Presenter> presenter, bool paced, double speed,
          FrameListener* listener = nullptr);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The text screen changed by a change of step_us of the machine's clock; 0: a mode was set,
  // shown at once and no part of the film.
  void ShowText(const machine::TextScreen& screen, int64_t step_us,
                machine::TypeAheadBuffer& buffer);
  // A graphics mode was set: its picture is shown at once, taking no pace time.
  void EnterGraphics(const machine::GraphicsScreen& screen);
  // The picture changed by a change of step_us of the machine's clock. A change that opens a pair
  // is presented only with the change after it: it counts its time, but no frame shows it alone.
  void ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                    machine::TypeAheadBuffer& buffer,
                    machine::ChangePart part = machine::ChangePart::kWhole);
  // The change still waiting, if any, is presented now (the program waits, or ends).
  void ShowPendingFrame();
  // Brings in the presenter's keys, waiting up to wait_ms for one. Throws
  // machine::RunEnded::AsSignal for the way out; a key hurries the run.
  void Receive(machine::TypeAheadBuffer& buffer, int wait_ms);
  // Receive with no time limit that fd's input (or its end) also ends.
  void ReceiveUntilReadable(machine::TypeAheadBuffer& buffer, int fd);
  // Receive without waiting, at most once in a while: a long computation calls it often.
  // Returns whether the keys were brought in.
  bool ReceiveNowAndThen(machine::TypeAheadBuffer& buffer);

  // A hurried run, or its end: pacing stops, and the rest of the drawing appears at once when
  // the program next waits.
  void StopPacing() { schedule_.StopPacing(); }
  // The frames presented so far, on the pace's own clock.
  const PaceSchedule& pace_schedule() const { return schedule_; }
  const ShownScreen& shown() const { return shown_; }

  bool shows_nothing() const { return presenter_->ShowsNothing(); }
  bool closed() const { return presenter_->Closed(); }
  bool is_window() const { return presenter_->IsWindow(); }
  // Gives back everything the presenter took over. Idempotent.
  void GiveBack() { presenter_->GiveBack(); }
  // The presenter's line for standard error after the give-back; empty for none.
  std::string note() const { return presenter_->EndNote(); }

 private:
  // The screen shown changed: a change of the machine's clock of nominal_duration.
  void Change(std::chrono::microseconds nominal_duration, machine::TypeAheadBuffer& buffer,
              machine::ChangePart part = machine::ChangePart::kWhole);
  // buffer: where keys typed while waiting for the pace time go; none: shown without waiting.
  void PresentFrame(std::chrono::microseconds pace_time, machine::TypeAheadBuffer* buffer);
  void WaitForPaceTime(std::chrono::microseconds pace_time, machine::TypeAheadBuffer& buffer);
  // The keys the presenter just brought in go into the buffer, and the ways out are taken.
  void TakeArrived(machine::TypeAheadBuffer& buffer);

  std::unique_ptr<Presenter> presenter_;
  FrameListener* listener_;  // told of every frame presented; may be null
  ShownScreen shown_;
  // Which changes are presented and when, and the moment pace time 0 stands for.
  PaceSchedule schedule_;
  std::chrono::steady_clock::time_point pace_origin_;
  // A key came while the picture was drawn: the rest of the run is not paced.
  bool hurried_ = false;
  // When a frame was last shown, and when a long computation last brought in the keys.
  std::chrono::steady_clock::time_point last_shown_;
  std::chrono::steady_clock::time_point last_tick_receive_;
  // The keys of one Receive, before they go into the type-ahead buffer.
  machine::TypeAheadBuffer arrived_;
};

}  // namespace host
