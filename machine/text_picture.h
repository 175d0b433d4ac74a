#pragma once
// The text screen as a picture of standard colour numbers: what the text snapshot, the recording
// and the page show of it.
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace machine {

// Each cell 8 x 16 pixels: the console font with every row doubled, as text modes stand taller.
struct TextPicture {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> colours;  // a standard colour number for each pixel, row by row
};
TextPicture DrawTextScreen(const TextScreen& screen);

}  // namespace machine
