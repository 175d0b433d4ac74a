#include "title/title_program.h"

#include <string_view>

namespace mirval {
namespace {

struct TitleText {
  std::string_view text;
  int16_t pen_x;
  int16_t pen_y;
  int16_t box_colour;
  int16_t glyph_bank;  // 0 keeps the bank of the text before
};

// The seven texts of the card, drawn in this order; their colours come from the variant.
constexpr std::array<TitleText, 7> kTitleTexts{{
    {"Varbek", 50, 10, kNoBox, 128},
    {"Software", 150, 10, kNoBox, 127},
    {"Presenterar", 90, 30, kNoBox, 0},
    {"MIRVAL III", 80, 60, kNoBox, 0},
    {"For ", 78, 90, kNoBox, 0},
    {"  \"", 78, 90, kNoBox, 0},
    {"{}~ PC", 128, 90, kNoBox, 128},
}};

constexpr int16_t kXor = static_cast<int16_t>(PlaceAction::kXor);

}  // namespace

TitleProgram::TitleProgram(const DisplayVariant& variant, Runtime& runtime)
    : variant_(variant),
      runtime_(runtime),
      raster_(runtime.pc()),
      console_(raster_),
      strokes_(raster_),
      items_(runtime.pc().disk()),
      renderer_(raster_, strokes_, glyphs_, pen_) {
  runtime_.SetGraphicsConsole(&console_);
  runtime_.SetFileCloser([this] {
    // The program is ending already: a close that fails has nothing left to report to.
    try {
      items_.CloseItemFile({});
    } catch (const Failure&) {
    }
  });
}

void EnterTitleMode(Raster& raster, const DisplayVariant& variant) {
  raster.SetDisplayMode(variant.mode_selector, variant.colour_switch);
  if (variant.palette_step == PaletteStep::kBackgroundZeroPaletteOne) raster.SelectPalette(0, 1);
  raster.ClearScreen();
}

void TitleProgram::Run() {
  DrawCard();
  WaitKeyAndEnd();
}

void TitleProgram::DrawCard() {
  EnterTitleMode(raster_, variant_);
  LoadFont();
  TitleSequence();
}

void TitleProgram::LoadFont() {
  mirval::LoadFont(items_, glyphs_, pen_);
}

void TitleProgram::TitleSequence() {
  DrawTitleTexts();
  RunBlockMoves();
}

void TitleProgram::DrawTitleTexts() {
  for (size_t number = 0; number < kTitleTexts.size(); ++number) {
    const TitleText& title = kTitleTexts[number];
    pen_.x = title.pen_x;
    pen_.y = title.pen_y;
    pen_.draw_colour = variant_.text_colours[number];
    pen_.box_colour = title.box_colour;
    if (title.glyph_bank != 0) pen_.glyph_bank = title.glyph_bank;
    renderer_.RenderText(title.text);
  }
}

void TitleProgram::Capture(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  raster_.SetFirstPoint(left, top);
  raster_.SetSecondPoint(right, bottom);
  raster_.CaptureBlock(block_buffer_, kBlockBufferBytes);
}

void TitleProgram::Place(int16_t x, int16_t y) {
  raster_.SetFirstPoint(x, y);
  raster_.PlaceBlock(block_buffer_, kXor);
}

void TitleProgram::Step(int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y) {
  runtime_.pc().PairNextChanges();
  Place(from_x, from_y);
  Place(to_x, to_y);
}

void TitleProgram::RunBlockMoves() {
  // Each step places the block at its old position, which erases it, then at the new one.
  // 1: the title line slides right.
  Capture(80, 60, 200, 80);
  for (move_counter_ = 84; move_counter_ <= 199; move_counter_ += 4) {
    Step(move_counter_ - 4, 60, move_counter_, 60);
  }
  // 2: the maker's line slides down.
  Capture(50, 10, 280, 30);
  for (move_counter_ = 20; move_counter_ <= 170; move_counter_ += 10) {
    Step(50, move_counter_ - 10, 50, move_counter_);
  }
  // 3: the machine line jumps down once (a copy placed below it, then the line erased), then
  // climbs to the top.
  Capture(78, 90, 220, 110);
  Step(78, 95, 78, 90);
  for (move_counter_ = 90; move_counter_ >= 10; move_counter_ -= 5) {
    Step(78, move_counter_ + 5, 78, move_counter_);
  }
  // 4: the right part of the title row goes down, then left.
  Capture(190, 60, 319, 80);
  for (move_counter_ = 65; move_counter_ <= 140; move_counter_ += 5) {
    Step(190, move_counter_ - 5, 190, move_counter_);
  }
  for (move_counter_ = 185; move_counter_ >= 85; move_counter_ -= 5) {
    Step(move_counter_ + 5, 140, move_counter_, 140);
  }
  // 5: the maker's line comes back up.
  Capture(50, 170, 250, 190);
  for (move_counter_ = 165; move_counter_ >= 50; move_counter_ -= 5) {
    Step(50, move_counter_ + 5, 50, move_counter_);
  }
  // 6: the title is lifted.
  Capture(85, 140, 215, 160);
  for (move_counter_ = 135; move_counter_ >= 80; move_counter_ -= 5) {
    Step(85, move_counter_ + 5, 85, move_counter_);
  }
}

void TitleProgram::WaitKeyAndEnd() {
  // Any key the poll returns ends the program; a discarded one does not.
  while (runtime_.PollKey().empty()) {
  }
  runtime_.EndProgram();
}

}  // namespace mirval
