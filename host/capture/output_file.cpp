#include "host/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/posix/posix.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The directory that holds path's file: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A name for the new file beside the target: short, so that a target name near the longest
// allowed still has room beside it, and unlikely to be taken; O_EXCL makes sure it is not.
std::string NewFileName(const std::string& directory, int attempt) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char name[64];
  std::snprintf(name, sizeof name, "/.mirval-%d-%x-%d.new", static_cast<int>(getpid()),
                static_cast<unsigned>(now), attempt);
  return directory + name;
}

}  // namespace

std::string OutputPathProblem(const std::string& path) {
  if (path.size() >= PATH_MAX) return "the name is too long";
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "names a directory, not a file";
  if (name.size() > NAME_MAX) return "the name is too long";
  const std::string directory = DirectoryOf(path);
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return "the directory " + directory + " does not exist";
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return "the directory " + directory + " cannot be written (" + std::strerror(errno) + ")";
  }
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return "";
    return std::strerror(errno);
  }
  // A link is replaced by the new file, whatever it points to.
  if (S_ISLNK(status.st_mode)) return "";
  if (!S_ISREG(status.st_mode)) return "is " + KindOf(status.st_mode) + ", not a file to write";
  if (::access(path.c_str(), W_OK) != 0) {
    return "the file cannot be written (" + std::string(std::strerror(errno)) + ")";
  }
  return "";
}

bool SameFile(const std::string& first, const std::string& second) {
  std::error_code error;
  if (fs::equivalent(first, second, error)) return true;
  // Not both there yet: the same name in the same directory.
  const fs::path first_path = fs::weakly_canonical(fs::absolute(first, error), error);
  if (error) return false;
  const fs::path second_path = fs::weakly_canonical(fs::absolute(second, error), error);
  return !error && first_path == second_path;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string* why) {
  const std::string directory = DirectoryOf(path);
  // The old file's permissions stay; a new file gets those the umask leaves of 0666.
  struct stat old {};
  const bool replaces_file = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string new_path;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    new_path = NewFileName(directory, attempt);
    fd = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  // The first failure's reason; 0 while all goes well.
  int failure = 0;
  if (replaces_file && ::fchmod(fd, old.st_mode & 07777) != 0) failure = errno;
  if (failure == 0 && !posix::WriteAll(fd, bytes)) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(new_path.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    *why = std::strerror(failure);
    ::unlink(new_path.c_str());
    return false;
  }
  return true;
}

}  // namespace host
