#pragma once
// The PC the programs run on: its screen memory, presenter, keyboard, standard input and output,
// pacing, snapshot and exit. One per process.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/keys.h"
#include "machine/screen.h"
#include "pace.h"
#include "presenter.h"
#include "settings.h"

namespace host {

class Recorder;

// What a picture change was, for pacing.
enum class Frame {
  kDrawing,    // a stroke string was drawn
  kBlockStep,  // a block was placed
};

enum class ProgramKind { kGraphic, kText };

class Pc {
 public:
  // Opens the presenter the settings ask for. Throws SettingsError when an explicitly requested
  // display cannot be opened.
  Pc(const Settings& settings, std::string program_name, ProgramKind kind);
  // For tests: a PC with the given presenter, standard input and output taken as not redirected
  // unless told otherwise.
  Pc(const Settings& settings, std::unique_ptr<Presenter> presenter, bool input_redirected,
     bool output_redirected, std::string program_name = "MIRVAL");
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Screen.
  machine::TextScreen& text_screen() { return text_screen_; }
  const machine::TextScreen& text_screen() const { return text_screen_; }
  void ShowText();                                            // the text screen changed
  void EnterGraphics(const machine::GraphicsScreen& screen);  // a graphics mode is now in force
  void ShowGraphics(Frame frame);                             // the graphics picture changed
  void LeaveGraphics();  // the start-up text mode is set again: text screen cleared and shown
  bool in_graphics() const { return graphics_ != nullptr; }
  const machine::GraphicsScreen* graphics_screen() const { return graphics_; }
  bool presenter_shows_nothing() const { return presenter_->ShowsNothing(); }
  bool display_used() const { return display_used_; }

  // Keyboard: the next keystroke from the type-ahead buffer, after bringing in what the live
  // source has (waiting a few milliseconds when nothing is there).
  std::optional<machine::Keystroke> TakeKeystroke();
  void DiscardTypeAhead();
  machine::TypeAheadBuffer& type_ahead() { return type_ahead_; }

  // Standard input and output.
  bool input_redirected() const { return input_redirected_; }
  bool output_redirected() const { return output_redirected_; }
  int ReadInputByte();  // waits for a byte of standard input; -1 at its end
  void WriteOutput(std::string_view bytes);

  // Called when the person closes the display; the program then ends as its normal end does.
  void SetCloseHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }

  // Ending: the snapshot and the recording, then giving back, then the exit.
  void WriteSnapshot();
  // True once the snapshot or the recording could not be written: a run otherwise 0 ends with 1.
  bool end_file_failed() const { return end_file_failed_; }
  // A hurried run: pacing stops, and the rest of the drawing appears at once when the program
  // next waits.
  void StopPacing() { schedule_.StopPacing(); }
  // The frames presented so far, on the pace's own clock.
  const PaceSchedule& pace_schedule() const { return schedule_; }
  void GiveBack();
  [[noreturn]] void Exit(int code);

 private:
  void Change(std::chrono::microseconds nominal_duration);
  void PresentFrame(std::chrono::microseconds pace_time);
  void WaitForPaceTime(std::chrono::microseconds pace_time);
  void Record(std::chrono::microseconds pace_time);
  void WriteRecording();
  void CheckClosed();
  void ShowPendingFrame();

  Settings settings_;
  std::unique_ptr<Presenter> presenter_;
  bool input_redirected_ = false;
  bool output_redirected_ = false;
  machine::TextScreen text_screen_;
  const machine::GraphicsScreen* graphics_ = nullptr;
  machine::TypeAheadBuffer type_ahead_;
  std::function<void()> close_handler_;
  bool snapshot_written_ = false;
  bool display_used_ = false;
  std::string program_name_;  // starts every line written to standard error
  bool end_file_failed_ = false;
  // Pacing: which changes are presented and when, and the moment pace time 0 stands for.
  PaceSchedule schedule_;
  std::chrono::steady_clock::time_point pace_origin_;
  std::unique_ptr<Recorder> recorder_;  // when MIRVAL_RECORD asks for a recording
};

}  // namespace host
