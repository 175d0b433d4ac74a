/*
 * Checks how environment variables become a Settings record, and how unacceptable values are
 * refused. The variables come from a map through a look-up function, so the process environment is
 * neither read nor changed by the tests' own code. An accepted value is checked in the field it
 * sets; a refused one has to throw a SettingsError whose one-line message names the variable.
 */
#include "host/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace host {
namespace {

Settings Read(const std::map<std::string, std::string>& environment,
              SettingsFor program = SettingsFor::kGraphicProgram) {
  return ReadSettings(
      [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        // As with getenv, a null pointer means unset, which differs from set but empty. The
        // returned text belongs to the map, which outlives the call.
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      program);
}

TEST(SettingsTest, AcceptsEveryListedValue) {
  EXPECT_EQ(Read({}).display, DisplayChoice::kAuto);
  EXPECT_EQ(Read({{"MIRVAL_DISPLAY", "none"}}).display, DisplayChoice::kNone);
  EXPECT_EQ(Read({{"MIRVAL_DISPLAY", "terminal"}}).display, DisplayChoice::kTerminal);
  EXPECT_EQ(Read({}).terminal_graphics, TerminalGraphicsChoice::kAuto);
  EXPECT_EQ(Read({{"MIRVAL_TERMINAL_GRAPHICS", "kitty"}}).terminal_graphics,
            TerminalGraphicsChoice::kKitty);
  EXPECT_EQ(Read({{"MIRVAL_TERMINAL_GRAPHICS", "sixel"}}).terminal_graphics,
            TerminalGraphicsChoice::kSixel);
  EXPECT_EQ(Read({{"MIRVAL_TERMINAL_GRAPHICS", "blocks"}}).terminal_graphics,
            TerminalGraphicsChoice::kBlocks);
  EXPECT_EQ(Read({{"MIRVAL_TEXT_MODE", "40x25"}}).text_width, 40);
  EXPECT_EQ(Read({{"MIRVAL_TEXT_MODE", "80x50"}}).text_height, 50);
  EXPECT_DOUBLE_EQ(Read({{"MIRVAL_SPEED", "0.5"}}).speed, 0.5);
  // "max" is not a number: it turns pacing off.
  EXPECT_FALSE(Read({{"MIRVAL_SPEED", "max"}}).paced);
  // The ending is recognised in upper case too, unlike the words for the display and the terminal
  // graphics, where "Window" and "Sixel" are refused.
  EXPECT_EQ(Read({{"MIRVAL_SNAPSHOT", "/tmp/b.PNG"}}).snapshot_form, SnapshotForm::kPng);
  EXPECT_EQ(Read({{"MIRVAL_SNAPSHOT", "shot.txt"}}, SettingsFor::kTextProgram).snapshot_form,
            SnapshotForm::kText);
  EXPECT_DOUBLE_EQ(Read({{"MIRVAL_SPEED", "0.01"}}).speed, 0.01);
  EXPECT_DOUBLE_EQ(Read({{"MIRVAL_SPEED", "100"}}).speed, 100);
  // A trailing point is still a number, whereas "2x" below is refused for what follows the digits.
  EXPECT_DOUBLE_EQ(Read({{"MIRVAL_SPEED", "2."}}).speed, 2);
  EXPECT_FALSE(Read({}).data_directory.has_value());
  // An empty value counts as given, so the field holds an empty string rather than no value.
  EXPECT_EQ(Read({{"MIRVAL_DATA", ""}}).data_directory, std::string());
#ifdef MIRVAL_HAVE_RECORDING
  // A directory that exists and can be written is needed here, since the path is checked when the
  // settings are read.
  const std::string film = (std::filesystem::temp_directory_path() / "run.GIF").string();
  EXPECT_EQ(Read({{"MIRVAL_RECORD", film}}).record_path, film);
  EXPECT_EQ(Read({{"MIRVAL_RECORD", "run.gif"}}).record_path, "run.gif");  // the working directory
#endif
}

TEST(SettingsTest, RefusesValuesOutsideTheListNamingTheVariable) {
  // These cases are outside the recording condition, so a build without it must refuse the
  // MIRVAL_RECORD values as well, again naming the variable.
  const std::pair<std::string, std::string> cases[] = {
      {"MIRVAL_DISPLAY", "bogus"},
      {"MIRVAL_DISPLAY", "Window"},
      {"MIRVAL_TEXT_MODE", "80x24"},
      {"MIRVAL_SPEED", "0"},
      {"MIRVAL_SPEED", "-2"},
      {"MIRVAL_SPEED", "fast"},
      {"MIRVAL_SPEED", "2x"},
      {"MIRVAL_SPEED", "inf"},
      {"MIRVAL_SNAPSHOT", "shot.bmp"},
      // The recording: its ending, and a directory that is missing, is a file, or cannot be
      // written (not even by the superuser).
      {"MIRVAL_RECORD", "run.png"},
      {"MIRVAL_RECORD", "run.gif.txt"},
      {"MIRVAL_RECORD", "gif"},
      {"MIRVAL_RECORD", "/no-such-directory/run.gif"},
      {"MIRVAL_RECORD", "/etc/passwd/run.gif"},
      {"MIRVAL_RECORD", "/proc/self/run.gif"},
      {"MIRVAL_TERMINAL_GRAPHICS", "iterm"},
      {"MIRVAL_TERMINAL_GRAPHICS", "Sixel"},
  };
  for (const auto& [variable, value] : cases) {
    try {
      Read({{variable, value}});
      // Reached only if nothing was thrown.
      ADD_FAILURE() << variable << "=" << value << " was accepted";
    } catch (const SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(variable), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

// Compares the whole message, so a change to the accepted forms or their order must be made here
// too.
TEST(SettingsTest, ARefusedTerminalGraphicsListsTheAcceptedForms) {
  try {
    Read({{"MIRVAL_TERMINAL_GRAPHICS", "png"}});
    ADD_FAILURE() << "MIRVAL_TERMINAL_GRAPHICS=png was accepted";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "MIRVAL_TERMINAL_GRAPHICS=png is not accepted; use auto, kitty, sixel or blocks");
  }
}

}  // namespace
}  // namespace host
