#pragma once
// One run's connection of the emulated PC to this computer: the presenter the settings choose,
// the pacing of what it shows, standard input and output, and the snapshot of the end.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "machine/pc.h"
#include "presenter.h"
#include "settings.h"

namespace host {

// The way out: Ctrl+C came again while an earlier Ctrl+C still waited unread. Thrown where the
// keys come in; the entry gives everything back and ends the program as SIGINT does.
class Interrupted final : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted from the keyboard"; }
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
  void ShowText(const machine::TextScreen& screen) override;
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

  // True when the snapshot was asked for and could not be written (the reason is on standard
  // error).
  bool snapshot_failed() const { return snapshot_failed_; }
  // Gives back everything the presenter took over. Idempotent.
  void GiveBack();

 private:
  void Pace(std::chrono::microseconds step, machine::TypeAheadBuffer& buffer);
  void ShowPendingFrame();
  // Brings in the presenter's keys, waiting up to wait_ms for one. Throws Interrupted for the
  // way out; a key ends the pacing.
  void Receive(machine::TypeAheadBuffer& buffer, int wait_ms);

  Settings settings_;
  std::unique_ptr<Presenter> presenter_;
  bool input_redirected_ = false;
  bool output_redirected_ = false;
  const machine::GraphicsScreen* graphics_ = nullptr;  // the picture shown, once graphics began
  bool snapshot_failed_ = false;
  // Pacing: when the picture shown should have caught up with the drawing, and the last frame.
  std::chrono::steady_clock::time_point due_;
  std::chrono::steady_clock::time_point last_frame_;
  bool pending_frame_ = false;
  // A key came while the picture was drawn: the rest of the run is not paced.
  bool hurried_ = false;
  // When a tick of a long computation last brought in the keys.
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
