#include "host/pace.h"

#include <algorithm>
#include <cmath>

namespace host {

std::optional<PaceSchedule::Duration> PaceSchedule::Change(Duration nominal_duration) {
  if (!pacing_) {
    change_waiting_ = true;
    return std::nullopt;
  }
  // The change is presented when it happens, at the start of its time; the next one comes after.
  const Duration at = now_;
  now_ += Scaled(nominal_duration);
  if (!last_presented_ || at - *last_presented_ >= kFrameInterval) return Present(at);
  change_waiting_ = true;
  return std::nullopt;
}

void PaceSchedule::Hold(Duration nominal_duration) {
  change_waiting_ = true;
  if (pacing_) now_ += Scaled(nominal_duration);
}

std::optional<PaceSchedule::Duration> PaceSchedule::Flush() {
  if (!change_waiting_) return std::nullopt;
  // The frame before still stands for its interval.
  if (last_presented_) now_ = std::max(now_, *last_presented_ + kFrameInterval);
  return Present(now_);
}

PaceSchedule::Duration PaceSchedule::Scaled(Duration nominal_duration) const {
  // The usual speed needs no rounding.
  if (speed_ == 1.0) return nominal_duration;
  return Duration(std::llround(static_cast<double>(nominal_duration.count()) / speed_));
}

PaceSchedule::Duration PaceSchedule::Present(Duration at) {
  last_presented_ = at;
  change_waiting_ = false;
  ++presented_count_;
  return at;
}

}  // namespace host
