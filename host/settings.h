#pragma once
// The MIRVAL_ settings read from the environment at start.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace host {

enum class DisplayChoice { kAuto, kWindow, kTerminal, kNone };
// How the terminal shows the raster: asked of the terminal, or one form named.
enum class TerminalGraphicsChoice { kAuto, kKitty, kSixel, kBlocks };
enum class SnapshotForm { kNone, kPng, kText };

struct Settings {
  DisplayChoice display = DisplayChoice::kAuto;
  TerminalGraphicsChoice terminal_graphics = TerminalGraphicsChoice::kAuto;
  int text_width = 80;  // the text mode found at start
  int text_height = 25;
  double speed = 1.0;  // pacing scale: 2 is twice as fast
  bool paced = true;   // false for MIRVAL_SPEED=max
  std::string snapshot_path;
  SnapshotForm snapshot_form = SnapshotForm::kNone;
  // MIRVAL_DATA: the data directory to use instead of the program's own; set but empty: none.
  std::optional<std::string> data_directory;
  std::string record_path;  // MIRVAL_RECORD: the GIF the run is recorded into; empty for none
};

// A setting with a value outside its list; what() is the one line to show.
class SettingsError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Settings that show nothing: for tests and tools.
inline Settings HeadlessSettings() {
  Settings settings;
  settings.display = DisplayChoice::kNone;
  return settings;
}

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Which program reads them: some values fit only one kind.
enum class SettingsFor { kGraphicProgram, kTextProgram };

// Reads the settings; throws SettingsError for a value outside a setting's list, and for a path
// that cannot be used (a missing or unwritable directory).
Settings ReadSettings(const EnvironmentLookup& lookup,
                      SettingsFor program = SettingsFor::kGraphicProgram);

}  // namespace host
