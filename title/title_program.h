#pragma once
// The graphic title program: enters the variant's mode, loads the stroke font, draws and
// animates the title card, waits for a key and ends.
#include <array>
#include <cstdint>

#include "services/itemfile/itemfile.h"
#include "services/raster/raster.h"
#include "services/raster/raster_console.h"
#include "services/runtime/runtime.h"
#include "services/strokes/strokes.h"
#include "title/display_variant.h"
#include "title/glyph_table.h"
#include "title/renderer.h"

namespace mirval {

inline constexpr int kBlockBufferBytes = 5112;

// The variant's mode as the program starts it: the mode set, its palette chosen, the screen
// cleared.
void EnterTitleMode(Raster& raster, const DisplayVariant& variant);

class TitleProgram final {
 public:
  TitleProgram(const DisplayVariant& variant, Runtime& runtime);

  // Start-up, then the three stages; returns when the program is to end (RunProgram ends it).
  void Run();
  // All of Run before the wait for a key: the mode entered, the font loaded, the card drawn.
  void DrawCard();

  // The stages, each run once in this order.
  void LoadFont();
  void TitleSequence();
  void WaitForKey();
  // The two halves of the title sequence: the seven texts, then the six block moves.
  void DrawTitleTexts();
  void RunBlockMoves();

  Raster& raster() { return raster_; }
  const GlyphTable& glyphs() const { return glyphs_; }
  const TextPen& pen() const { return pen_; }

 private:
  void Capture(int16_t left, int16_t top, int16_t right, int16_t bottom);
  void Place(int16_t x, int16_t y);
  // One step of a move: the block placed at from (where it stands, which erases it), then at to;
  // the display shows the two placements as one change.
  void Step(int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y);

  const DisplayVariant& variant_;
  Runtime& runtime_;
  Raster raster_;
  RasterConsole console_;  // the console's output while the card is shown
  StrokeInterpreter strokes_;
  ItemReader items_;
  GlyphTable glyphs_;
  TextPen pen_;
  TextRenderer renderer_;
  BlockBuffer block_buffer_{kBlockBufferBytes};
  int16_t move_counter_ = 0;
};

}  // namespace mirval
