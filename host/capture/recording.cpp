#include "host/capture/recording.h"

#include <algorithm>
#include <array>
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
  last_pace_time_ = pace_time;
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
    // Nothing changed: the frame before stands on.
    if (changed.empty()) return;
  }
  frame.area = changed;
  frame.colours.reserve(static_cast<size_t>(changed.width) * static_cast<size_t>(changed.height));
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    const auto at = static_cast<size_t>(y * picture.width_px + changed.x);
    for (size_t x = at; x < at + static_cast<size_t>(changed.width); ++x) {
      frame.colours.push_back(picture.colours[x]);
      frame.unchanged.push_back(!frame.whole && picture.colours[x] == last_.colours[x]);
    }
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

// A colour number the frame does not draw with, to stand for the pixels it leaves as they were,
// so that the colour table keeps its size; when it draws with every one, a table twice as large
// (the frame's own) has room. own_colours: the frame's own table, if it has one.
int TransparentColour(const std::vector<uint8_t>& colours, const std::vector<bool>& unchanged,
                      const std::vector<machine::Rgb>& palette, int film_table_size,
                      ColourMap& own_colours) {
  std::array<bool, 16> used{};
  for (size_t i = 0; i < colours.size(); ++i) {
    if (!unchanged[i]) used[colours[i] & 15] = true;
  }
  const int table_size = own_colours ? own_colours->ColorCount : film_table_size;
  const int unused = static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
  if (unused < table_size) return unused;
  std::vector<machine::Rgb> larger = palette;
  larger.resize(2 * static_cast<size_t>(table_size));
  own_colours = MakeColourMap(larger);
  return table_size;
}

// Centiseconds, to the nearest.
int64_t Centiseconds(Recorder::Duration time) {
  return (time.count() + 5000) / 10000;
}

// Each frame's delay in centiseconds: the time to the next frame, and for the last the time to
// the last picture presented (which may have changed nothing) and the hold. Every delay is the
// difference of two rounded times from the start, so the rounding errors do not add up.
std::vector<int> Delays(const std::vector<Recorder::Duration>& pace_times,
                        Recorder::Duration last_pace_time) {
  std::vector<int> delays;
  for (size_t k = 0; k < pace_times.size(); ++k) {
    const Recorder::Duration until =
        k + 1 < pace_times.size() ? pace_times[k + 1] : last_pace_time + Recorder::kLastFrameHold;
    const int64_t centiseconds =
        Centiseconds(until - pace_times[0]) - Centiseconds(pace_times[k] - pace_times[0]);
    // The field holds 16 bits.
    delays.push_back(static_cast<int>(std::clamp<int64_t>(centiseconds, 0, 65535)));
  }
  return delays;
}

}  // namespace

// Writes one frame (its control extension, its image) to gif; false when giflib fails.
// transparent: the pixels left as they were are transparent (else drawn again).
bool Recorder::PutFrame(GifFileType* gif, const Frame& frame, int delay_cs, bool transparent,
                        const Film& film) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  ColourMap own_colours = frame.palette == *film.palette ? nullptr : MakeColourMap(frame.palette);
  if (transparent) {
    control.TransparentColor = TransparentColour(frame.colours, frame.unchanged, frame.palette,
                                                 film.table_size, own_colours);
  }
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR) {
    return false;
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
    width = film.width_px;
    height = film.height_px;
  }
  if (EGifPutImageDesc(gif, left, top, width, height, false, own_colours.get()) == GIF_ERROR) {
    return false;
  }
  std::vector<GifPixelType> line(static_cast<size_t>(width), 0);
  for (int y = 0; y < area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(area.width);
    for (int x = 0; x < area.width; ++x) {
      const size_t at = row + static_cast<size_t>(x);
      const auto colour = static_cast<GifPixelType>(
          transparent && frame.unchanged[at] ? control.TransparentColor : frame.colours[at]);
      for (int copy = 0; copy < scale_x; ++copy)
        line[static_cast<size_t>(x * scale_x + copy)] = colour;
    }
    const int repeats = frame.graphics ? FilmRow(area.y + y + 1) - FilmRow(area.y + y) : 1;
    for (int repeat = 0; repeat < repeats; ++repeat) {
      if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) return false;
    }
  }
  line.assign(static_cast<size_t>(width), 0);
  for (int y = picture_height; y < height; ++y) {
    if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) return false;
  }
  // giflib keeps a copy of a frame's own colours, and loses it when the next frame has none:
  // it is given back once the frame is written.
  if (gif->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  return true;
}

void Recorder::SizeFilm(Film& film) const {
  for (const Frame& frame : frames_) {
    film.width_px = std::max(film.width_px, frame.graphics ? kGraphicsWidthPx : frame.area.width);
    film.height_px =
        std::max(film.height_px, frame.graphics ? kGraphicsHeightPx : frame.area.height);
  }
}

std::optional<std::string> Recorder::SmallerFrame(const Frame& frame, int delay_cs,
                                                  const Film& film, int* error) {
  std::string trial;
  GifFileType* scratch = EGifOpen(&trial, AppendToFilm, error);
  if (scratch == nullptr) return std::nullopt;
  EGifPutScreenDesc(scratch, film.width_px, film.height_px, 8, 0, film.colours);
  const size_t header = trial.size();
  const bool put = PutFrame(scratch, frame, delay_cs, true, film);
  const size_t with_transparency = trial.size() - header;
  const bool put_opaque = put && PutFrame(scratch, frame, delay_cs, false, film);
  const size_t opaque = trial.size() - header - with_transparency;
  if (!put_opaque) *error = scratch->Error;
  int ignored = 0;
  EGifCloseFile(scratch, &ignored);
  if (!put_opaque) return std::nullopt;
  return with_transparency < opaque ? trial.substr(header, with_transparency)
                                    : trial.substr(header + with_transparency, opaque);
}

bool Recorder::Write(const std::string& path, std::string* why) const {
  if (frames_.empty()) {
    *why = "no frame was presented";
    return false;
  }
  Film film;
  SizeFilm(film);
  std::vector<Duration> pace_times;
  for (const Frame& frame : frames_) pace_times.push_back(frame.pace_time);
  const std::vector<int> delays = Delays(pace_times, last_pace_time_);

  // The film is made in memory, then written as every output is: beside the target first.
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendToFilm, &error);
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
  film.palette = &frames_.back().palette;
  film.colours = film_colours.get();
  film.table_size = film_colours->ColorCount;
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, film.width_px, film.height_px, 8, 0, film.colours) == GIF_ERROR) {
    return fail();
  }
  for (size_t k = 0; k < frames_.size(); ++k) {
    const Frame& frame = frames_[k];
    // The pixels the frame leaves as they were may be transparent, which lets the compression
    // find longer runs, or cut them short: the frame is made both ways apart, and the bytes of
    // the smaller go into the film as they are (giflib has written all of the frames before).
    if (std::find(frame.unchanged.begin(), frame.unchanged.end(), true) != frame.unchanged.end()) {
      const std::optional<std::string> smaller = SmallerFrame(frame, delays[k], film, &error);
      if (!smaller) {
        *why = GifErrorString(error);
        EGifCloseFile(gif, &error);
        return false;
      }
      bytes.append(*smaller);
      continue;
    }
    if (!PutFrame(gif, frame, delays[k], false, film)) return fail();
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) {
    *why = GifErrorString(error);
    return false;
  }
  return WriteFileWhole(path, bytes, why);
}
#else
bool Recorder::Write(const std::string&, std::string* why) const {
  *why = "this build has no recording (giflib was not found)";
  return false;
}
#endif

}  // namespace host
