/*
 * Passes the program's screens and key reads to the devices, adding each shown frame's step to
 * machine time. While a graphics screen is entered, showing text does nothing. Both kinds of frame
 * and the key reads share one type-ahead buffer and then check whether the devices have closed.
 */
#include "machine/pc.h"

namespace machine {
Pc::Pc(Devices& devices, Disk& disk, int text_width, int text_height)
    : devices_(devices),
      start_text_width_(text_width),
      start_text_height_(text_height),
      disk_(disk) {
  text_screen_.Resize(text_width, text_height);
}

void Pc::ShowText() {
  display_used_ = true;
  if (graphics_ != nullptr) return;
  machine_time_us_ += kTextStepUs;
  devices_.ShowText(text_screen_, kTextStepUs, type_ahead_);
  CheckClosed();
}

void Pc::EnterGraphics(const GraphicsScreen& screen) {
  display_used_ = true;
  // Only the address is kept, so the screen must outlive graphics mode.
  graphics_ = &screen;
  devices_.EnterGraphics(screen);
}

void Pc::ShowGraphics(Frame frame) {
  if (graphics_ == nullptr) return;
  const int64_t step_us = frame == Frame::kBlockStep ? kBlockStepUs : kDrawingStepUs;
  machine_time_us_ += step_us;
  const ChangePart part = pair_next_ ? ChangePart::kOpensPair : ChangePart::kWhole;
  // Cleared here so that the mark covers one frame.
  pair_next_ = false;
  devices_.ShowGraphics(*graphics_, step_us, type_ahead_, part);
  CheckClosed();
}

void Pc::LeaveGraphics() {
  graphics_ = nullptr;
  text_screen_.Resize(start_text_width_, start_text_height_);
  text_screen_.cursor_row = text_screen_.cursor_column = 1;
  // A zero step, so machine time stays unchanged.
  devices_.ShowText(text_screen_, 0, type_ahead_);
}

void Pc::CheckClosed() {
  if (devices_.closed() && close_handler_) {
    // Taken out first: the handler ends the program and must run once.
    auto handler = std::move(close_handler_);
    close_handler_ = nullptr;
    handler();
  }
}

std::optional<Keystroke> Pc::TakeKeystroke(int most_wait_ms) {
  // Waits only when no keystroke is already buffered.
  devices_.PumpKeys(type_ahead_, type_ahead_.empty() ? most_wait_ms : 0);
  CheckClosed();
  return type_ahead_.Take();
}

void Pc::DiscardTypeAhead() {
  // Pumped first, so that keys still held by the devices are dropped too.
  devices_.PumpKeys(type_ahead_, 0);
  type_ahead_.Clear();
}

int Pc::ReadInputByte() {
  const int byte = devices_.ReadInputByte(type_ahead_);
  CheckClosed();
  return byte;
}

void Pc::BeginEndSequence() {
  if (end_sequence_begun_) return;
  // Set before the call, so a nested call returns at once.
  end_sequence_begun_ = true;
  devices_.EndSequenceBegins(*this);
}

}  // namespace machine
