#pragma once
// One run's connection of the emulated PC to this computer, composed of its parts by job: the
// display (presenter, pace and hurry), the standard streams, and the files written at the end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/disk.h"
#include "host/display.h"
#include "host/end_files.h"
#include "host/presenter.h"
#include "host/run.h"
#include "host/settings.h"
#include "host/standard_streams.h"
#include "host/terminal/terminal_presenter.h"
#include "machine/pc.h"

namespace host {

class Session final : public RunSession {
 public:
  // Opens the presenter the settings ask for. Throws SettingsError when an explicitly requested
  // display cannot be opened.
  Session(const Settings& settings, const std::string& program_name, ProgramKind kind);
  // For tests: a session with the given presenter, standard input and output taken as not
  // redirected unless told otherwise.
  Session(const Settings& settings, std::unique_ptr<Presenter> presenter, bool input_redirected,
          bool output_redirected);
  ~Session() { display_.GiveBack(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Settings& settings() const { return settings_; }
  Display& display() { return display_; }

  // machine::Devices
  void ShowText(const machine::TextScreen& screen, int64_t step_us,
                machine::TypeAheadBuffer& buffer) override {
    display_.ShowText(screen, step_us, buffer);
  }
  void EnterGraphics(const machine::GraphicsScreen& screen) override {
    display_.EnterGraphics(screen);
  }
  void ShowGraphics(const machine::GraphicsScreen& screen, int64_t step_us,
                    machine::TypeAheadBuffer& buffer, machine::ChangePart part) override {
    display_.ShowGraphics(screen, step_us, buffer, part);
  }
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override;
  void Tick(machine::TypeAheadBuffer& buffer) override;
  int ReadInputByte(machine::TypeAheadBuffer& buffer) override;
  void WriteOutput(std::string_view bytes) override { streams_.Write(bytes); }
  bool input_redirected() const override { return streams_.input_redirected(); }
  bool output_redirected() const override { return streams_.output_redirected(); }
  bool shows_nothing() const override { return display_.shows_nothing(); }
  bool closed() const override { return display_.closed(); }
  void EndSequenceBegins(const machine::Pc& pc) override;

  // A hurried run: pacing stops, and the rest of the drawing appears at once when the program
  // next waits.
  void StopPacing() { display_.StopPacing(); }
  // The frames presented so far, on the pace's own clock.
  const PaceSchedule& pace_schedule() const { return display_.pace_schedule(); }

  // RunSession
  const std::string& end_file_problem() const override { return end_files_.problem(); }
  void Finish() override;
  void GiveBack() override { display_.GiveBack(); }
  std::string display_note() const override { return display_.note(); }

 private:
  Settings settings_;
  EndFiles end_files_;  // before the display, which tells it of every frame
  Display display_;
  StandardStreams streams_;
};

}  // namespace host

namespace host {

// A PC on a session of its own, for tests and tools: nothing is shown unless a presenter is given.
struct OffscreenPc {
  explicit OffscreenPc(const Settings& settings = HeadlessSettings(),
                       std::unique_ptr<Presenter> presenter = MakeNonePresenter(),
                       bool input_redirected = false, bool output_redirected = false)
      : session(settings, std::move(presenter), input_redirected, output_redirected),
        pc(session, disk, settings.text_width, settings.text_height) {}
  Session session;
  DirectoryDisk disk;  // drive C: is the working directory
  machine::Pc pc;
};

}  // namespace host
