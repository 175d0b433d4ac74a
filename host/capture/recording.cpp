#include "host/capture/recording.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/capture/output_file.h"
#include "host/capture/snapshot.h"
#include "machine/text_picture.h"

#ifdef MIRVAL_HAVE_RECORDING
#include <gif_lib.h>
#endif

namespace host {
namespace {

constexpr int kScreenWidthPx = machine::GraphicsScreen::kWidthPx;
constexpr int kScreenHeightPx = machine::GraphicsScreen::kHeightPx;
static_assert(Recorder::kGraphicsWidthPx == 2 * kScreenWidthPx);

// The rectangle of two pictures of the same size in which they differ; empty when they do not.
machine::Rect Difference(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                         int width_px, int height_px) {
  std::vector<machine::RowChange> changes(static_cast<size_t>(height_px));
  machine::FindRowChanges(before, after, width_px, changes);
  return machine::Enclosing(changes);
}

}  // namespace

void Recorder::AddGraphics(const machine::GraphicsScreen& screen, Duration pace_time) {
  Picture picture;
  picture.graphics = true;
  picture.width_px = kScreenWidthPx;
  picture.height_px = kScreenHeightPx;
  picture.colours.assign(screen.pixels.begin(), screen.pixels.end());
  for (int number = 0; number < screen.colour_count; ++number) {
    picture.palette.push_back(screen.ColourOf(static_cast<uint8_t>(number)));
  }
  Add(std::move(picture), pace_time);
}

void Recorder::AddText(const machine::TextScreen& screen, Duration pace_time) {
  machine::TextPicture text = machine::DrawTextScreen(screen);
  Picture picture;
  picture.width_px = text.width_px;
  picture.height_px = text.height_px;
  picture.colours = std::move(text.colours);
  picture.palette.assign(machine::kStandardColours.begin(), machine::kStandardColours.end());
  Add(std::move(picture), pace_time);
}

void Recorder::Add(Picture picture, Duration pace_time) {
  Frame frame;
  frame.pace_time = pace_time;
  frame.graphics = picture.graphics;
  frame.palette = picture.palette;
  // A new kind or size of picture, or new colours for every number, changes the whole film.
  frame.whole = frames_.empty() || picture.graphics != last_.graphics ||
                picture.width_px != last_.width_px || picture.height_px != last_.height_px ||
                picture.palette != last_.palette;
  machine::Rect changed{0, 0, picture.width_px, picture.height_px};
  if (!frame.whole) {
    changed = Difference(last_.colours, picture.colours, picture.width_px, picture.height_px);
    // Nothing changed: the frame still stands for its time, as one unchanged pixel.
    if (changed.empty()) changed = {0, 0, 1, 1};
  }
  frame.area = changed;
  frame.colours.reserve(static_cast<size_t>(changed.width) * static_cast<size_t>(changed.height));
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    const auto start =
        picture.colours.begin() + static_cast<std::ptrdiff_t>(y * picture.width_px + changed.x);
    frame.colours.insert(frame.colours.end(), start, start + changed.width);
  }
  frames_.push_back(std::move(frame));
  last_ = std::move(picture);
}

