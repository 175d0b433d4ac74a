#pragma once
// One run's connection of the emulated PC to this computer: the presenter the settings choose,
// the pacing of what it shows, the recording, standard input and output, and the snapshot of
// the end.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "host/pace.h"
#include "host/presenter.h"
#include "host/settings.h"
#include "host/terminal/terminal_presenter.h"
#include "machine/pc.h"

namespace host {

class Recorder;

// The way out: Ctrl+C came again while an earlier Ctrl+C still waited unread (SIGINT), or the
// terminal went away (SIGHUP). Thrown where the keys come in; the entry gives everything back and
// ends the program as that signal does.
class Interrupted final : public std::exception {
 public:
  explicit Interrupted(int signal_number) : signal_number_(signal_number) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

class Session final : public machine::Devices {
 public:
  // Opens the presenter the settings ask for. Throws SettingsError when an explicitly requested
  // display cannot be opened. Standard input is redirected unless it is a terminal, or the null
  // device while a window is shown (a desktop launcher gives that): the window's keys count then.
  Session(const Settings& settings, const std::string& program_name, ProgramKind kind);
  // For tests: a session with the given presenter, standard input and output taken as not
  // redirected unless told otherwise.
  Session(const Settings& settings, std::unique_ptr<Presenter> presenter, bool input_redirected,
          bool output_redirected);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Settings& settings() const { return settings_; }

  // machine::Devices
  void ShowText(const machine::TextScreen& screen, int64_t step_us,
                machine::TypeAheadBuffer& buffer) override;
  void EnterGraphics(const machine::GraphicsScreen& screen) override;
  void ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                    machine::TypeAheadBuffer& buffer) override;
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override;
  void Tick(machine::TypeAheadBuffer& buffer) override;
  int ReadInputByte(machine::TypeAheadBuffer& buffer) override;
  void WriteOutput(std::string_view bytes) override;
  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }
  bool shows_nothing() const override { return presenter_->ShowsNothing(); }
  bool closed() const override { return presenter_->Closed(); }
  void EndSequenceBegins(const machine::Pc& pc) override;

  // A hurried run: pacing stops, and the rest of the drawing appears at once when the program
  // next waits.
  void StopPacing() { schedule_.StopPacing(); }
  // The frames presented so far, on the pace's own clock.
  const PaceSchedule& pace_schedule() const { return schedule_; }

  // Why the snapshot or the recording asked for could not be written; empty when they were.
  const std::string& end_file_problem() const { return end_file_problem_; }
  // The run is over: what still waits is shown at once, then the display is given back.
  void Finish();
  // Gives back everything the presenter took over. Idempotent.
  void GiveBack();

 private:
  // The screen shown changed: a change of the machine's clock of step_us.
  void Change(std::chrono::microseconds nominal_duration, machine::TypeAheadBuffer& buffer);
  void PresentFrame(std::chrono::microseconds pace_time, machine::TypeAheadBuffer* buffer);
  void WaitForPaceTime(std::chrono::microseconds pace_time, machine::TypeAheadBuffer& buffer);
  void Record(std::chrono::microseconds pace_time);
  void ShowPendingFrame();
  void WriteRecording();
  void WriteSnapshot(const machine::Pc& pc);
  // Brings in the presenter's keys, waiting up to wait_ms for one. Throws Interrupted for the
  // way out; a key ends the pacing.
  void Receive(machine::TypeAheadBuffer& buffer, int wait_ms);

  Settings settings_;
  std::unique_ptr<Presenter> presenter_;
  bool input_redirected_ = false;
  bool output_redirected_ = false;
  const machine::TextScreen* text_ = nullptr;          // the text screen, once shown
  const machine::GraphicsScreen* graphics_ = nullptr;  // the picture shown, while in graphics
  std::string end_file_problem_;
  // Pacing: which changes are presented and when, and the moment pace time 0 stands for.
  PaceSchedule schedule_;
  std::chrono::steady_clock::time_point pace_origin_;
  std::unique_ptr<Recorder> recorder_;  // when MIRVAL_RECORD asks for a recording
  // A key came while the picture was drawn: the rest of the run is not paced.
  bool hurried_ = false;
  // When a frame was last shown, and when a tick of a long computation last brought in the keys.
  std::chrono::steady_clock::time_point last_shown_;
  std::chrono::steady_clock::time_point last_tick_pump_;
  // The keys of one pump, before they go into the type-ahead buffer.
  machine::TypeAheadBuffer arrived_;
};

}  // namespace host

namespace host {

// A PC on a session of its own, for tests and tools: nothing is shown unless a presenter is given.
struct OffscreenPc {
  explicit OffscreenPc(const Settings& settings = HeadlessSettings(),
                       std::unique_ptr<Presenter> presenter = MakeNonePresenter(),
                       bool input_redirected = false, bool output_redirected = false)
      : session(settings, std::move(presenter), input_redirected, output_redirected),
        pc(session, settings.text_width, settings.text_height) {}
  Session session;
  machine::Pc pc;
};

}  // namespace host
