#pragma once
// Process-level services shared by the three programs: the keyboard poll, the normal end and the
// failure report with its key prompt.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/keys.h"
#include "machine/pc.h"
#include "machine/run_end.h"
#include "services/runtime/failure.h"

namespace mirval {

// A label of the program's code: from code_position on, failures are reported with this label.
struct LineLabel {
  uint16_t code_position;
  uint16_t label;
};

// Each program's module name (exactly 8 characters) and its optional line-label table.
struct ModuleRecord {
  std::string_view name;
  std::span<const LineLabel> line_labels;
};

// The label whose code position is the greatest below the offset (the larger label on a tie).
std::optional<uint16_t> LookUpLineLabel(std::span<const LineLabel> table, uint16_t offset);

// The bytes the failure report writes, from its opening line end to its closing one.
std::string ComposeReport(FailureCode code, FailureLocation location, const ModuleRecord& module);

// What PollKey returns for one keystroke: 1 or 2 characters, or empty when it is discarded.
// enhanced: the enhanced keyboard is in use (codes 224 and 240 then mark extended keys).
std::string ClassifyKeystroke(machine::Keystroke keystroke, bool enhanced);

// Where console output lands while a graphics mode is in force.
class GraphicsConsole {
 public:
  virtual void WriteConsoleCharacter(uint8_t character) = 0;

 protected:
  ~GraphicsConsole() = default;
};

// What a person reads on standard error after a failure report: what failed, in their terms.
struct FailureNote {
  std::string text;            // "MIRVAL3.PCX line 12: Input past end of file"
  bool file_missing = false;   // the file was not found: where it was looked for belongs after it
  std::string directory_note;  // then: a directory that could not be looked in, and why
};

FailureNote DescribeFailure(const Failure& failure);

struct ProgramOutcome {
  int exit_code = 0;
  std::optional<FailureNote> failure;  // set after a failure report
};

class Runtime final {
 public:
  Runtime(machine::Pc& pc, ModuleRecord module);

  // Returns 0, 1 or 2 characters; never fails. From the keyboard it waits a few milliseconds at
  // most when nothing was typed; from redirected standard input it waits for the next byte. None
  // at the end of redirected input, which ends the program: the caller returns to RunProgram.
  [[nodiscard]] std::optional<std::string> PollKey();
  // The normal end, from anywhere in the run.
  [[noreturn]] void EndProgram();
  [[noreturn]] void ReportFailure(const Failure& failure);

  // The DOS console output: one character to standard output when it is redirected, else to the
  // screen at the hardware cursor (and to standard output too when nothing is shown).
  void WriteConsole(std::string_view text);

  void SetGraphicsConsole(GraphicsConsole* console) { graphics_console_ = console; }
  // Closes the program's open files at the end.
  void SetFileCloser(std::function<void()> closer) { file_closer_ = std::move(closer); }

  bool input_redirected() const { return pc_.input_redirected(); }
  bool output_redirected() const { return pc_.output_redirected(); }
  machine::Pc& pc() { return pc_; }

 private:
  void WriteTextScreenCharacter(uint8_t character);
  void KeyPrompt();
  void GiveBackDisplay();
  // EndProgram's work, without leaving: what a program that returns to RunProgram still needs.
  void FinishProgram();
  [[noreturn]] void FinishEnd();

  machine::Pc& pc_;
  ModuleRecord module_;
  GraphicsConsole* graphics_console_ = nullptr;
  std::function<void()> file_closer_;
  int exit_code_ = 0;                        // what the end returns: set by a failure report
  std::optional<FailureNote> failure_note_;  // what the report was about

  friend ProgramOutcome RunProgram(Runtime& runtime, const std::function<void()>& body);
};

// Runs a program's body, reports any failure it raises and ends the program. The way out by a
// signal (machine::RunEnded::AsSignal) passes on to the entry.
ProgramOutcome RunProgram(Runtime& runtime, const std::function<void()>& body);

}  // namespace mirval
