#include "services/strokes/strokes.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "services/runtime/int16.h"

namespace mirval {

namespace {

// The single-precision number nearest to pi / 180: angles are turned into radians with it.
// (The compiler's builtin where the standard library has no std::bit_cast: the browser build's.)
#if defined(__cpp_lib_bit_cast)
constexpr float kRadiansPerDegree = std::bit_cast<float>(uint32_t{0x3C8EFA35});
#else
constexpr float kRadiansPerDegree = __builtin_bit_cast(float, uint32_t{0x3C8EFA35});
#endif
static_assert(kRadiansPerDegree == static_cast<float>(std::numbers::pi / 180));

// The pixel aspect of both modes; it keeps turned shapes in proportion on the screen.
constexpr double kAspect = 214.0 / 256.0;

constexpr int kMostDigits = 5;
constexpr int16_t kMostDegrees = 360;

// The kinds a variable reference names.
constexpr uint8_t kStringKind = 3;
constexpr uint8_t kFirstUnknownKind = 9;

// A variable reference: a kind byte, then a 16-bit location, low byte first.
struct VariableReference {
  uint8_t kind;
  uint16_t location;
};

// The programs offer no variables to their stroke strings: every reference names nothing.
std::optional<int16_t> NumberVariable(const VariableReference&) {
  return std::nullopt;
}

constexpr bool IsDigit(uint8_t character) {
  return character >= '0' && character <= '9';
}
constexpr bool IsLetter(uint8_t character) {
  return character >= 'A' && character <= 'Z';
}
constexpr bool IsSign(uint8_t character) {
  return character == '+' || character == '-';
}

// Codes of 96 or more are folded down by 32, so lower case acts as upper case. Folding changes
// no code below 96 and gives none below 64: digits, signs and punctuation are compared unfolded.
constexpr uint8_t Fold(uint8_t character) {
  return character >= 96 ? static_cast<uint8_t>(character - 32) : character;
}

// What a command letter does. The eight moves are one command with their own steps.
enum class Command : uint8_t {
  kFails,
  kMove,
  kMoveTo,
  kAngle,
  kTurnAngle,
  kNoDraw,
  kNoUpdate,
  kSubstring,
  kColour,
  kScale,
  kPaint,
};

struct CommandEntry {
  Command command = Command::kFails;
  int8_t dx_per_unit = 0;  // a move's step, in units
  int8_t dy_per_unit = 0;
};

constexpr CommandEntry CommandOfLetter(uint8_t letter) {
  switch (letter) {
    case 'U':
      return {Command::kMove, 0, -1};
    case 'D':
      return {Command::kMove, 0, 1};
    case 'L':
      return {Command::kMove, -1, 0};
    case 'R':
      return {Command::kMove, 1, 0};
    case 'E':
      return {Command::kMove, 1, -1};
    case 'F':
      return {Command::kMove, 1, 1};
    case 'G':
      return {Command::kMove, -1, 1};
    case 'H':
      return {Command::kMove, -1, -1};
    case 'M':
      return {Command::kMoveTo};
    case 'A':
      return {Command::kAngle};
    case 'T':
      return {Command::kTurnAngle};
    case 'B':
      return {Command::kNoDraw};
    case 'N':
      return {Command::kNoUpdate};
    case 'X':
      return {Command::kSubstring};
    case 'C':
      return {Command::kColour};
    case 'S':
      return {Command::kScale};
    case 'P':
      return {Command::kPaint};
    default:
      return {};
  }
}

// The command of every byte that begins one: it is folded, then its top bit is dropped. A table,
// so that a command is one look-up and a move no jump through a switch.
constexpr std::array<CommandEntry, 256> kCommandOfByte = [] {
  std::array<CommandEntry, 256> table{};
  for (size_t code = 0; code < table.size(); ++code) {
    table[code] = CommandOfLetter(Fold(static_cast<uint8_t>(code)) & 0x7F);
  }
  return table;
}();
static_assert(kCommandOfByte['r'].command == Command::kMove);
static_assert(kCommandOfByte[0xE1].command == Command::kAngle);  // folded to 0xC1, then to "A"
static_assert(kCommandOfByte[0xC1].command == Command::kFails);  // folded to 0xA1, then to "!"

// A coordinate with its fraction, in 1/256 pixel.
struct SubPixel {
  int16_t pixel;
  uint8_t fraction;
};

// Moves a coordinate by a real distance in pixels, taken in 1/256 pixel rounded to the nearest
// (halves to even); the whole pixels wrap at 16 bits.
SubPixel Advance(int16_t pixel, uint8_t fraction, double distance) {
  const int64_t position = static_cast<int64_t>(std::nearbyint(256.0 * distance)) + fraction;
  const int64_t whole = position >= 0 ? position / 256 : -((-position + 255) / 256);
  return {Add16(pixel, whole), static_cast<uint8_t>(position - whole * 256)};
}

}  // namespace

// Reads a stroke string from left to right: blanks (spaces only) are skipped before every
// character, and letters are folded. A read skips the blanks before it once, then looks at the
// character it stands on as often as it needs.
class StrokeInterpreter::Reader {
 public:
  Reader(std::string_view text, const CallSite& site) : text_(text), site_(site) {}

