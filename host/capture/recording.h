#pragma once
// The recording of a run (MIRVAL_RECORD): every frame the display presents, with the pace time it
// is presented at, written at the end as an animated GIF that is played once.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/picture_fit.h"
#include "machine/screen.h"

struct GifFileType;  // giflib's, in the writing of the film
struct ColorMapObject;

namespace host {

class Recorder final {
 public:
  using Duration = std::chrono::microseconds;
  // How long the last frame stands before the film ends.
  static constexpr Duration kLastFrameHold{3000000};
  // The graphics picture in the film: 4:3, each PC pixel two columns wide and two or three rows
  // tall in turn (row y of the screen becomes rows y * 480 / 200 up to (y + 1) * 480 / 200).
  static constexpr int kGraphicsWidthPx = 640;
  static constexpr int kGraphicsHeightPx = machine::ShownHeightOf(kGraphicsWidthPx);

  // A frame the display presents at pace_time, which is never before the last frame's.
  void AddGraphics(const machine::GraphicsScreen& screen, Duration pace_time);
  // The text screen drawn as the text snapshot draws it.
  void AddText(const machine::TextScreen& screen, Duration pace_time);

  // Writes the film to path; false with the reason when it cannot be written.
  bool Write(const std::string& path, std::string* why) const;

  // The frames of the film: a picture presented unchanged is no frame of its own, the frame
  // before stands for its time too.
  size_t frame_count() const { return frames_.size(); }

 private:
  // A whole picture at its own resolution.
  struct Picture {
    bool graphics = false;  // graphics pixels are scaled to 640 x 480 in the film; text is not
    int width_px = 0;
    int height_px = 0;
    std::vector<uint8_t> colours;       // the colour number of each pixel, row by row
    std::vector<machine::Rgb> palette;  // the colour each number shows (4 or 16 entries)
  };
  // One frame: the rectangle of its picture that changed since the frame before, in the
  // picture's own pixels; the whole picture when its size, kind or palette changed.
  struct Frame {
    Duration pace_time{0};  // when the display presents it
    bool graphics = false;  // as in Picture
    bool whole = false;     // covers the whole film: the first frame, or one after a mode change
    machine::Rect area;     // the rectangle, in picture pixels
    std::vector<uint8_t> colours;       // the rectangle's colour numbers, row by row
    std::vector<bool> unchanged;        // by pixel of the rectangle: as in the frame before
    std::vector<machine::Rgb> palette;  // as in Picture
  };

  // What the frames of a film share: its size, and its own colour table (the last frame's colours).
  struct Film {
    int width_px = 0;
    int height_px = 0;
    const std::vector<machine::Rgb>* palette = nullptr;
    const ColorMapObject* colours = nullptr;  // the palette as giflib's colour table
    int table_size = 0;                       // the entries of that table
  };

  void Add(Picture picture, Duration pace_time);
  // The film's size: that of its largest picture.
  void SizeFilm(Film& film) const;
  // Writes one frame, its pixels left as they were transparent or drawn again; false when giflib
  // fails.
  static bool PutFrame(GifFileType* gif, const Frame& frame, int delay_cs, bool transparent,
                       const Film& film);
  // The frame's bytes in the film, made both with the pixels it leaves as they were transparent
  // and without in a scratch film: the smaller. Nothing when giflib fails (*error says why).
  static std::optional<std::string> SmallerFrame(const Frame& frame, int delay_cs, const Film& film,
                                                 int* error);

  Picture last_;               // the picture of the last frame added
  std::vector<Frame> frames_;  // the film so far, a picture that did not change no frame of its own
  Duration last_pace_time_{0};  // when the last picture was presented, a frame of its own or not
};

}  // namespace host
