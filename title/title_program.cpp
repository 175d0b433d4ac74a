/*
 * Draws a title card in the variant's display mode, animates it with XOR block moves, then polls
 * until a key or the end of input. The font is loaded into the glyph table and pen that the
 * renderer holds by reference, so loading has to come before the texts. The moves then capture
 * areas of the finished picture into one shared buffer and place them again.
 */
#include "title/title_program.h"

#include <string_view>

#include "title/card_layout.h"

namespace mirval {
namespace {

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
  // The runtime receives the address of a member and a callback that captures this, so the object
  // must outlive their use.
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
  WaitForKey();
}

void TitleProgram::DrawCard() {
  EnterTitleMode(raster_, variant_);
  LoadFont();
  TitleSequence();
}

void TitleProgram::LoadFont() {
  // The qualifier is needed: unqualified, the name would find this member function instead of the
  // free one.
  mirval::LoadFont(items_, glyphs_, pen_);
}

void TitleProgram::TitleSequence() {
  DrawTitleTexts();
  RunBlockMoves();
}

void TitleProgram::DrawTitleTexts() {
  for (size_t number = 0; number < kTitleTexts.size(); ++number) {
    // RenderText advances the shared pen, so it is set afresh before each text.
    SetPenForTitleText(pen_, number, variant_);
    renderer_.RenderText(kTitleTexts[number].text);
  }
}

void TitleProgram::Capture(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  raster_.SetFirstPoint(left, top);
  raster_.SetSecondPoint(right, bottom);
  // Each capture reuses the same buffer, so a move must finish all its legs before the next
  // capture.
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
  for (const BlockMove& move : kBlockMoves) {
    const BlockArea& area = move.capture;
    Capture(area.left, area.top, area.right, area.bottom);
    // Each step places the block at its old position, which erases it, then at the new one.
    for (size_t leg_number = 0; leg_number < move.leg_count; ++leg_number) {
      const BlockLeg& leg = move.legs[leg_number];
      for (move_counter_ = leg.first; LegGoesOn(leg, move_counter_);
           move_counter_ = static_cast<int16_t>(move_counter_ + leg.step)) {
        // The block must already stand one step before the leg's first value: with first 10 and
        // step 2, the first pass erases at 8 and draws at 10.
        const BlockPlace before = PlaceAt(leg, move_counter_ - leg.step);
        const BlockPlace now = PlaceAt(leg, move_counter_);
        Step(before.x, before.y, now.x, now.y);
      }
    }
  }
}

void TitleProgram::WaitForKey() {
  // Any key the poll returns ends the wait, and the end of redirected input; a discarded key
  // does not.
  for (;;) {
    const std::optional<std::string> key = runtime_.PollKey();
    if (!key || !key->empty()) return;
  }
}

}  // namespace mirval
