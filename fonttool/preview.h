#pragma once
// The live preview: the card (or every glyph) drawn with a font in the window or the terminal, as
// the title programs show it, drawn again whenever the font file is saved.
#include <filesystem>

#include "title/display_variant.h"

namespace mirval::fonttool {

struct PreviewRequest {
  std::filesystem::path font;
  const DisplayVariant* variant = &kSixteenColourVariant;  // the program whose mode is shown
  bool sheet = false;                                      // every glyph instead of the card
};

struct PreviewOutcome {
  int exit_code = 0;
  bool interrupted = false;  // Ctrl+C came twice: the process is to end as SIGINT ends it
};

// Runs until q, Esc or Ctrl+C is typed or the window is closed; reads the font only, through a
// private drive C: whose MIRVAL3.PCX is a link to it. After every drawing that fails, check's
// lines go to standard error. Throws host::SettingsError for a bad setting, ToolError when
// nothing can be shown.
PreviewOutcome RunPreview(const PreviewRequest& request);

}  // namespace mirval::fonttool
