#include "services/strokes/line_fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "services/runtime/int16.h"

namespace mirval {

namespace {

// ---------------------------------------------------------------------------------------------
// Line

constexpr int64_t kLeftColumn = 0;
constexpr int64_t kRightColumn = kScreenWidthPx - 1;
constexpr int64_t kTopRow = 0;
constexpr int64_t kBottomRow = kScreenHeightPx - 1;

// An end of a line while it is clipped. 64 bits, so that the products of the clipping cannot
// overflow however far apart the ends lie.
struct LineEnd {
  int64_t x;
  int64_t y;
};

// The outside code of an end: the sides of the screen it lies beyond.
enum OutsideSide : unsigned {
  kLeftOfScreen = 1,
  kRightOfScreen = 2,
  kAboveScreen = 4,
  kBelowScreen = 8,
};

unsigned OutsideCode(const LineEnd& end) {
  unsigned code = 0;
  if (end.x < kLeftColumn) code |= kLeftOfScreen;
  if (end.x > kRightColumn) code |= kRightOfScreen;
  if (end.y < kTopRow) code |= kAboveScreen;
  if (end.y > kBottomRow) code |= kBelowScreen;
  return code;
}

// numerator / denominator rounded to the nearest integer, halves away from zero.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
  const int64_t magnitude =
      (2 * std::llabs(numerator) + std::llabs(denominator)) / (2 * std::llabs(denominator));
  return (numerator < 0) != (denominator < 0) ? -magnitude : magnitude;
}

// Moves end along the line onto the first edge its code names, in the order left, right, top,
// bottom. The other end is not beyond that edge (the ends share no outside side), so the
// divisor is never 0 and the moved end stays between the two.
void MoveOntoEdge(LineEnd& end, unsigned code, const LineEnd& other) {
  const auto onto_column = [&](int64_t column) {
    end.y += RoundedQuotient((other.y - end.y) * (column - end.x), other.x - end.x);
    end.x = column;
  };
  const auto onto_row = [&](int64_t row) {
    end.x += RoundedQuotient((other.x - end.x) * (row - end.y), other.y - end.y);
    end.y = row;
  };
  if (code & kLeftOfScreen) {
    onto_column(kLeftColumn);
  } else if (code & kRightOfScreen) {
    onto_column(kRightColumn);
  } else if (code & kAboveScreen) {
    onto_row(kTopRow);
  } else {
    onto_row(kBottomRow);
  }
}

// Each pass puts one end onto an edge; a line needs at most a few. The bound only makes sure
// that no input can keep the loop going.
constexpr int kMostClipPasses = 16;

// Clips the line p-q to the screen; false when nothing of it is left to draw.
bool ClipToScreen(LineEnd& p, LineEnd& q) {
  for (int pass = 0; pass < kMostClipPasses; ++pass) {
    const unsigned p_code = OutsideCode(p);
    const unsigned q_code = OutsideCode(q);
    if ((p_code | q_code) == 0) return true;
    if ((p_code & q_code) != 0) return false;
    if (q_code != 0) {
      MoveOntoEdge(q, q_code, p);
    } else {
      MoveOntoEdge(p, p_code, q);
    }
  }
  return false;
}

// A line whose ends lie on the screen.
struct ScreenLine {
  int x0;
  int y0;
  int x1;
  int y1;
};

// The part of the line p-q on the screen; nothing when none of it is. Out of line: most lines
// lie on the screen and never come here.
[[gnu::noinline]] std::optional<ScreenLine> ClippedLine(Point p, Point q) {
  LineEnd from{p.x, p.y};
  LineEnd to{q.x, q.y};
  if (!ClipToScreen(from, to)) return std::nullopt;
  return ScreenLine{static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                    static_cast<int>(to.y)};
}

// The minor coordinate's offset at step k of a line, floor((4 * minor * k + 3 * major) /
// (4 * major)), kept as a quotient and a remainder so that no pixel costs a division. As minor
// is at most major, one step carries at most once.
class MinorOffset final {
 public:
  MinorOffset(int major, int minor) : divisor_(4 * major), step_(4 * minor), rest_(3 * major) {}
  int value() const { return value_; }
  void Step() {
    rest_ += step_;
    if (rest_ >= divisor_) {
      rest_ -= divisor_;
      ++value_;
    }
  }

