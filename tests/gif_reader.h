#pragma once
// Reads an animated GIF back with giflib: what a player shows at its end, and each frame's timing.
#include <gif_lib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "tests/png_reader.h"

namespace test {

struct FilmFrame {
  int left = 0;  // the frame's rectangle in the film
  int top = 0;
  int width = 0;
  int height = 0;
  int delay_cs = 0;  // how long it stands, in centiseconds
  int disposal = DISPOSAL_UNSPECIFIED;
};

struct Film {
  int width = 0;
  int height = 0;
  std::vector<FilmFrame> frames;
  bool loops = false;                      // it has a looping (application) extension
  std::vector<machine::Rgb> last_picture;  // every frame drawn in turn, as a player shows the end
};

inline bool HasLoopExtension(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i < count; ++i) {
    if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount >= 11 &&
        std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0) {
      return true;
    }
  }
  return false;
}

// Reads the film at path; false when giflib cannot. each_frame, when given, sees the picture a
// player shows after each frame.
inline bool ReadFilm(const std::string& path, Film& film,
                     const std::function<void(const std::vector<machine::Rgb>&)>& each_frame = {}) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  film.width = gif->SWidth;
  film.height = gif->SHeight;
  film.last_picture.assign(static_cast<size_t>(film.width * film.height), machine::Rgb{});
  film.loops = HasLoopExtension(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  bool inside = true;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    film.loops = film.loops || HasLoopExtension(image.ExtensionBlocks, image.ExtensionBlockCount);
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, k, &control);
    const GifImageDesc& where = image.ImageDesc;
    film.frames.push_back({where.Left, where.Top, where.Width, where.Height, control.DelayTime,
                           control.DisposalMode});
    const ColorMapObject* colours = where.ColorMap != nullptr ? where.ColorMap : gif->SColorMap;
    if (where.Left + where.Width > film.width || where.Top + where.Height > film.height ||
        colours == nullptr) {
      inside = false;
      continue;
    }
    for (int y = 0; y < where.Height; ++y) {
      for (int x = 0; x < where.Width; ++x) {
        const int index = image.RasterBits[y * where.Width + x];
        if (index == control.TransparentColor || index >= colours->ColorCount) continue;
        const GifColorType& colour = colours->Colors[index];
        film.last_picture[static_cast<size_t>((where.Top + y) * film.width + where.Left + x)] = {
            colour.Red, colour.Green, colour.Blue};
      }
    }
    if (each_frame) each_frame(film.last_picture);
  }
  DGifCloseFile(gif, &error);
  return inside;
}

// A graphics snapshot as the film shows it: each pixel two columns wide, and screen row y the
// film rows from y * 480 / 200 up to (y + 1) * 480 / 200.
inline std::vector<machine::Rgb> SnapshotAsFilm(const PalettePicture& snapshot) {
  std::vector<machine::Rgb> film;
  for (int y = 0; y < snapshot.height; ++y) {
    const int row_count = (y + 1) * 480 / snapshot.height - y * 480 / snapshot.height;
    for (int copy = 0; copy < row_count; ++copy) {
      for (int x = 0; x < snapshot.width; ++x) {
        const machine::Rgb colour =
            snapshot.palette[snapshot.indices[static_cast<size_t>(y * snapshot.width + x)]];
        film.push_back(colour);
        film.push_back(colour);
      }
    }
  }
  return film;
}

}  // namespace test
