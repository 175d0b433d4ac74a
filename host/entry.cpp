#include "host/entry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/disk.h"
#include "host/posix/posix.h"
#include "host/run.h"
#include "host/session.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "version.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The first line of a short text file (a path), without its line feed; none when it cannot be
// read or is empty. One read, not a stream: the program looks here on every start.
std::optional<std::string> FirstLineOf(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::array<char, PATH_MAX> bytes;
  ssize_t got = 0;
  do {
    got = ::read(descriptor, bytes.data(), bytes.size());
  } while (got < 0 && errno == EINTR);
  ::close(descriptor);
  if (got <= 0) return std::nullopt;
  const std::string_view text(bytes.data(), static_cast<size_t>(got));
  return std::string(text.substr(0, text.find('\n')));
}

// The program's own data directory: share/mirval beside an installed program's bin/, the
// project's data/ for one run from its build tree.
std::optional<fs::path> ProgramDataDirectory() {
  std::error_code error;
  const fs::path program_directory = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return std::nullopt;
  const fs::path installed = program_directory / MIRVAL_DATA_FROM_PROGRAMS;
  if (fs::is_directory(installed, error)) return fs::weakly_canonical(installed, error);
  // The build tree names the project's data directory in a file beside its programs.
  const std::optional<std::string> build_data_directory =
      FirstLineOf(program_directory / "mirval-build-data");
  if (build_data_directory && fs::is_directory(*build_data_directory, error)) {
    return fs::path(*build_data_directory);
  }
  return std::nullopt;
}

// The working directory when it cannot be named: deleted, or behind a directory that cannot be
// searched.
std::string WorkingDirectoryName() {
  std::error_code error;
  const fs::path linked = fs::read_symlink("/proc/self/cwd", error);
  const std::string deleted = " (deleted)";
  const std::string text = linked.string();
  if (!error && text.size() > deleted.size() &&
      text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0) {
    return "the working directory " + text.substr(0, text.size() - deleted.size()) +
           ", which has been deleted";
  }
  if (!error) return text;
  return "the working directory, which cannot be named";
}

// Where drive C: is looked for, in order: the working directory, then the data directory.
std::vector<fs::path> DriveDirectories(const Settings& settings) {
  std::error_code error;
  std::vector<fs::path> directories{fs::current_path(error)};
  std::optional<fs::path> data;
  if (settings.data_directory) {
    if (!settings.data_directory->empty()) data = fs::absolute(*settings.data_directory, error);
  } else {
    data = ProgramDataDirectory();
  }
  if (data && !fs::equivalent(*data, directories.front(), error)) directories.push_back(*data);
  return directories;
}

// The directories as a person reads them; a working directory that has no name any more (it was
// deleted, or cannot be named) is told as such.
std::string Listed(const std::vector<fs::path>& directories) {
  std::string text;
  for (size_t index = 0; index < directories.size(); ++index) {
    if (index > 0) text += index + 1 == directories.size() ? " and " : ", ";
    if (index == 0 && directories[index].empty()) {
      text += WorkingDirectoryName();
    } else {
      text += directories[index].string();
    }
  }
  return text;
}

void PrintHelp(const ProgramInfo& program) {
  std::printf(
      "Usage: %.*s [--help | --version]\n"
      "Shows %.*s, then waits for a key.\n"
      "\n"
      "Settings (environment variables):\n"
      "  MIRVAL_DISPLAY=auto|window|terminal|none     where it is shown (auto: a window on a\n"
      "                                               desktop, else the terminal)\n"
      "  MIRVAL_TERMINAL_GRAPHICS=auto|kitty|sixel|blocks  the picture in a terminal\n"
      "  MIRVAL_SPEED=0.01..100|max                   pace of the animation (2: twice as fast)\n"
      "  MIRVAL_TEXT_MODE=80x25|40x25|80x43|80x50     the text mode found at start\n"
      "  MIRVAL_SNAPSHOT=FILE.png%s             the screen as the program ends\n"
      "  MIRVAL_RECORD=FILE.gif                       the run as an animated GIF\n"
      "  MIRVAL_DATA=DIR                              the data directory (empty: none)\n"
      "\n"
      "Keys: any key ends the wait; Ctrl+C twice ends the program at once.\n",
      static_cast<int>(program.name.size()), program.name.data(),
      static_cast<int>(program.summary.size()), program.summary.data(),
      program.kind == ProgramKind::kText ? "|FILE.txt" : "         ");
  if (!program.data_file.empty()) {
    std::printf(
        "\n%.*s is read from the working directory (its name in any letter case), else from\n"
        "the data directory",
        static_cast<int>(program.data_file.size()), program.data_file.data());
    const std::optional<fs::path> data = ProgramDataDirectory();
    if (data) std::printf(" (%s)", Shown(data->string()).c_str());
    std::printf(" or MIRVAL_DATA.\n");
  }
  std::printf(
      "\nExit codes: 0 the normal end, 1 after a failure report, 2 a bad setting or argument,\n"
      "255 an unexpected internal failure; ended by a signal: the signal's status.\n");
}

}  // namespace

int RunMain(int argc, char** argv, const ProgramInfo& program, const ProgramBody& body) {
  const std::string name(program.name);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    PrintHelp(program);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %.*s\n", name.c_str(), static_cast<int>(mirval::kVersion.size()),
                mirval::kVersion.data());
    return 0;
  }
  if (argc > 1) {
    ErrorLine(name, "unexpected argument '" + std::string(argv[1]) + "'; usage: " + name +
                        " [--help | --version]");
    return 2;
  }
  try {
    const Settings settings =
        ReadSettings([](const char* variable) { return std::getenv(variable); },
                     program.kind == ProgramKind::kText ? SettingsFor::kTextProgram
                                                        : SettingsFor::kGraphicProgram);
    const std::vector<fs::path> drive = DriveDirectories(settings);
    Session session(settings, name, program.kind);
    std::vector<std::string> drive_directories{""};  // the working directory, as it stands
    for (size_t index = 1; index < drive.size(); ++index) {
      drive_directories.push_back(drive[index].string());
    }
    DirectoryDisk disk(std::move(drive_directories));
    machine::Pc pc(session, disk, settings.text_width, settings.text_height);

    const RunEnd end = RunToEnd(
        session, pc, name, [&drive] { return Listed(drive); }, body);
    // The way out from the keyboard ends the program as SIGINT does, a terminal gone as SIGHUP
    // does, after the give-back.
    if (end.signal_number != 0) return posix::EndAsSignal(end.signal_number);
    return end.exit_code;
  } catch (const SettingsError& error) {
    ErrorLine(name, error.what());
    return 2;
  }
}

}  // namespace host
