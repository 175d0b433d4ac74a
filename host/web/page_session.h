#pragma once
// A run's connection of the emulated PC to the page: the display on the page's canvas with the
// pace and hurry of every host, console output to the page's log, and the end's picture kept for
// the page to show and save. The page has no standard input and writes no files.
#include <memory>
#include <string>

#include "host/display.h"
#include "host/run.h"
#include "host/settings.h"

namespace host {

class PageSession final : public RunSession {
 public:
  explicit PageSession(const Settings& settings);
  ~PageSession() { display_.GiveBack(); }
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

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
  void Tick(machine::TypeAheadBuffer& buffer) override { display_.ReceiveNowAndThen(buffer); }
  int ReadInputByte(machine::TypeAheadBuffer&) override { return -1; }
  void WriteOutput(std::string_view bytes) override;
  bool input_redirected() const override { return false; }
  bool output_redirected() const override { return false; }
  bool shows_nothing() const override { return false; }
  bool closed() const override { return false; }
  void EndSequenceBegins(const machine::Pc& pc) override;

  // RunSession
  void Finish() override;
  void GiveBack() override { display_.GiveBack(); }
  const std::string& end_file_problem() const override { return no_problem_; }

 private:
  Display display_;
  const std::string no_problem_;  // the page writes no files
};

}  // namespace host