#ifdef MIRVAL_HAVE_RECORDING
namespace {

// The first film row of a screen row: rows y * 480 / 200, so that each screen row is two or
// three film rows tall and the 200 rows fill the 480 exactly.
int FilmRow(int screen_row) {
  return screen_row * Recorder::kGraphicsHeightPx / kScreenHeightPx;
}

struct ColourMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, ColourMapFree>;

ColourMap MakeColourMap(const std::vector<machine::Rgb>& palette) {
  std::vector<GifColorType> colours;
  for (const machine::Rgb& colour : palette) {
    colours.push_back({colour.red, colour.green, colour.blue});
  }
  // Palettes hold 4 or 16 colours, both a size a GIF colour table can have.
  return ColourMap(GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
}

// giflib's output: the bytes go to the film in memory. No exception may cross giflib's frames.
int AppendToFilm(GifFileType* gif, const GifByteType* bytes, int count) {
  try {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return count;
}

// Centiseconds, to the nearest.
int64_t Centiseconds(Recorder::Duration time) {
  return (time.count() + 5000) / 10000;
}

// Each frame's delay in centiseconds: the time to the next frame, and the hold for the last.
// Every delay is the difference of two rounded times from the start, so the rounding errors do not
// add up.
std::vector<int> Delays(const std::vector<Recorder::Duration>& pace_times) {
  std::vector<int> delays;
  for (size_t k = 0; k < pace_times.size(); ++k) {
    const int64_t centiseconds = k + 1 < pace_times.size()
                                     ? Centiseconds(pace_times[k + 1] - pace_times[0]) -
                                           Centiseconds(pace_times[k] - pace_times[0])
                                     : Centiseconds(Recorder::kLastFrameHold);
    // The field holds 16 bits.
    delays.push_back(static_cast<int>(std::clamp<int64_t>(centiseconds, 0, 65535)));
  }
  return delays;
}

}  // namespace

bool Recorder::Write(const std::string& path, std::string* why) const {
  if (frames_.empty()) {
    *why = "no frame was presented";
    return false;
  }
  // The film is as large as its largest picture.
  int film_width_px = 0;
  int film_height_px = 0;
  for (const Frame& frame : frames_) {
    film_width_px = std::max(film_width_px, frame.graphics ? kGraphicsWidthPx : frame.area.width);
    film_height_px =
        std::max(film_height_px, frame.graphics ? kGraphicsHeightPx : frame.area.height);
  }
  std::vector<Duration> pace_times;
  for (const Frame& frame : frames_) pace_times.push_back(frame.pace_time);
  const std::vector<int> delays = Delays(pace_times);

  // The film is made in memory, then written as every output is: beside the target first.
  std::string film;
  int error = 0;
  GifFileType* gif = EGifOpen(&film, AppendToFilm, &error);
  if (gif == nullptr) {
    *why = GifErrorString(error);
    return false;
  }
  // Every giflib call below returns GIF_ERROR and leaves its code in gif->Error when it fails.
  const auto fail = [&] {
    *why = GifErrorString(gif->Error);
    EGifCloseFile(gif, &error);
    return false;
  };
  // The colours of the last frame are the film's own; a frame of other colours brings its own.
  const ColourMap film_colours = MakeColourMap(frames_.back().palette);
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, film_width_px, film_height_px, 8, 0, film_colours.get()) ==
      GIF_ERROR) {
    return fail();
  }
  std::vector<GifPixelType> line;
  for (size_t k = 0; k < frames_.size(); ++k) {
    const Frame& frame = frames_[k];
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delays[k];
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR) {
      return fail();
    }

    // Where the rectangle lands in the film; a whole frame covers the film, colour 0 around the
    // picture (the PC's border shows its background colour).
    const int scale_x = frame.graphics ? 2 : 1;
    const machine::Rect& area = frame.area;
    int left = area.x * scale_x;
    int top = frame.graphics ? FilmRow(area.y) : area.y;
    int width = area.width * scale_x;
    int height = frame.graphics ? FilmRow(area.y + area.height) - top : area.height;
    const int picture_height = height;
    if (frame.whole) {
      left = top = 0;
      width = film_width_px;
      height = film_height_px;
    }
    const ColourMap own_colours =
        frame.palette == frames_.back().palette ? nullptr : MakeColourMap(frame.palette);
    if (EGifPutImageDesc(gif, left, top, width, height, false, own_colours.get()) == GIF_ERROR) {
      return fail();
    }
    line.assign(static_cast<size_t>(width), 0);
    for (int y = 0; y < area.height; ++y) {
      const uint8_t* row =
          frame.colours.data() + static_cast<size_t>(y) * static_cast<size_t>(area.width);
      for (int x = 0; x < area.width; ++x) {
        for (int copy = 0; copy < scale_x; ++copy)
          line[static_cast<size_t>(x * scale_x + copy)] = row[x];
      }
      const int repeats = frame.graphics ? FilmRow(area.y + y + 1) - FilmRow(area.y + y) : 1;
      for (int repeat = 0; repeat < repeats; ++repeat) {
        if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) return fail();
      }
    }
    line.assign(static_cast<size_t>(width), 0);
    for (int y = picture_height; y < height; ++y) {
      if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) return fail();
    }
    // giflib keeps a copy of a frame's own colours, and loses it when the next frame has none:
    // it is given back once the frame is written.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) {
    *why = GifErrorString(error);
    return false;
  }
  return WriteFileWhole(path, film, why);
}
#else
bool Recorder::Write(const std::string&, std::string* why) const {
  *why = "this build has no recording (giflib was not found)";
  return false;
}
#endif

}  // namespace host
