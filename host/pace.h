#pragma once
// The pace's own clock: which picture changes the paced display presents, and when.
#include <chrono>
#include <cstdint>
#include <optional>

namespace host {

// Each picture change takes a nominal time at speed 1, scaled by MIRVAL_SPEED; their sum is the
// pace clock. A change is presented as a frame once at least kFrameInterval of pace time has
// passed since the last frame presented, and a change still waiting is presented when the program
// waits (Flush); every frame stands at least kFrameInterval. Pure: the live display waits for the
// pace times it gives, the recording uses them as frame delays, so a run that shows nothing records
// the film a paced run shows.
class PaceSchedule final {
 public:
  using Duration = std::chrono::microseconds;
  // The shortest time a frame stands before the next: two centiseconds, which every GIF player
  // honours, and more than a display refresh.
  static constexpr Duration kFrameInterval{20000};

  // speed: how much faster than nominal the changes go (MIRVAL_SPEED; 2 is twice as fast).
  explicit PaceSchedule(double speed) : speed_(speed) {}

  // The picture changed, a change of nominal_duration at speed 1. Returns the pace time at which
  // the change is presented, or nothing when it waits to be part of a later frame.
  std::optional<Duration> Change(Duration nominal_duration);
  // The picture changed by the first half of a pair (a block step's erase): its time passes, but
  // it is never presented on its own; the next Change presents both, or neither.
  void Hold(Duration nominal_duration);
  // The program waits (for a key, or at its end): the change still waiting, if any, is presented
  // at the pace time reached, but no sooner than kFrameInterval after the frame before.
  std::optional<Duration> Flush();
  // Pacing stops (a hurried run, or no pacing asked for): the changes from now on take no time
  // and all become part of the next frame presented, at the next Flush.
  void StopPacing() { pacing_ = false; }

  bool pacing() const { return pacing_; }
  // The pace clock: the scaled nominal time of every change so far (while pacing).
  Duration now() const { return now_; }
  // How many frames have been presented.
  int64_t presented_count() const { return presented_count_; }

 private:
  Duration Present(Duration at);
  Duration Scaled(Duration nominal_duration) const;  // at MIRVAL_SPEED

  double speed_;                            // the MIRVAL_SPEED factor
  bool pacing_ = true;                      // false once pacing has stopped
  Duration now_{0};                         // the pace clock
  std::optional<Duration> last_presented_;  // pace time of the last frame presented
  bool change_waiting_ = false;             // a change not yet part of a presented frame
  int64_t presented_count_ = 0;             // frames presented so far
};

}  // namespace host
