#pragma once
// What differs between the two graphic builds of the title program.
#include <array>
#include <cstdint>
#include <string_view>

namespace mirval {

enum class PaletteStep : uint8_t { kNone, kBackgroundZeroPaletteOne };

struct DisplayVariant {
  std::string_view module_name;         // exactly 8 characters
  int16_t mode_selector;                // given to SetDisplayMode
  int16_t colour_switch;                // given to SetDisplayMode
  PaletteStep palette_step;             // after the mode is set
  std::array<int16_t, 7> text_colours;  // DrawColour of the seven title texts, in order
};

inline constexpr DisplayVariant kFourColourVariant{
    "CGAMIRV ", 1, 0, PaletteStep::kBackgroundZeroPaletteOne, {1, 1, 2, 1, 3, 3, 3}};
inline constexpr DisplayVariant kSixteenColourVariant{
    "EGAMIRV ", 7, 0, PaletteStep::kNone, {10, 10, 9, 12, 14, 14, 14}};

static_assert(kFourColourVariant.module_name.size() == 8);
static_assert(kSixteenColourVariant.module_name.size() == 8);

}  // namespace mirval