  const CallSite& site() const { return site_; }
  size_t position() const { return position_; }
  [[noreturn]] void Fail() const { Raise(error::kIllegalFunctionCall, site_); }

  // Skips blanks; false when nothing is left.
  bool SkipBlanks() {
    for (; position_ < text_.size(); ++position_) {
      if (text_[position_] != ' ') return true;
    }
    return false;
  }
  // The command that the next character begins, taken; SkipBlanks must have found it.
  const CommandEntry& TakeCommand() {
    return kCommandOfByte[static_cast<uint8_t>(text_[position_++])];
  }
  // The next character, unfolded; SkipBlanks must have found it.
  uint8_t Current() const { return static_cast<uint8_t>(text_[position_]); }
  bool Accept(uint8_t character) {
    if (!SkipBlanks() || Fold(Current()) != character) return false;
    ++position_;
    return true;
  }
  void ExpectComma() {
    if (!Accept(',')) Fail();
  }

  // reference -> kind location-low location-high   (three bytes as they stand)
  VariableReference TakeReference() {
    if (text_.size() - position_ < 3) Fail();
    const auto byte = [&](size_t offset) {
      return static_cast<uint8_t>(text_[position_ + offset]);
    };
    const VariableReference reference{byte(0), static_cast<uint16_t>(byte(1) | byte(2) << 8)};
    position_ += 3;
    if (reference.kind >= kFirstUnknownKind) Fail();
    return reference;
  }

  // optional_number -> [number]   (left out at the end of the string or before a letter)
  std::optional<int16_t> OptionalNumber() {
    if (!SkipBlanks() || IsLetter(Fold(Current()))) return std::nullopt;
    return Number();
  }

  // required_number -> number   (the optional form, which must not be left out)
  int16_t RequiredNumber() {
    const std::optional<int16_t> number = OptionalNumber();
    if (!number) Fail();
    return *number;
  }

  // stated_number -> number   (always read: the string must not end where it begins)
  int16_t StatedNumber() {
    if (!SkipBlanks()) Fail();
    return Number();
  }

 private:
  // number -> {"+" | "-"} ("=" reference | digits) [";"]   (read from a character, not a blank)
  int16_t Number() {
    bool negative = false;
    while (IsSign(Current())) {
      negative ^= Current() == '-';
      ++position_;
      if (!SkipBlanks()) Fail();  // the string must not end right after a sign
    }
    const int16_t value = Current() == '=' ? NumberReference() : Digits();
    Accept(';');
    return negative ? Sub16(0, value) : value;
  }

  // digits -> [digit [digit [digit [digit [digit]]]]]   (the string must end after a fifth)
  int16_t Digits() {
    int16_t value = 0;
    for (int count = 1; IsDigit(Current()); ++count) {
      value = Add16(Mul16(value, 10), Current() - '0');
      ++position_;
      const bool more = SkipBlanks();
      if (count == kMostDigits) {
        if (more) Fail();
        break;
      }
      if (!more) break;
    }
    return value;
  }

