#pragma once
// A PC that shows nothing, its raster in the graphics mode of one of the two title programs,
// with the stroke interpreter that draws on it.
#include "host/session.h"
#include "services/raster/raster.h"
#include "services/strokes/strokes.h"
#include "title/display_variant.h"
#include "title/title_program.h"

namespace mirval::fonttool {

class HeadlessScreen final {
 public:
  // Sets the mode as the program of the variant starts: mode, palette, cleared screen.
  explicit HeadlessScreen(const DisplayVariant& variant)
      : raster_(offscreen_.pc), strokes_(raster_) {
    EnterTitleMode(raster_, variant);
  }

  Raster& raster() { return raster_; }
  StrokeInterpreter& strokes() { return strokes_; }

 private:
  host::OffscreenPc offscreen_;
  Raster raster_;
  StrokeInterpreter strokes_;
};

// The variant whose mode has this many colours (4 or 16).
inline const DisplayVariant& VariantWithColours(int colours) {
  return colours == 4 ? kFourColourVariant : kSixteenColourVariant;
}

}  // namespace mirval::fonttool
