#pragma once
// The stroke command language: short texts that move a pen over the raster from the last point
// referenced, draw lines behind it and set the colour, a scale, a rotation and area fills.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/raster/raster.h"
#include "services/runtime/failure.h"
#include "services/strokes/line_fill.h"

namespace mirval {

// The turn that "A" and "TA" set for relative moves, in single precision:
// X = dx * c + dy * s2, Y = dy * c + dx * s1.
struct Rotation {
  float c;   // cos(angle)
  float s1;  // -(sin(angle) * aspect)
  float s2;  // sin(angle) / aspect
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

// The interpreter's lasting state. The current point, its fractions and the current drawing
// colour are the raster's.
struct StrokeState {
  uint8_t scale = 0;                 // 0: none; 1-255 multiplies relative moves by scale / 4
  std::optional<Rotation> rotation;  // none until "A" or "TA"; only a reset removes it
  bool no_draw = false;              // "B": the next move draws no line
  bool no_update = false;            // "N": the next move leaves the current point where it was
  uint32_t resets_seen = 0;          // the raster's reset count this state was last reset at
};

class StrokeInterpreter final {
 public:
  explicit StrokeInterpreter(Raster& raster,
                             size_t fill_queue_capacity = FillQueue::kDefaultCapacity);

  // Executes the commands of one stroke string from the current point. Fails with "Illegal
  // function call" in a text mode and for a faulty string; what earlier commands did stays done.
  void RunStrokes(std::string_view stroke_string, CallSite site = CallSite::current());

  const StrokeState& state() const { return state_; }
  // Where in the stroke string run last its last command began, in bytes from its start: after
  // a failure, the command that failed.
  size_t last_command_offset() const { return last_command_offset_; }

 private:
  class Reader;

  void Execute(std::string_view stroke_string, const CallSite& site);
  void Move(Reader& reader, int16_t dx_per_unit, int16_t dy_per_unit);
  void MoveTo(Reader& reader);
  void Angle(Reader& reader);
  void TurnAngle(Reader& reader);
  void Colour(Reader& reader);
  void Scale(Reader& reader);
  void Paint(Reader& reader);
  void ExecuteSubstring(Reader& reader);

  void RelativeMove(int16_t dx, int16_t dy);
  void DrawAndMove(Point target, Fractions target_fractions);
  void SetRotation(int16_t degrees);

  Raster& raster_;
  FillQueue fill_queue_;
  StrokeState state_;
  size_t last_command_offset_ = 0;  // see last_command_offset()
};

}  // namespace mirval
