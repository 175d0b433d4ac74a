/*
 * Prints a fixed picture of asterisks and blanks as shaded characters, one character at a time,
 * then waits for a key. Run calls PrintBanner and WaitForKey in turn; the printing steps hand the
 * current shade and character to each other through two members rather than arguments. Constants
 * set from __LINE__ stand beside the stretches they mark, and a table at the end pairs them with
 * label numbers for failure reports.
 */
#include "banner/banner.h"

namespace mirval {
namespace {

// The shade character for each ShadeCycle value: light, medium and dark shade, full block.
constexpr std::array<char, 4> kShadeCharacters{'\xB0', '\xB1', '\xB2', '\xDB'};

}  // namespace

ModuleRecord BannerModule() {
  return {"MONOMIRV", kBannerLineLabels};
}

BannerProgram::BannerProgram(Runtime& runtime, TextConsole& console)
    : runtime_(runtime), console_(console) {}

void BannerProgram::Run() {
  PrintBanner();
  WaitForKey();
}

// The program's labelled stretches follow in code order: 1, 3, 4, 2, 6.

const uint16_t banner_label_line::kReadRow = __LINE__;
void BannerProgram::PrintBanner() {
  console_.ClearScreen();
  for (const std::string_view banner_row : kBannerRows) {
    shade_cycle_ = 0;
    for (const char banner_character : banner_row) {
      // Only blank or not blank matters here, so an asterisk itself is never printed. The shade is
      // read before the cycle advances: in the first row column 0 is blank, and the asterisks at
      // columns 1, 2 and 3 take entries 1, 2 and 3, medium shade to full block.
      output_character_ =
          banner_character == ' ' ? ' ' : kShadeCharacters[static_cast<size_t>(shade_cycle_)];
      AdvanceShadeCycle();
      PrintOutputCharacter();
    }
    EndRow();
  }
}

// __LINE__ gives the number of the line it stands on, so this definition must move together with
// the function below it.
const uint16_t banner_label_line::kAdvanceShade = __LINE__;
// Advances on blanks too, so the shade depends on the column alone.
void BannerProgram::AdvanceShadeCycle() {
  shade_cycle_ = (shade_cycle_ + 1) % 4;
}

const uint16_t banner_label_line::kPrint = __LINE__;
void BannerProgram::PrintOutputCharacter() {
  console_.PrintText(std::string_view(&output_character_, 1));
}

void BannerProgram::EndRow() {
  console_.PrintLineEnd();
}

const uint16_t banner_label_line::kRows = __LINE__;
const std::array<std::string_view, kBannerRowCount> kBannerRows{{
    " ***      ***  ******  *********    **        **       **       **        ",
    " ****    ****    **    **      **   **        **      ****      **        ",
    " ** **  ** **    **    **      **    **      **      **  **     **        ",
    " **  ****  **    **    *********      **    **      **    **    **        ",
    " **   **   **    **    **    **        **  **      **********   **        ",
    " **        **    **    **     **        ****      **        **  **        ",
    " **        **  ******  **      **        **       **        **  **********",
    "",
    "",
    "",
    "                            *********************",
    "                            *********************",
    "                               ***   ***   ***",
    "                               ***   ***   ***",
    "                               ***   ***   ***",
    "                               ***   ***   ***",
    "                               ***   ***   ***",
    "                               ***   ***   ***",
    "                            *********************",
    "                            *********************",
}};

const uint16_t banner_label_line::kKeyWait = __LINE__;
void BannerProgram::WaitForKey() {
  // Any key will do, or the end of redirected input; which key is of no interest.
  for (;;) {
    const std::optional<std::string> key = runtime_.PollKey();
    // An empty string means no key yet, so the loop polls again; a missing value ends the wait.
    if (!key || !key->empty()) return;
  }
}

const std::array<LineLabel, 5> kBannerLineLabels{{
    {banner_label_line::kReadRow, 1},
    {banner_label_line::kAdvanceShade, 3},
    {banner_label_line::kPrint, 4},
    {banner_label_line::kRows, 2},
    {banner_label_line::kKeyWait, 6},
}};

}  // namespace mirval
