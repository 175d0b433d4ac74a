#pragma once
// The page's presenter: the PC's screen on the page's canvas, keys from the page's key events.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/presenter.h"
#include "machine/screen.h"

namespace host {

// A screen as the canvas holds it: the graphics picture at its 320 x 200 pixels, the text screen
// as the text snapshot draws it; the page shows either as a 4:3 picture, sharp.
struct PagePicture {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> rgba;  // red, green, blue, alpha for each pixel, row by row
};
PagePicture PictureOf(const machine::GraphicsScreen& screen);
PagePicture PictureOf(const machine::TextScreen& screen);

std::unique_ptr<Presenter> MakePagePresenter();

}  // namespace host
