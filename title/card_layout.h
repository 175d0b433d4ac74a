#pragma once
// The title card's layout: its seven texts and where each is drawn, then the six blocks of the
// picture that move, each captured once and placed by exclusive-or along its legs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "title/display_variant.h"
#include "title/glyph_table.h"
#include "title/renderer.h"

namespace mirval {

struct TitleText {
  std::string_view text;
  int16_t pen_x;
  int16_t pen_y;
  int16_t box_colour;
  int16_t glyph_bank;  // 0 keeps the bank of the text before
};

// The seven texts of the card, drawn in this order; their colours come from the variant.
inline constexpr std::array<TitleText, 7> kTitleTexts{{
    {"Varbek", 50, 10, kNoBox, 128},
    {"Software", 150, 10, kNoBox, 127},
    {"Presenterar", 90, 30, kNoBox, 0},
    {"MIRVAL III", 80, 60, kNoBox, 0},
    {"For ", 78, 90, kNoBox, 0},
    {"  \"", 78, 90, kNoBox, 0},
    {"{}~ PC", 128, 90, kNoBox, 128},
}};

// Sets the pen as the card sets it before drawing text `number`: its place, colour, box and bank.
void SetPenForTitleText(TextPen& pen, size_t number, const DisplayVariant& variant);

// A rectangle of the screen, both corners in it.
struct BlockArea {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// One leg of a block's way: the counter goes from `first` to at most `last` by `step`; at each
// count the block is placed where the count before left it (which erases it) and then at the
// count. The counter is x across, else y; the other coordinate is `fixed`.
struct BlockLeg {
  bool across;
  int16_t fixed;
  int16_t first;
  int16_t last;
  int16_t step;
};

struct BlockMove {
  BlockArea capture;
  std::array<BlockLeg, 2> legs;
  size_t leg_count;
};

inline constexpr std::array<BlockMove, 6> kBlockMoves{{
    // 1: the title line slides right.
    {{80, 60, 200, 80}, {{{true, 60, 84, 199, 4}}}, 1},
    // 2: the maker's line slides down.
    {{50, 10, 280, 30}, {{{false, 50, 20, 170, 10}}}, 1},
    // 3: the machine line jumps down once (a copy placed below it, then the line erased), then
    // climbs to the top.
    {{78, 90, 220, 110}, {{{false, 78, 90, 90, -5}, {false, 78, 90, 10, -5}}}, 2},
    // 4: the right part of the title row goes down, then left.
    {{190, 60, 319, 80}, {{{false, 190, 65, 140, 5}, {true, 140, 185, 85, -5}}}, 2},
    // 5: the maker's line comes back up.
    {{50, 170, 250, 190}, {{{false, 50, 165, 50, -5}}}, 1},
    // 6: the title is lifted.
    {{85, 140, 215, 160}, {{{false, 85, 135, 80, -5}}}, 1},
}};

// True while the counter has not gone past the leg's last count.
constexpr bool LegGoesOn(const BlockLeg& leg, int count) {
  return leg.step > 0 ? count <= leg.last : count >= leg.last;
}

struct BlockPlace {
  int16_t x;
  int16_t y;
};

// Where the block is placed at `count` of the leg.
constexpr BlockPlace PlaceAt(const BlockLeg& leg, int count) {
  const auto counter = static_cast<int16_t>(count);
  return leg.across ? BlockPlace{counter, leg.fixed} : BlockPlace{leg.fixed, counter};
}

// Where the block stays once its move is done: its last leg's last count.
constexpr BlockPlace FinalPlace(const BlockMove& move) {
  const BlockLeg& leg = move.legs[move.leg_count - 1];
  int count = leg.first;
  while (LegGoesOn(leg, count + leg.step)) count += leg.step;
  return PlaceAt(leg, count);
}

}  // namespace mirval
