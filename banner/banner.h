#pragma once
// MONOMIRV: the title as a banner of block letters in shade characters on the text screen, for
// displays without graphics.
#include <array>
#include <cstdint>
#include <string_view>

#include "services/runtime/console.h"
#include "services/runtime/runtime.h"

namespace mirval {

inline constexpr int kBannerRowCount = 20;

// The banner, top row first: the title word in block letters of asterisks (rows 1 to 7, each 74
// characters), three empty rows, and the Roman numeral three (rows 11 to 20).
extern const std::array<std::string_view, kBannerRowCount> kBannerRows;

// The source lines of banner.cpp at which the program's labelled stretches begin; a failure is
// reported with the label of the stretch its call stands in.
namespace banner_label_line {
extern const uint16_t kReadRow;       // label 1: reading a row, choosing each output character
extern const uint16_t kAdvanceShade;  // label 3: advancing the ShadeCycle
extern const uint16_t kPrint;         // label 4: printing the character, the line end after a row
extern const uint16_t kRows;          // label 2: the BannerRows
extern const uint16_t kKeyWait;       // label 6: the key wait and the end
}  // namespace banner_label_line

// The LineLabelTable: the stretches above, in code order.
extern const std::array<LineLabel, 5> kBannerLineLabels;

// MONOMIRV's module name and its LineLabelTable.
ModuleRecord BannerModule();

class BannerProgram final {
 public:
  BannerProgram(Runtime& runtime, TextConsole& console);

  // The whole program: the banner, then a key; returns when the program is to end (RunProgram
  // ends it).
  void Run();
  // The screen cleared and the banner printed on it, row by row.
  void PrintBanner();

 private:
  void AdvanceShadeCycle();
  void PrintOutputCharacter();
  void EndRow();
  void WaitForKey();

  Runtime& runtime_;
  TextConsole& console_;
  int shade_cycle_ = 0;          // ShadeCycle: 0 to 3, restarting at every row
  char output_character_ = ' ';  // a blank, or the shade character for the ShadeCycle
};

}  // namespace mirval
