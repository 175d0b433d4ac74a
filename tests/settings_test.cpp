#include "host/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace host {
namespace {

Settings Read(const std::map<std::string, std::string>& environment) {
  return ReadSettings([&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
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
  EXPECT_FALSE(Read({{"MIRVAL_SPEED", "max"}}).paced);
  EXPECT_EQ(Read({{"MIRVAL_SNAPSHOT", "a/b.PNG"}}).snapshot_form, SnapshotForm::kPng);
  EXPECT_EQ(Read({{"MIRVAL_SNAPSHOT", "shot.txt"}}).snapshot_form, SnapshotForm::kText);
}

TEST(SettingsTest, RefusesValuesOutsideTheListNamingTheVariable) {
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
      {"MIRVAL_TERMINAL_GRAPHICS", "iterm"},
      {"MIRVAL_TERMINAL_GRAPHICS", "Sixel"},
  };
  for (const auto& [variable, value] : cases) {
    try {
      Read({{variable, value}});
      ADD_FAILURE() << variable << "=" << value << " was accepted";
    } catch (const SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(variable), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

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
