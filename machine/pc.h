#pragma once
// The emulated PC: its screen memory, its keyboard's type-ahead buffer and its machine clock. What
// shows the screens and brings in the keys is the host's, reached through `Devices`; so is what
// holds the files of its disk.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk.h"
#include "machine/keys.h"
#include "machine/screen.h"

namespace machine {

// What a picture change was: each kind takes its own time on the machine's clock.
enum class Frame {
  kDrawing,    // a stroke string was drawn
  kBlockStep,  // a block was placed
};

// Time a change takes on the machine's clock, in microseconds at the pace of a PC of the time.
// About a second for the lettering, three for the block moves, and about a second for the
// banner's thousand text screen writes.
inline constexpr int64_t kDrawingStepUs = 6000;
inline constexpr int64_t kBlockStepUs = 11000;
inline constexpr int64_t kTextStepUs = 1000;

// How a picture change stands to the next: most stand alone; the first change of a pair (a block
// step's erase, before the place that follows it) is never shown without the second, so that no
// frame holds the picture between them.
enum class ChangePart : uint8_t { kWhole, kOpensPair };

// A wait for keys with no time limit.
inline constexpr int kUntilSomethingHappens = -1;

class Pc;

// The host side of the machine: the display, the live key source and standard input and output.
class Devices {
 public:
  // The text screen changed by a change that took step_us of the machine's clock (0: a mode was
  // set, shown at once).
  virtual void ShowText(const TextScreen& screen, int64_t step_us, TypeAheadBuffer& buffer) = 0;
  virtual void EnterGraphics(const GraphicsScreen& screen) = 0;
  // The picture changed by a change that took step_us of the machine's clock; keys typed while
  // it is shown go into the buffer. part: kOpensPair when the next change completes this one.
  virtual void ShowGraphics(const GraphicsScreen& screen, int64_t step_us, TypeAheadBuffer& buffer,
                            ChangePart part) = 0;
  // Moves waiting keystrokes into the buffer, waiting up to wait_ms when none is there;
  // kUntilSomethingHappens: with no time limit, until a key, a signal or an event of the display
  // (which may then bring no key).
  virtual void PumpKeys(TypeAheadBuffer& buffer, int wait_ms) = 0;
  // A stretch of a long computation has passed (Pc::Tick calls it once in kTicksPerLook ticks):
  // the live key source and the display may be served now and then meanwhile.
  virtual void Tick(TypeAheadBuffer& buffer) = 0;
  // The next byte of redirected standard input (-1 at its end), keeping the display alive.
  virtual int ReadInputByte(TypeAheadBuffer& buffer) = 0;
  virtual void WriteOutput(std::string_view bytes) = 0;
  virtual bool input_redirected() const = 0;
  virtual bool output_redirected() const = 0;
  // True when nothing is shown (console output then goes to standard output too).
  virtual bool shows_nothing() const = 0;
  // True once the person has closed the display.
  virtual bool closed() const = 0;
  // The program's end sequence begins: the screen as it stands now is the one to keep.
  virtual void EndSequenceBegins(const Pc& pc) = 0;

 protected:
  ~Devices() = default;
};

class Pc final {
 public:
  Pc(Devices& devices, Disk& disk, int text_width, int text_height);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Screen.
  TextScreen& text_screen() { return text_screen_; }
  const TextScreen& text_screen() const { return text_screen_; }
  void ShowText();                                   // the text screen changed
  void EnterGraphics(const GraphicsScreen& screen);  // a graphics mode is now in force
  void ShowGraphics(Frame frame);                    // the graphics picture changed
  // The next picture change and the one after it are one step (a block's erase and its place):
  // the display presents the picture after both, never the one between them.
  void PairNextChanges() { pair_next_ = true; }
  void LeaveGraphics();  // the start-up text mode is set again: text screen cleared and shown
  bool in_graphics() const { return graphics_ != nullptr; }
  const GraphicsScreen* graphics_screen() const { return graphics_; }
  bool presenter_shows_nothing() const { return devices_.shows_nothing(); }
  bool display_used() const { return display_used_; }
  int64_t machine_time_us() const { return machine_time_us_; }

  // A small step of a long computation (a stroke command, a part of a fill): the host may serve
  // the keyboard and the display meanwhile. Cheap enough to call for every step: only one tick
  // in kTicksPerLook reaches the host.
  static constexpr int kTicksPerLook = 256;
  void Tick() {
    if (++ticks_ < kTicksPerLook) return;
    ticks_ = 0;
    devices_.Tick(type_ahead_);
    CheckClosed();
  }

  // Keyboard: the next keystroke from the type-ahead buffer, after bringing in what the live
  // source has (waiting a few milliseconds when nothing is there).
  // With no keystroke waiting, it waits for one up to most_wait_ms, or until something happens
  // (a key, a signal, an event of the display): a program polling for a key sleeps meanwhile.
  std::optional<Keystroke> TakeKeystroke(int most_wait_ms = kUntilSomethingHappens);
  void DiscardTypeAhead();
  TypeAheadBuffer& type_ahead() { return type_ahead_; }

  // Standard input and output.
  bool input_redirected() const { return devices_.input_redirected(); }
  bool output_redirected() const { return devices_.output_redirected(); }
  int ReadInputByte();  // waits for a byte of standard input; -1 at its end
  void WriteOutput(std::string_view bytes) { devices_.WriteOutput(bytes); }

  // Called when the person closes the display; the program then ends as its normal end does.
  void SetCloseHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }

  // The end sequence begins: the host keeps the screen as it stands (once).
  void BeginEndSequence();

  // The disk, drive C:.
  Disk& disk() { return disk_; }

 private:
  void CheckClosed();

  Devices& devices_;
  int start_text_width_;  // the text mode found at start, set again when graphics end
  int start_text_height_;
  TextScreen text_screen_;
  const GraphicsScreen* graphics_ = nullptr;
  TypeAheadBuffer type_ahead_;
  std::function<void()> close_handler_;
  bool end_sequence_begun_ = false;
  bool display_used_ = false;
  int64_t machine_time_us_ = 0;  // the nominal time of every change shown so far
  Disk& disk_;
  int ticks_ = 0;           // ticks since the host was last reached
  bool pair_next_ = false;  // the next picture change opens a pair
};

}  // namespace machine
