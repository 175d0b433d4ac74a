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
#include "presenter.h"
#include "settings.h"

namespace host {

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
     bool output_redirected);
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

  // Ending: the snapshot, then giving back, then the exit.
  void WriteSnapshot();
  void GiveBack();
  [[noreturn]] void Exit(int code);

 private:
  void Pace(std::chrono::microseconds step);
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
  // Pacing: when the picture shown should have caught up with the drawing, and the last frame.
  std::chrono::steady_clock::time_point due_;
  std::chrono::steady_clock::time_point last_frame_;
  bool pending_frame_ = false;
};

}  // namespace host