 private:
  const int divisor_;
  const int step_;
  int rest_;       // numerator modulo divisor
  int value_ = 0;  // numerator / divisor
};

// Sets the pixels between two on-screen ends, from the left end: the minor coordinate advances
// once the exact line lies a quarter pixel or more beyond it.
void SetLinePixels(Raster& raster, const ScreenLine& line) {
  const bool forward = line.x0 <= line.x1;
  const int x = forward ? line.x0 : line.x1;
  const int y = forward ? line.y0 : line.y1;
  const int adx = std::abs(line.x1 - line.x0);
  const int ady = std::abs(line.y1 - line.y0);
  const int end_y = forward ? line.y1 : line.y0;
  const int sy = end_y > y ? 1 : -1;
  const uint8_t colour = raster.drawing_colour();

  // A vertical line, or the single pixel of a line of length 0.
  if (adx == 0) {
    for (int k = 0; k <= ady; ++k) raster.Plot(x, y + sy * k, colour);
    return;
  }
  // A horizontal line: one row.
  if (ady == 0) {
    for (int k = 0; k <= adx; ++k) raster.Plot(x + k, y, colour);
    return;
  }
  // Mostly horizontal: one pixel a column.
  if (ady < adx) {
    MinorOffset row(adx, ady);
    for (int k = 0; k <= adx; ++k, row.Step()) raster.Plot(x + k, y + sy * row.value(), colour);
    return;
  }
  // Mostly vertical or diagonal: one pixel a row.
  MinorOffset column(ady, adx);
  for (int k = 0; k <= ady; ++k, column.Step()) raster.Plot(x + column.value(), y + sy * k, colour);
}

// ---------------------------------------------------------------------------------------------
// Fill

// A run of open pixels found by a probe, already set to the fill colour.
struct Run {
  int x1;        // first column
  int x2;        // column after the last: a border pixel, or 320 at the screen edge
  int stop;      // x2 when a border pixel ended the run, 319 when the screen edge did
  bool changed;  // some pixel of it had another colour than the fill colour
};

// The pixels a leftward extension of a run took, already set to the fill colour.
struct Extension {
  int left;      // xL, its first column (the run's x1 when it took none)
  bool changed;  // some pixel of it had another colour than the fill colour
};

FillDirection Opposite(FillDirection direction) {
  return direction == FillDirection::kUp ? FillDirection::kDown : FillDirection::kUp;
}

// Runs up to this long are searched and set pixel by pixel; block operations pay off on longer
// ones. The two helpers for long runs stay out of line, so that the short path still inlines
// into the processing of a segment, which narrow shapes run for every pixel row.
constexpr int kShortRun = 16;

// The first column from x on of an on-screen row that holds the border colour, or 320.
[[gnu::noinline]] int LongRunEnd(const uint8_t* row, int x, uint8_t border) {
  const void* found = std::memchr(row + x, border, static_cast<size_t>(kScreenWidthPx - x));
  return found != nullptr ? static_cast<int>(static_cast<const uint8_t*>(found) - row)
                          : kScreenWidthPx;
}

// Sets the pixels x .. end - 1 (at least one) of on-screen row y to the fill colour; true when
// that changed one of them.
[[gnu::noinline]] bool PaintLongSpan(Raster& raster, const uint8_t* row, int y, int x, int end,
                                     uint8_t fill) {
  // All of them have the fill colour already when the first has it and each equals the next.
  const bool changed =
      row[x] != fill || std::memcmp(row + x, row + x + 1, static_cast<size_t>(end - x - 1)) != 0;
  for (int i = x; i < end; ++i) raster.Plot(i, y, fill);
  return changed;
}

// A fill lets the host serve the keyboard after this many segments.
constexpr int kSegmentsPerTick = 1024;

// One fill: its colours, its queue and the probes and extensions it makes on the raster.
class AreaFill final {
 public:
  AreaFill(Raster& raster, FillQueue& queue, uint8_t fill, uint8_t border, const CallSite& site)
      : raster_(raster), queue_(queue), fill_(fill), border_(border), site_(site) {}

  // The start row's run goes into the queue downward and is processed upward at once; then
  // the queue is worked off, oldest segment first.
  void Fill(Point start) {
    queue_.Clear();
    if (!Raster::OnScreen(start.x, start.y)) return;
    const std::optional<Run> run = Probe(start.y, start.x, 1);
    if (!run) return;
    const Extension extension = ExtendLeft(start.y, run->x1);
    const int width = run->x2 - extension.left;
    Queue(extension.left, start.y, width, FillDirection::kDown);
    Process({Narrow(extension.left), start.y, Narrow(width), FillDirection::kUp});
    for (int segments = 0; !queue_.empty(); ++segments) {
      // A fill of a hostile shape may take long: the keyboard is served now and then.
      if (segments == kSegmentsPerTick) {
        segments = 0;
        raster_.Tick();
      }
      Process(queue_.Pop());
    }
  }

