// The entry of the programs in the page: the settings from the page's address, the run on the
// page's session, and the end told to the page.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/disk.h"
#include "host/entry.h"
#include "host/run.h"
#include "host/settings.h"
#include "host/web/page_bridge.h"
#include "host/web/page_session.h"

namespace host {
namespace {

// Where the page puts the project's font: the programs' data directory. A font the person gives
// the page goes to the working directory, whose font wins, as on this computer.
constexpr const char* kDataDirectory = "/data";
// The longest setting value the page passes on; longer ones are cut (and then refused).
constexpr int kValueSize = 256;
constexpr int kNamesSize = 1024;

// The settings of the environment that mean something in the page; the others name terminals,
// windows, files and directories of a computer the page does not reach.
constexpr std::string_view kPageSettings[] = {"MIRVAL_SPEED", "MIRVAL_TEXT_MODE"};

Settings PageSettings(ProgramKind kind) {
  std::vector<char> names(kNamesSize);
  mirval_page_setting_names(names.data(), kNamesSize);
  std::map<std::string, std::string> values;
  const std::string listed(names.data());
  for (size_t start = 0; start < listed.size();) {
    const size_t space = std::min(listed.find(' ', start), listed.size());
    const std::string name = listed.substr(start, space - start);
    start = space + 1;
    if (name.empty()) continue;
    bool known = false;
    for (const std::string_view page_setting : kPageSettings) known |= name == page_setting;
    if (!known) {
      throw SettingsError(name +
                          " has no meaning in the page; its address takes MIRVAL_SPEED and "
                          "MIRVAL_TEXT_MODE");
    }
    std::vector<char> value(kValueSize);
    if (mirval_page_setting(name.c_str(), value.data(), kValueSize) >= 0) {
      values[name] = value.data();
    }
  }
  // The same names and checks as the environment's.
  Settings settings = ReadSettings(
      [&values](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
      },
      kind == ProgramKind::kText ? SettingsFor::kTextProgram : SettingsFor::kGraphicProgram);
  return settings;
}

}  // namespace

// The page's memory has no pages to make ahead.
void* NewLargeRoom(std::size_t bytes) {
  return ::operator new(bytes);
}

int RunMain(int, char**, const ProgramInfo& program, const ProgramBody& body) {
  const std::string name(program.name);
  int exit_code = 2;
  bool interrupted = false;
  try {
    const Settings settings = PageSettings(program.kind);
    PageSession session(settings);
    DirectoryDisk disk({"", kDataDirectory});
    machine::Pc pc(session, disk, settings.text_width, settings.text_height);
    const std::string looked_in =
        std::filesystem::current_path().string() + " and " + kDataDirectory;
    const RunEnd end = RunToEnd(
        session, pc, name, [&looked_in] { return looked_in; }, body);
    interrupted = end.signal_number != 0;
    // The status a shell shows for a program ended by a signal.
    exit_code = interrupted ? 128 + end.signal_number : end.exit_code;
  } catch (const SettingsError& error) {
    ErrorLine(name, error.what());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  mirval_page_ended(exit_code, interrupted ? 1 : 0);
  return exit_code;
}

}  // namespace host
