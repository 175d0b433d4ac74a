#include "host/entry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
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

// The start looks for its directories with a few plain system calls: through std::filesystem
// the same lookup measured about 0.2 ms of a 0.8 ms run.

// The target of a symbolic link; none when it is not one or cannot be read.
std::optional<std::string> LinkTarget(const char* path) {
  std::array<char, PATH_MAX> bytes;
  const ssize_t got = ::readlink(path, bytes.data(), bytes.size());
  if (got <= 0 || static_cast<size_t>(got) == bytes.size()) return std::nullopt;
  return std::string(bytes.data(), static_cast<size_t>(got));
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True when both name one existing file.
bool SameExistingFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first line of a short text file (a path), without its line feed; none when it cannot be
// read or is empty. One read, not a stream: the program looks here on every start.
std::optional<std::string> FirstLineOf(const std::string& path) {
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
std::optional<std::string> ProgramDataDirectory() {
  const std::optional<std::string> program = LinkTarget("/proc/self/exe");
  if (!program) return std::nullopt;
  const std::string program_directory = program->substr(0, program->rfind('/') + 1);
  const std::string installed = program_directory + MIRVAL_DATA_FROM_PROGRAMS;
  if (IsDirectory(installed)) {
    std::array<char, PATH_MAX> resolved;
    if (::realpath(installed.c_str(), resolved.data()) != nullptr) return resolved.data();
    return installed;
  }
  // The build tree names the project's data directory in a file beside its programs.
  const std::optional<std::string> build_data_directory =
      FirstLineOf(program_directory + "mirval-build-data");
  if (build_data_directory && IsDirectory(*build_data_directory)) return build_data_directory;
  return std::nullopt;
}

// The working directory when it cannot be named: deleted, or behind a directory that cannot be
// searched.
std::string WorkingDirectoryName() {
  const std::optional<std::string> linked = LinkTarget("/proc/self/cwd");
  const std::string_view deleted = " (deleted)";
  if (linked && linked->size() > deleted.size() && linked->ends_with(deleted)) {
    return "the working directory " + linked->substr(0, linked->size() - deleted.size()) +
           ", which has been deleted";
  }
  if (linked) return *linked;
  return "the working directory, which cannot be named";
}

// The working directory as the system names it; empty when it has no name any more.
std::string WorkingDirectory() {
  std::array<char, PATH_MAX> bytes;
  if (::getcwd(bytes.data(), bytes.size()) == nullptr) return {};
  return bytes.data();
}

// Where drive C: is looked for, in order: the working directory, then the data directory.
// Looked up only when a file is missing from the working directory, or the person is told
// where it was looked for: most runs find the font where they stand.
class DriveLookup final {
 public:
  explicit DriveLookup(const Settings& settings) : settings_(settings) {}
  const std::vector<std::string>& directories() {
    if (directories_.empty()) directories_ = DriveDirectories(settings_);
    return directories_;
  }

 private:
  static std::vector<std::string> DriveDirectories(const Settings& settings);

  const Settings& settings_;
  std::vector<std::string> directories_;  // empty until asked
};

std::vector<std::string> DriveLookup::DriveDirectories(const Settings& settings) {
  std::vector<std::string> directories{WorkingDirectory()};
  std::optional<std::string> data;
  if (settings.data_directory) {
    const std::string& given = *settings.data_directory;
    if (!given.empty()) {
      // Relative to the working directory, as given (not resolved).
      data = given.front() == '/' || directories.front().empty()
                 ? given
                 : directories.front() + (directories.front().ends_with('/') ? "" : "/") + given;
    }
  } else {
    data = ProgramDataDirectory();
  }
  if (data && !SameExistingFile(*data, directories.front())) directories.push_back(*data);
  return directories;
}

// The directories as a person reads them; a working directory that has no name any more (it was
// deleted, or cannot be named) is told as such.
std::string Listed(const std::vector<std::string>& directories) {
  std::string text;
  for (size_t index = 0; index < directories.size(); ++index) {
    if (index > 0) text += index + 1 == directories.size() ? " and " : ", ";
    if (index == 0 && directories[index].empty()) {
      text += WorkingDirectoryName();
    } else {
      text += directories[index];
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
    const std::optional<std::string> data = ProgramDataDirectory();
    if (data) std::printf(" (%s)", Shown(*data).c_str());
    std::printf(" or MIRVAL_DATA.\n");
  }
  std::printf(
      "\nExit codes: 0 the normal end, 1 after a failure report, 2 a bad setting or argument,\n"
      "255 an unexpected internal failure; ended by a signal: the signal's status.\n");
}

}  // namespace

void* NewLargeRoom(std::size_t bytes) {
  void* const room = ::operator new(bytes);
#ifdef MADV_POPULATE_WRITE
  // Only pages wholly inside the room. Pages of 4 KiB: a system of larger pages, or one without
  // the advice, refuses it and makes the pages as they are written (asking for the size would be
  // one more library binding).
  constexpr uintptr_t page = 4096;
  const auto start = reinterpret_cast<uintptr_t>(room);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t end = (start + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  return room;
}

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
    DriveLookup drive(settings);
    Session session(settings, name, program.kind);
    // The working directory as it stands when a file is opened, then the others.
    DirectoryDisk disk({""}, [&drive] {
      const std::vector<std::string>& directories = drive.directories();
      return std::vector<std::string>(directories.begin() + 1, directories.end());
    });
    machine::Pc pc(session, disk, settings.text_width, settings.text_height);

    const RunEnd end = RunToEnd(
        session, pc, name, [&drive] { return Listed(drive.directories()); }, body);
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
