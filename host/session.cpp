#include "host/session.h"

namespace host {

Session::Session(const Settings& settings, const std::string& program_name, ProgramKind kind)
    : settings_(settings),
      end_files_(settings),
      display_(OpenPresenter(settings, program_name, kind), settings.paced, settings.speed,
               &end_files_),
      streams_(StandardStreams::OfThisProcess(display_.is_window())) {}

Session::Session(const Settings& settings, std::unique_ptr<Presenter> presenter,
                 bool input_redirected, bool output_redirected)
    : settings_(settings),
      end_files_(settings),
      display_(std::move(presenter), settings.paced, settings.speed, &end_files_),
      streams_(input_redirected, output_redirected) {}

void Session::PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) {
  display_.ShowPendingFrame();
  display_.Receive(buffer, wait_ms);
}

void Session::Tick(machine::TypeAheadBuffer& buffer) {
  // Keys typed at the display are no input when standard input is redirected.
  if (display_.ReceiveNowAndThen(buffer) && streams_.input_redirected()) buffer.Clear();
}

int Session::ReadInputByte(machine::TypeAheadBuffer& buffer) {
  display_.ShowPendingFrame();
  // Nothing shown: nothing to keep alive, the wait sleeps at the input.
  if (display_.shows_nothing()) return streams_.ReadByte();
  for (;;) {
    if (const std::optional<int> byte = streams_.ReadByteIfThere()) return *byte;
    // The display is kept alive (its redraws, its close button) while the input is quiet: the
    // wait sleeps until either has something. Keys typed at the display are not input.
    display_.ReceiveUntilReadable(buffer, StandardStreams::kInputFd);
    buffer.Clear();
    if (display_.closed()) return -1;
  }
}

void Session::EndSequenceBegins(const machine::Pc& pc) {
  // The change still waiting is presented: the recording ends with the picture of the snapshot.
  display_.ShowPendingFrame();
  end_files_.Write(pc, display_.shown(), display_.pace_schedule().now());
}

void Session::Finish() {
  display_.StopPacing();
  display_.ShowPendingFrame();
  display_.GiveBack();
}

}  // namespace host
