#pragma once
// The raster display: a 320 x 200 screen of colour numbers in the 4-colour or the 16-colour
// mode, its palette, the last point referenced and the operations the programs draw with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "machine/pc.h"
#include "machine/screen.h"
#include "services/raster/block_buffer.h"
#include "services/raster/block_rows.h"
#include "services/runtime/failure.h"

namespace mirval {

// The fixed properties of a graphics mode. Each mode has one constant below, and the raster tells
// the modes apart by which of them it points to.
struct DisplayMode {
  int16_t selector;              // what SetDisplayMode is given for it
  int bits_per_pixel_per_plane;  // in a BlockBuffer row
  int planes;                    // plane-rows per BlockBuffer row
  uint8_t highest_colour;        // also the default foreground colour
};

inline constexpr DisplayMode kFourColourMode{
    .selector = 1, .bits_per_pixel_per_plane = 2, .planes = 1, .highest_colour = 3};
inline constexpr DisplayMode kSixteenColourMode{
    .selector = 7, .bits_per_pixel_per_plane = 1, .planes = 4, .highest_colour = 15};

inline constexpr int kScreenWidthPx = machine::GraphicsScreen::kWidthPx;
inline constexpr int kScreenHeightPx = machine::GraphicsScreen::kHeightPx;
inline constexpr int kTextColumns = 40;  // the text grid of both graphics modes
inline constexpr int kTextRows = 25;

struct Point {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Sub-pixel position of the last point referenced, in 1/256 pixel; 128 is the pixel's centre.
struct Fractions {
  uint8_t x = 128;
  uint8_t y = 128;
  friend bool operator==(const Fractions&, const Fractions&) = default;
};

// Bytes a captured rectangle of width_px x height_px (each 0 or more) needs in the given mode;
// 64-bit, as an off-screen rectangle of 16-bit corners can need more than an int holds.
int64_t BlockBufferSize(const DisplayMode& mode, int width_px, int height_px);

class Raster final {
 public:
  explicit Raster(machine::Pc& pc);

  void SetDisplayMode(int16_t selector, int16_t colour_switch, CallSite site = CallSite::current());
  void SelectPalette(std::optional<int16_t> background, std::optional<int16_t> palette,
                     CallSite site = CallSite::current());
  void ClearScreen();
  void SetFirstPoint(int16_t x, int16_t y);
  void SetSecondPoint(int16_t x, int16_t y);
  void SetPixel(int16_t colour, CallSite site = CallSite::current());
  int16_t ReadPixel(int16_t x, int16_t y, CallSite site = CallSite::current());
  void FillBox(int16_t colour, int16_t line_style, CallSite site = CallSite::current());
  // Captures into buffer, whose capacity is the number of bytes given.
  void CaptureBlock(BlockBuffer& buffer, int16_t capacity, CallSite site = CallSite::current());
  void PlaceBlock(const BlockBuffer& buffer, int16_t action, CallSite site = CallSite::current());

  // What the stroke language reads and moves.
  bool in_graphics() const { return mode_ != nullptr; }
  const DisplayMode* mode() const { return mode_; }
  Point last_point() const { return last_point_; }
  Fractions fractions() const { return fractions_; }
  void MoveLastPoint(Point point, Fractions fractions) {
    last_point_ = point;
    fractions_ = fractions;
  }
  uint8_t drawing_colour() const { return drawing_colour_; }
  void SetDrawingColour(int16_t colour) { drawing_colour_ = ReduceColour(colour); }
  // The colour rule: low 8 bits, a value above the highest colour becomes the highest.
  uint8_t ReduceColour(int16_t colour) const;
  // Counts the resets of the stroke state (mode change, graphics ClearScreen).
  uint32_t stroke_resets() const { return stroke_resets_; }

  // Pixel access for lines and fills; (x, y) must be on the screen.
  static bool OnScreen(int x, int y) {
    return x >= 0 && x < kScreenWidthPx && y >= 0 && y < kScreenHeightPx;
  }
  void Plot(int x, int y, uint8_t colour) { screen_.pixels[Index(x, y)] = colour; }
  uint8_t ColourAt(int x, int y) const { return screen_.pixels[Index(x, y)]; }
  // Row y (on the screen), for reading many pixels of it at once.
  std::span<const uint8_t, kScreenWidthPx> Row(int y) const {
    return std::span<const uint8_t, kScreenWidthPx>(screen_.pixels.data() + Index(0, y),
                                                    kScreenWidthPx);
  }

  // Shows the picture as it now stands (the presenter paces it).
  void Present(machine::Frame frame) { pc_.ShowGraphics(frame); }
  // A small step of a long drawing: the host may serve the keyboard meanwhile.
  void Tick() { pc_.Tick(); }

  // Moves the picture up by rows_px rows (1 to 200); colour 0 comes in below.
  void ScrollUp(int rows_px);

  const machine::GraphicsScreen& screen() const { return screen_; }

 private:
  static size_t Index(int x, int y) { return static_cast<size_t>(y * kScreenWidthPx + x); }
  struct PointRegister {
    bool given = false;
    Point point;
  };

  Point TakeFirstPoint(const CallSite& site) { return TakePoint(first_, site); }
  Point TakeSecondPoint(const CallSite& site) { return TakePoint(second_, site); }
  Point TakePoint(PointRegister& point_register, const CallSite& site);
  void ResetDrawingState();
  void UpdateShownColours();
  uint8_t PixelOrZero(int x, int y) const { return OnScreen(x, y) ? ColourAt(x, y) : 0; }
  uint64_t EightPixels(int x, int y, int end) const;
  [[gnu::noinline]] uint64_t EdgePixels(int x, int y) const;
  void PackTwoBitRow(int left, int y, int width, uint8_t* out) const;
  void PackPlaneRows(int left, int y, int width, size_t plane_row_bytes, uint8_t* out) const;

  machine::Pc& pc_;
  machine::GraphicsScreen screen_;
  const RowKernel row_kernel_ = FastestRowKernel();
  const DisplayMode* mode_ = nullptr;  // nullptr: text mode
  int16_t colour_switch_ = 0;
  uint8_t drawing_colour_ = 3;
  uint8_t background_ = 0;  // 4-colour mode: standard colour shown by colour number 0
  uint8_t palette_ = 1;     // 4-colour mode: 0 or 1
  bool high_intensity_ = true;
  Point last_point_{kScreenWidthPx / 2, kScreenHeightPx / 2};  // the screen's centre
  Fractions fractions_;
  PointRegister first_;
  PointRegister second_;
  uint32_t stroke_resets_ = 0;
};

}  // namespace mirval
