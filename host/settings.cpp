#include "host/settings.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/capture/output_file.h"

namespace host {
namespace {

// The range of MIRVAL_SPEED: slower would leave a person waiting for hours, faster is max.
constexpr double kSlowestSpeed = 0.01;
constexpr double kFastestSpeed = 100;

// A value a setting accepts, by the name it is given as.
template <typename Value>
struct Choice {
  std::string_view name;
  Value value;
};

struct TextModeSize {
  int width;
  int height;
};

// The text modes a program may find at start.
constexpr std::array<Choice<TextModeSize>, 4> kTextModes{{
    {"80x25", {80, 25}},
    {"40x25", {40, 25}},
    {"80x43", {80, 43}},
    {"80x50", {80, 50}},
}};

constexpr std::array<Choice<DisplayChoice>, 4> kDisplays{{
    {"auto", DisplayChoice::kAuto},
    {"window", DisplayChoice::kWindow},
    {"terminal", DisplayChoice::kTerminal},
    {"none", DisplayChoice::kNone},
}};

constexpr std::array<Choice<TerminalGraphicsChoice>, 4> kTerminalGraphics{{
    {"auto", TerminalGraphicsChoice::kAuto},
    {"kitty", TerminalGraphicsChoice::kKitty},
    {"sixel", TerminalGraphicsChoice::kSixel},
    {"blocks", TerminalGraphicsChoice::kBlocks},
}};

[[noreturn]] void Refuse(std::string_view variable, std::string_view value,
                         std::string_view accepted) {
  throw SettingsError(std::string(variable) + "=" + std::string(value) + " is not accepted; use " +
                      std::string(accepted));
}

// The names of a table for a person: "a, b, c or d".
template <typename Value, size_t kCount>
std::string Listed(const std::array<Choice<Value>, kCount>& table) {
  std::string names;
  for (size_t index = 0; index < kCount; ++index) {
    if (index > 0) names += index + 1 == kCount ? " or " : ", ";
    names += table[index].name;
  }
  return names;
}

// The value a setting's text names in its table; the setting is refused, with the table's names,
// when it names none.
template <typename Value, size_t kCount>
Value Choose(std::string_view variable, std::string_view text,
             const std::array<Choice<Value>, kCount>& table) {
  for (const Choice<Value>& choice : table) {
    if (choice.name == text) return choice.value;
  }
  Refuse(variable, text, Listed(table));
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const auto tail = text.substr(text.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
  }
  return true;
}

// An unset or empty variable keeps its default.
std::string_view Value(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

// A plain decimal: digits with at most one point among or after them; no sign, blank, exponent
// or hexadecimal, so that what is accepted is what a person reads.
std::optional<double> PlainDecimal(std::string_view text) {
  bool digit_seen = false;
  bool point_seen = false;
  for (const char character : text) {
    if (character >= '0' && character <= '9') {
      digit_seen = true;
    } else if (character == '.' && !point_seen) {
      point_seen = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit_seen || text.size() > 32) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

// An output can be written at the path, as far as can be known at start: its directory exists
// and may be written, and what stands there already may be replaced.
void CheckOutputPath(std::string_view variable, std::string_view path) {
  const std::string problem = OutputPathProblem(std::string(path));
  if (!problem.empty()) {
    throw SettingsError(std::string(variable) + "=" + std::string(path) + ": " + problem);
  }
}

// MIRVAL_SPEED: a factor of the pace, or max for none.
void ReadSpeed(std::string_view speed, Settings& settings) {
  if (speed == "max") {
    settings.paced = false;
    return;
  }
  const std::optional<double> factor = PlainDecimal(speed);
  if (!factor || *factor < kSlowestSpeed || *factor > kFastestSpeed) {
    Refuse("MIRVAL_SPEED", speed, "a number from 0.01 to 100 (2 is twice as fast) or max");
  }
  settings.speed = *factor;
}

// MIRVAL_SNAPSHOT: a PNG, or for a text program also a text file.
void ReadSnapshot(std::string_view path, SettingsFor program, Settings& settings) {
  const bool text_allowed = program == SettingsFor::kTextProgram;
  if (EndsWithNoCase(path, ".png")) {
    settings.snapshot_form = SnapshotForm::kPng;
  } else if (text_allowed && EndsWithNoCase(path, ".txt")) {
    settings.snapshot_form = SnapshotForm::kText;
  } else {
    Refuse("MIRVAL_SNAPSHOT", path,
           text_allowed ? "a path ending in .png or .txt" : "a path ending in .png");
  }
  CheckOutputPath("MIRVAL_SNAPSHOT", path);
  settings.snapshot_path = std::string(path);
}

// MIRVAL_DATA: an existing directory, or set but empty for none.
void ReadDataDirectory(const char* data, Settings& settings) {
  const std::string directory(data);
  std::error_code error;
  if (!directory.empty() && !std::filesystem::is_directory(directory, error)) {
    throw SettingsError("MIRVAL_DATA=" + directory +
                        " is not a directory; name an existing directory, or leave it empty "
                        "for none");
  }
  settings.data_directory = directory;
}

// MIRVAL_RECORD: a GIF, in a build that has the recording.
void ReadRecord(std::string_view path, Settings& settings) {
  if (!EndsWithNoCase(path, ".gif")) Refuse("MIRVAL_RECORD", path, "a path ending in .gif");
  CheckOutputPath("MIRVAL_RECORD", path);
#ifndef MIRVAL_HAVE_RECORDING
  throw SettingsError("MIRVAL_RECORD=" + std::string(path) +
                      ": this build has no recording (giflib was not found when it was built)");
#endif
  settings.record_path = std::string(path);
}

}  // namespace

Settings ReadSettings(const EnvironmentLookup& lookup, SettingsFor program) {
  Settings settings;
  if (const auto display = Value(lookup, "MIRVAL_DISPLAY"); !display.empty()) {
    settings.display = Choose("MIRVAL_DISPLAY", display, kDisplays);
  }
  if (const auto graphics = Value(lookup, "MIRVAL_TERMINAL_GRAPHICS"); !graphics.empty()) {
    settings.terminal_graphics = Choose("MIRVAL_TERMINAL_GRAPHICS", graphics, kTerminalGraphics);
  }
  if (const auto mode = Value(lookup, "MIRVAL_TEXT_MODE"); !mode.empty()) {
    const TextModeSize size = Choose("MIRVAL_TEXT_MODE", mode, kTextModes);
    settings.text_width = size.width;
    settings.text_height = size.height;
  }
  if (const auto speed = Value(lookup, "MIRVAL_SPEED"); !speed.empty()) ReadSpeed(speed, settings);
  if (const auto path = Value(lookup, "MIRVAL_SNAPSHOT"); !path.empty()) {
    ReadSnapshot(path, program, settings);
  }
  if (const char* data = lookup("MIRVAL_DATA"); data != nullptr) ReadDataDirectory(data, settings);
  if (const auto path = Value(lookup, "MIRVAL_RECORD"); !path.empty()) ReadRecord(path, settings);
  // One file written twice would hold only the second.
  if (!settings.snapshot_path.empty() && !settings.record_path.empty() &&
      SameFile(settings.snapshot_path, settings.record_path)) {
    throw SettingsError("MIRVAL_SNAPSHOT=" + settings.snapshot_path +
                        " and MIRVAL_RECORD=" + settings.record_path + " name one file; name two");
  }
  return settings;
}

}  // namespace host