 private:
  static int16_t Narrow(int screen_value) { return Wrap16(screen_value); }

  bool Open(int x, int y) const { return raster_.ColourAt(x, y) != border_; }

  // Sets an open pixel to the fill colour; true when that changed it.
  bool Paint(int x, int y) {
    const bool changes = raster_.ColourAt(x, y) != fill_;
    raster_.Plot(x, y, fill_);
    return changes;
  }

  // Looks at the columns x .. x + width - 1 of an on-screen row for the first open pixel and
  // takes the run of open pixels from there to the right.
  std::optional<Run> Probe(int y, int x, int width) {
    const int end = std::min(x + width, kScreenWidthPx);
    int x1 = std::max(x, 0);
    while (x1 < end && !Open(x1, y)) ++x1;
    if (x1 >= end) return std::nullopt;
    bool changed = false;
    int x2 = x1;
    for (; x2 < kScreenWidthPx && Open(x2, y); ++x2) {
      changed |= Paint(x2, y);
      // A run this long goes on with block operations, as a fill of open ground meets one on
      // every row.
      if (x2 - x1 == kShortRun) {
        const uint8_t* row = raster_.Row(y).data();
        const int rest = x2 + 1;
        x2 = LongRunEnd(row, rest, border_);
        if (x2 > rest) changed |= PaintLongSpan(raster_, row, y, rest, x2, fill_);
        break;
      }
    }
    const int stop = x2 == kScreenWidthPx ? kScreenWidthPx - 1 : x2;
    return Run{x1, x2, stop, changed};
  }

  // Takes the open pixels left of column x1, down to column 0 at most.
  Extension ExtendLeft(int y, int x1) {
    bool changed = false;
    int left = x1;
    for (; left > 0 && Open(left - 1, y); --left) changed |= Paint(left - 1, y);
    return {left, changed};
  }

  void Queue(int left, int row, int width, FillDirection direction) {
    if (queue_.full()) Raise(error::kOutOfMemory, site_);
    queue_.Push({Narrow(left), Narrow(row), Narrow(width), direction});
  }

  // Spreads a segment into the neighbouring row in its direction, queueing what spreads on.
  void Process(const FillSegment& segment) {
    const int x0 = segment.left;
    const int w = segment.width_px;
    const int y = segment.direction == FillDirection::kUp ? segment.row - 1 : segment.row + 1;
    if (y < 0 || y >= kScreenHeightPx) return;
    std::optional<Run> run = Probe(y, x0, w);
    if (!run) return;
    const Extension extension = ExtendLeft(y, run->x1);
    const int taken_left = run->x1 - extension.left;
    if (extension.changed && taken_left >= 2) {
      Queue(extension.left, y, taken_left, Opposite(segment.direction));
    }
    if (extension.changed || run->changed) {
      Queue(extension.left, y, run->x2 - extension.left, segment.direction);
    }
    // What of the segment's width lies right of the latest run.
    for (;;) {
      const int q = x0 + w - run->x2;
      if (q == 0) return;
      if (q < 0) {
        // The run reaches past the segment's right end: the part beyond is sent back.
        const int overhang = -q;
        if (overhang >= 2) {
          Queue(run->stop - (overhang - 1), y, overhang - 1, Opposite(segment.direction));
        }
        return;
      }
      run = Probe(y, run->x2, q);
      if (!run) return;
      if (run->changed) Queue(run->x1, y, run->x2 - run->x1, segment.direction);
    }
  }

  Raster& raster_;
  FillQueue& queue_;
  const uint8_t fill_;
  const uint8_t border_;
  const CallSite& site_;
};

}  // namespace

void DrawStrokeLine(Raster& raster, Point p, Point q) {
  // Lines that lie on the screen, as lettering's do, need no clipping.
  const std::optional<ScreenLine> line = Raster::OnScreen(p.x, p.y) && Raster::OnScreen(q.x, q.y)
                                             ? ScreenLine{p.x, p.y, q.x, q.y}
                                             : ClippedLine(p, q);
  if (line) SetLinePixels(raster, *line);
}

void FillArea(Raster& raster, FillQueue& queue, Point start, uint8_t fill, uint8_t border,
              CallSite site) {
  AreaFill(raster, queue, fill, border, site).Fill(start);
}

}  // namespace mirval