  // number_reference -> "=" reference   (must name a number)
  int16_t NumberReference() {
    ++position_;  // the "="
    const VariableReference reference = TakeReference();
    if (reference.kind == kStringKind) Raise(error::kTypeMismatch, site_);
    const std::optional<int16_t> value = NumberVariable(reference);
    if (!value) Fail();
    return *value;
  }

  std::string_view text_;
  const CallSite& site_;
  size_t position_ = 0;  // the next byte to read
};

StrokeInterpreter::StrokeInterpreter(Raster& raster, size_t fill_queue_capacity)
    : raster_(raster), fill_queue_(fill_queue_capacity) {
  state_.resets_seen = raster.stroke_resets();
}

void StrokeInterpreter::RunStrokes(std::string_view stroke_string, CallSite site) {
  if (!raster_.in_graphics()) Raise(error::kIllegalFunctionCall, site);
  if (raster_.stroke_resets() != state_.resets_seen) {
    state_ = StrokeState{};
    state_.resets_seen = raster_.stroke_resets();
  }
  state_.no_draw = false;
  state_.no_update = false;
  last_command_offset_ = 0;
  // A string that fails is shown with the failure report drawn over it.
  Execute(stroke_string, site);
  raster_.Present(machine::Frame::kDrawing);
}

// strokes -> {command}
// Everything the commands call here is inlined (flatten), so that the reader, a local, stays in
// registers through them: a command of the title's lettering takes about a sixth less time so.
[[gnu::flatten]] void StrokeInterpreter::Execute(std::string_view stroke_string,
                                                 const CallSite& site) {
  Reader reader(stroke_string, site);
  while (reader.SkipBlanks()) {
    last_command_offset_ = reader.position();
    // A hostile string may take minutes: the keyboard is served between its commands.
    raster_.Tick();
    const CommandEntry& entry = reader.TakeCommand();
    // Most commands are moves: a branch of their own before the switch saves a tenth or so.
    if (entry.command == Command::kMove) {
      Move(reader, entry.dx_per_unit, entry.dy_per_unit);
      continue;
    }
    switch (entry.command) {
      case Command::kFails:
      case Command::kMove:  // taken above
        reader.Fail();
      case Command::kMoveTo:
        MoveTo(reader);
        break;
      case Command::kAngle:
        Angle(reader);
        break;
      case Command::kTurnAngle:
        TurnAngle(reader);
        break;
      case Command::kNoDraw:
        state_.no_draw = true;
        break;
      case Command::kNoUpdate:
        state_.no_update = true;
        break;
      case Command::kSubstring:
        ExecuteSubstring(reader);
        break;
      case Command::kColour:
        Colour(reader);
        break;
      case Command::kScale:
        Scale(reader);
        break;
      case Command::kPaint:
        Paint(reader);
        break;
    }
  }
}

// move -> ("U" | "D" | "L" | "R" | "E" | "F" | "G" | "H") optional_number
void StrokeInterpreter::Move(Reader& reader, int16_t dx_per_unit, int16_t dy_per_unit) {
  const int16_t units = reader.OptionalNumber().value_or(1);
  RelativeMove(Mul16(units, dx_per_unit), Mul16(units, dy_per_unit));
}

// move_to -> "M" stated_number "," stated_number   (relative when a sign comes first)
void StrokeInterpreter::MoveTo(Reader& reader) {
  const bool relative = reader.SkipBlanks() && IsSign(reader.Current());
  const int16_t x = reader.StatedNumber();
  reader.ExpectComma();
  const int16_t y = reader.StatedNumber();
  if (relative) {
    RelativeMove(x, y);
  } else {
    DrawAndMove({x, y}, Fractions{});
  }
}

// angle -> "A" required_number   (quarter turns in its low 8 bits, 0 to 3)
void StrokeInterpreter::Angle(Reader& reader) {
  const int quarter_turns = reader.RequiredNumber() & 0xFF;
  if (quarter_turns > 3) reader.Fail();
  SetRotation(Mul16(90, quarter_turns));
}

// turn_angle -> "T" "A" stated_number   (degrees from -360 to 360)
void StrokeInterpreter::TurnAngle(Reader& reader) {
  if (!reader.Accept('A')) reader.Fail();
  const int16_t degrees = reader.StatedNumber();
  if (degrees < -kMostDegrees || degrees > kMostDegrees) reader.Fail();
  SetRotation(degrees < 0 ? Add16(degrees, 360) : degrees);
}

// colour -> "C" required_number
void StrokeInterpreter::Colour(Reader& reader) {
  raster_.SetDrawingColour(reader.RequiredNumber());
}

// scale -> "S" required_number   (1 to 255)
void StrokeInterpreter::Scale(Reader& reader) {
  const int16_t scale = reader.RequiredNumber();
  if (scale < 1 || scale > 255) reader.Fail();
  state_.scale = static_cast<uint8_t>(scale);
}

// paint -> "P" stated_number "," stated_number   (fill colour, border colour)
void StrokeInterpreter::Paint(Reader& reader) {
  const int16_t fill = reader.StatedNumber();
  reader.ExpectComma();
  const int16_t border = reader.StatedNumber();
  raster_.SetDrawingColour(fill);
  const Point point = raster_.last_point();
  if (!Raster::OnScreen(point.x, point.y)) return;
  FillArea(raster_, fill_queue_, point, raster_.drawing_colour(), raster_.ReduceColour(border),
           reader.site());
}

// substring -> "X" reference   (must name a string, which would run here with the same state)
// No string variable exists, so the reference names nothing and the command fails once it is
// read and its kind checked.
void StrokeInterpreter::ExecuteSubstring(Reader& reader) {
  const VariableReference reference = reader.TakeReference();
  if (reference.kind != kStringKind) Raise(error::kTypeMismatch, reader.site());
  reader.Fail();
}

// Scales, turns, draws and moves by (dx, dy) from the current point.
void StrokeInterpreter::RelativeMove(int16_t dx, int16_t dy) {
  if (state_.scale != 0) {
    const int16_t scale = state_.scale;
    dx = Wrap16(Mul16(dx, scale) / 4);
    dy = Wrap16(Mul16(dy, scale) / 4);
  }
  const Point from = raster_.last_point();
  const Fractions fractions = raster_.fractions();
  // Without a rotation the fractions stay as they are.
  if (!state_.rotation) {
    DrawAndMove({Add16(from.x, dx), Add16(from.y, dy)}, fractions);
    return;
  }
  const Rotation& rotation = *state_.rotation;
  const double x = dx * double{rotation.c} + dy * double{rotation.s2};
  const double y = dy * double{rotation.c} + dx * double{rotation.s1};
  const SubPixel target_x = Advance(from.x, fractions.x, x);
  const SubPixel target_y = Advance(from.y, fractions.y, y);
  DrawAndMove({target_x.pixel, target_y.pixel}, {target_x.fraction, target_y.fraction});
}

// The end of every move: the line unless "B" came before, the new point unless "N" did.
void StrokeInterpreter::DrawAndMove(Point target, Fractions target_fractions) {
  if (!state_.no_draw) DrawStrokeLine(raster_, raster_.last_point(), target);
  if (!state_.no_update) raster_.MoveLastPoint(target, target_fractions);
  state_.no_draw = false;
  state_.no_update = false;
}

// Turns later relative moves counter-clockwise on the screen by the angle, in degrees 0-360.
void StrokeInterpreter::SetRotation(int16_t degrees) {
  const double radians = degrees * double{kRadiansPerDegree};
  const double sine = std::sin(radians);
  state_.rotation = Rotation{
      .c = static_cast<float>(std::cos(radians)),
      .s1 = static_cast<float>(-(sine * kAspect)),
      .s2 = static_cast<float>(sine / kAspect),
  };
}

}  // namespace mirval
