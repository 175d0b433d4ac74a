// The classification of keystrokes by the key poll.
#include <array>

#include "services/runtime/runtime.h"

namespace mirval {
namespace {

// The extended keys the poll recognises, by scan code.
constexpr std::array<bool, 256> MakeRecognisedScanCodes() {
  std::array<bool, 256> recognised{};
  auto mark = [&recognised](int first, int last) {
    for (int scan = first; scan <= last; ++scan) recognised[static_cast<size_t>(scan)] = true;
  };
  mark(3, 3);    // Ctrl+2, the null keystroke
  mark(15, 15);  // Shift+Tab
  mark(16, 25);  // Alt+Q .. Alt+P
  mark(30, 38);  // Alt+A .. Alt+L
  mark(44, 50);  // Alt+Z .. Alt+M
  mark(59, 68);  // F1 .. F10
  for (const int scan : {71, 72, 73, 75, 77, 79, 80, 81, 82, 83}) mark(scan, scan);  // cursor keys
  mark(84, 113);   // Shift, Ctrl and Alt with F1 .. F10
  mark(114, 119);  // Ctrl+PrtSc, Ctrl with Left, Right, End, PgDn, Home
  mark(120, 131);  // Alt+1 .. Alt+0, Alt+minus, Alt+equals
  mark(132, 132);  // Ctrl+PgUp
  mark(133, 140);  // F11, F12 and their Shift, Ctrl and Alt forms
  return recognised;
}

constexpr std::array<bool, 256> kRecognisedScanCodes = MakeRecognisedScanCodes();
static_assert(kRecognisedScanCodes[59] && !kRecognisedScanCodes[141] && !kRecognisedScanCodes[1]);

}  // namespace

std::string ClassifyKeystroke(machine::Keystroke keystroke, bool enhanced) {
  const uint8_t character = keystroke.character;
  const bool extended_marker = enhanced && (character == 224 || character == 240);
  // An ordinary character, control codes included.
  if (character != 0 && !extended_marker) return std::string(1, static_cast<char>(character));
  // The Ctrl+Break entry gives nothing.
  if (character == 0 && keystroke.scan == 0) return {};
  // An extended key: recognised ones give 0 and the scan code, the others nothing.
  if (kRecognisedScanCodes[keystroke.scan]) {
    return std::string{'\0', static_cast<char>(keystroke.scan)};
  }
  return {};
}

}  // namespace mirval
