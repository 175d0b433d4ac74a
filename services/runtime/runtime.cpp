#include "services/runtime/runtime.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "machine/cp437.h"
#include "services/runtime/console.h"
#include "services/runtime/messages.h"

namespace mirval {
namespace {

constexpr machine::Keystroke kCtrlBreakEntry{0, 0};
// The key prompt's short pause before it discards what was typed ahead.
constexpr std::chrono::milliseconds kPromptPause{200};
// The host's keyboard is always the enhanced one: its extended keys are marked as such.
constexpr bool kEnhancedKeyboard = true;

std::string HexWord(uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

}  // namespace

std::optional<uint16_t> LookUpLineLabel(std::span<const LineLabel> table, uint16_t offset) {
  std::optional<LineLabel> best;
  for (const LineLabel& entry : table) {
    if (entry.code_position >= offset) continue;
    if (!best || entry.code_position > best->code_position ||
        (entry.code_position == best->code_position && entry.label > best->label)) {
      best = entry;
    }
  }
  if (!best) return std::nullopt;
  return best->label;
}

std::string ComposeReport(FailureCode code, FailureLocation location, const ModuleRecord& module) {
  std::string report(kLineEnd);
  if (code.failure_class == FailureClass::kLowLevel) {
    report += report_piece::kRunTimeError;
    report += MessageOf(code);
    report += kLineEnd;
    report += LowLevelDashLine(code);
    report += kLineEnd;
    return report;
  }
  report += MessageOf(code);
  if (code.failure_class == FailureClass::kStartup) return report;
  report += report_piece::kIn;
  if (const auto label = LookUpLineLabel(module.line_labels, location.offset)) {
    report += report_piece::kLine;
    report += std::to_string(*label);
    report += report_piece::kOf;
  }
  report += report_piece::kModule;
  std::string name(module.name.substr(0, 8));
  name.resize(8, ' ');
  report += name;
  report += report_piece::kAtAddress;
  report += HexWord(location.segment);
  report += ':';
  report += HexWord(location.offset);
  report += kLineEnd;
  return report;
}

Runtime::Runtime(machine::Pc& pc, ModuleRecord module) : pc_(pc), module_(module) {
  // Closing the display ends the program as its normal end does.
  pc_.SetCloseHandler([this] { EndProgram(); });
}

std::optional<std::string> Runtime::PollKey() {
  if (pc_.input_redirected()) {
    const int byte = pc_.ReadInputByte();
    if (byte < 0) return std::nullopt;
    return std::string(1, static_cast<char>(byte));
  }
  for (;;) {
    const auto keystroke = pc_.TakeKeystroke();
    if (!keystroke) return std::string();
    // A discarded Ctrl+Break entry lets the next waiting keystroke through.
    if (*keystroke == kCtrlBreakEntry) continue;
    return ClassifyKeystroke(*keystroke, kEnhancedKeyboard);
  }
}

void Runtime::EndProgram() {
  FinishProgram();
  FinishEnd();
}

void Runtime::FinishProgram() {
  pc_.BeginEndSequence();
  if (file_closer_) file_closer_();
  GiveBackDisplay();
}

void Runtime::ReportFailure(const Failure& failure) {
  const FailureCode code = failure.code();
  const auto failure_class = code.failure_class;
  // A failure is not a success to a script: 1, or the low-level failures' own code.
  exit_code_ = failure_class == FailureClass::kLowLevel ? 255 : 1;
  failure_note_ = DescribeFailure(failure);
  WriteConsole(ComposeReport(code, failure.location(), module_));
  if (file_closer_) file_closer_();
  if ((failure_class == FailureClass::kRunTime || failure_class == FailureClass::kFatal) &&
      !pc_.input_redirected() && !pc_.output_redirected()) {
    KeyPrompt();
  }
  pc_.BeginEndSequence();
  if (failure_class != FailureClass::kStartup) GiveBackDisplay();
  FinishEnd();
}

void Runtime::KeyPrompt() {
  WriteConsole(kLineEnd);
  WriteConsole(report_piece::kHitAnyKey);
  const auto until = std::chrono::steady_clock::now() + kPromptPause;
  for (auto left = kPromptPause; left.count() > 0;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(
           until - std::chrono::steady_clock::now())) {
    pc_.TakeKeystroke(static_cast<int>(left.count()));
  }
  pc_.DiscardTypeAhead();
  while (!pc_.TakeKeystroke()) {
  }
  WriteConsole(kLineEnd);
}

void Runtime::GiveBackDisplay() {
  if (!pc_.display_used()) return;
  // Setting the start-up text mode again clears the screen.
  if (pc_.in_graphics()) pc_.LeaveGraphics();
  machine::TextScreen& screen = pc_.text_screen();
  screen.FillRow(screen.height, machine::kBlankCell);
  screen.cursor_visible = true;
  pc_.ShowText();
}

void Runtime::FinishEnd() {
  throw machine::RunEnded::WithExitCode(exit_code_);
}

// The text goes out in one write, not one for each byte: a reader sees it whole.
void Runtime::WriteConsole(std::string_view text) {
  if (pc_.output_redirected()) {
    pc_.WriteOutput(text);
    return;
  }
  for (const char byte : text) {
    const auto character = static_cast<uint8_t>(byte);
    if (pc_.in_graphics() && graphics_console_ != nullptr) {
      graphics_console_->WriteConsoleCharacter(character);
    } else {
      WriteTextScreenCharacter(character);
    }
  }
  // Nothing is shown: the report still reaches the person through standard output.
  if (pc_.presenter_shows_nothing()) pc_.WriteOutput(text);
  if (!pc_.in_graphics()) pc_.ShowText();
}

void Runtime::WriteTextScreenCharacter(uint8_t character) {
  machine::TextScreen& screen = pc_.text_screen();
  auto line_feed = [&screen] {
    if (screen.cursor_row < screen.height) {
      ++screen.cursor_row;
      return;
    }
    // The console scrolls the whole screen at its bottom row.
    screen.ScrollUp(1, screen.height, machine::kBlankCell);
  };
  switch (character) {
    case machine::kCarriageReturn:
      screen.cursor_column = 1;
      return;
    case machine::kLineFeed:
      line_feed();
      return;
    case machine::kBell:
      return;
    case machine::kBackspaceCode:
      if (screen.cursor_column > 1) --screen.cursor_column;
      return;
    default:
      break;
  }
  screen.At(screen.cursor_row, screen.cursor_column).character = character;
  if (++screen.cursor_column > screen.width) {
    screen.cursor_column = 1;
    line_feed();
  }
}

FailureNote DescribeFailure(const Failure& failure) {
  const FailureSubject& subject = failure.subject();
  const std::string message(MessageOf(failure.code()));
  FailureNote note;
  if (!subject.file.empty() && !subject.system_reason.empty()) {
    note.text = subject.file + " cannot be opened: " + subject.system_reason;
  } else if (!subject.file.empty() && subject.line == 0 &&
             (failure.code() == error::kFileNotFound || failure.code() == error::kPathNotFound)) {
    note.text = subject.file + " not found";
    note.file_missing = true;
    note.directory_note = subject.directory_note;
  } else if (!subject.file.empty() && subject.line > 0) {
    note.text = subject.file + " line " + std::to_string(subject.line) + ": " + message;
  } else if (!subject.file.empty()) {
    note.text = subject.file + ": " + message;
  } else if (subject.glyph) {
    note.text = "glyph " + std::to_string(*subject.glyph);
    const uint8_t character = subject.character;
    if (character >= 0x20 && character < 0x7F) {
      note.text += " (\"" + std::string(1, static_cast<char>(character)) + "\")";
    }
    note.text += ": " + message;
  } else {
    note.text = message;
  }
  return note;
}

ProgramOutcome RunProgram(Runtime& runtime, const std::function<void()>& body) {
  // A program that returns has come to its normal end, which needs no unwinding: the first
  // exception of a run costs tens of microseconds, a tenth of its work. An end met deeper (the
  // display closed, the report) unwinds to here; closing the display during the report's key
  // prompt ends it too, with the report's exit code.
  int exit_code = 0;
  try {
    try {
      FailingOnMemory(error::kOutOfMemory, FailureLocation{}, [&] {
        body();
        runtime.FinishProgram();
        exit_code = runtime.exit_code_;
      });
    } catch (const Failure& failure) {
      runtime.ReportFailure(failure);
    }
  } catch (const machine::RunEnded& end) {
    if (end.by_signal()) throw;
    exit_code = end.exit_code();
  }
  return ProgramOutcome{exit_code, runtime.failure_note_};
}

}  // namespace mirval
