#include "host/settings.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "host/capture/output_file.h"

namespace host {
namespace {

// The range of MIRVAL_SPEED: slower would leave a person waiting for hours, faster is max.
constexpr double kSlowestSpeed = 0.01;
constexpr double kFastestSpeed = 100;

struct TextMode {
  std::string_view name;
  int width;
  int height;
};

// The text modes a program may find at start.
constexpr std::array<TextMode, 4> kTextModes{{
    {"80x25", 80, 25},
    {"40x25", 40, 25},
    {"80x43", 80, 43},
    {"80x50", 80, 50},
}};

struct DisplayName {
  std::string_view name;
  DisplayChoice choice;
};

constexpr std::array<DisplayName, 4> kDisplays{{
    {"auto", DisplayChoice::kAuto},
    {"window", DisplayChoice::kWindow},
    {"terminal", DisplayChoice::kTerminal},
    {"none", DisplayChoice::kNone},
}};

struct TerminalGraphicsName {
  std::string_view name;
  TerminalGraphicsChoice choice;
};

constexpr std::array<TerminalGraphicsName, 4> kTerminalGraphics{{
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

}  // namespace

Settings ReadSettings(const EnvironmentLookup& lookup, SettingsFor program) {
  Settings settings;

  if (const auto display = Value(lookup, "MIRVAL_DISPLAY"); !display.empty()) {
    bool known = false;
    for (const auto& entry : kDisplays) {
      if (entry.name == display) {
        settings.display = entry.choice;
        known = true;
      }
    }
    if (!known) Refuse("MIRVAL_DISPLAY", display, "auto, window, terminal or none");
  }

  if (const auto graphics = Value(lookup, "MIRVAL_TERMINAL_GRAPHICS"); !graphics.empty()) {
    bool known = false;
    for (const auto& entry : kTerminalGraphics) {
      if (entry.name == graphics) {
        settings.terminal_graphics = entry.choice;
        known = true;
      }
    }
    if (!known) Refuse("MIRVAL_TERMINAL_GRAPHICS", graphics, "auto, kitty, sixel or blocks");
  }

  if (const auto mode = Value(lookup, "MIRVAL_TEXT_MODE"); !mode.empty()) {
    bool known = false;
    for (const auto& entry : kTextModes) {
      if (entry.name == mode) {
        settings.text_width = entry.width;
        settings.text_height = entry.height;
        known = true;
      }
    }
    if (!known) Refuse("MIRVAL_TEXT_MODE", mode, "80x25, 40x25, 80x43 or 80x50");
  }

  if (const auto speed = Value(lookup, "MIRVAL_SPEED"); !speed.empty()) {
    if (speed == "max") {
      settings.paced = false;
    } else {
      const std::optional<double> factor = PlainDecimal(speed);
      if (!factor || *factor < kSlowestSpeed || *factor > kFastestSpeed) {
        Refuse("MIRVAL_SPEED", speed, "a number from 0.01 to 100 (2 is twice as fast) or max");
      }
      settings.speed = *factor;
    }
  }

  if (const auto path = Value(lookup, "MIRVAL_SNAPSHOT"); !path.empty()) {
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

  if (const char* data = lookup("MIRVAL_DATA"); data != nullptr) {
    const std::string directory(data);
    std::error_code error;
    if (!directory.empty() && !std::filesystem::is_directory(directory, error)) {
      throw SettingsError("MIRVAL_DATA=" + directory +
                          " is not a directory; name an existing directory, or leave it empty "
                          "for none");
    }
    settings.data_directory = directory;
  }

  if (const auto path = Value(lookup, "MIRVAL_RECORD"); !path.empty()) {
    if (!EndsWithNoCase(path, ".gif")) Refuse("MIRVAL_RECORD", path, "a path ending in .gif");
    CheckOutputPath("MIRVAL_RECORD", path);
#ifndef MIRVAL_HAVE_RECORDING
    throw SettingsError("MIRVAL_RECORD=" + std::string(path) +
                        ": this build has no recording (giflib was not found when it was built)");
#endif
    settings.record_path = std::string(path);
  }
  // One file written twice would hold only the second.
  if (!settings.snapshot_path.empty() && !settings.record_path.empty() &&
      SameFile(settings.snapshot_path, settings.record_path)) {
    throw SettingsError("MIRVAL_SNAPSHOT=" + settings.snapshot_path +
                        " and MIRVAL_RECORD=" + settings.record_path + " name one file; name two");
  }
  return settings;
}

}  // namespace host
