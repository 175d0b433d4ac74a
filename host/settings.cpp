#include "settings.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace host {
namespace {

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

}  // namespace

Settings ReadSettings(const EnvironmentLookup& lookup) {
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
      const std::string text(speed);
      char* end = nullptr;
      const double factor = std::strtod(text.c_str(), &end);
      if (end != text.c_str() + text.size() || !std::isfinite(factor) || factor <= 0) {
        Refuse("MIRVAL_SPEED", speed, "a positive number (2 is twice as fast) or max");
      }
      settings.speed = factor;
    }
  }

  if (const auto path = Value(lookup, "MIRVAL_SNAPSHOT"); !path.empty()) {
    if (EndsWithNoCase(path, ".png")) {
      settings.snapshot_form = SnapshotForm::kPng;
    } else if (EndsWithNoCase(path, ".txt")) {
      settings.snapshot_form = SnapshotForm::kText;
    } else {
      Refuse("MIRVAL_SNAPSHOT", path, "a path ending in .png or .txt");
    }
    settings.snapshot_path = std::string(path);
  }
  return settings;
}

}  // namespace host
