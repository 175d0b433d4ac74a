// The host's file system seen through resolved DOS paths: drive C: is the working directory, and
// a component is found exactly or else by a directory entry that differs only in letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "itemfile.h"

namespace mirval {
namespace {

constexpr std::string_view kRoot = ":\\";  // after the drive letter

// A host descriptor that is closed when it goes out of scope.
class Descriptor final {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }
  int Release() { return std::exchange(descriptor_, -1); }
  void Reset(int descriptor) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
  }

 private:
  int descriptor_;
};

// A lock held elsewhere is the host's form of a sharing or lock violation.
bool IsLockConflict(int error_number) {
  return error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == EBUSY ||
         error_number == ETXTBSY;
}

bool IsAccessRefused(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EISDIR;
}

// What a failed open of a file means to the program.
FailureCode OpenFailure(int error_number) {
  if (error_number == ENOTDIR) return error::kPathNotFound;
  if (IsLockConflict(error_number)) return error::kPermissionDenied;
  if (IsAccessRefused(error_number)) return error::kPathFileAccessError;
  return error::kFileNotFound;
}

// What a failed read or close of a file means to the program.
FailureCode TransferFailure(int error_number) {
  return IsLockConflict(error_number) ? error::kPermissionDenied : error::kPathFileAccessError;
}

bool MatchesIgnoringCase(std::string_view entry, std::string_view dos_name) {
  if (entry.size() != dos_name.size()) return false;
  for (std::size_t index = 0; index < entry.size(); ++index) {
    if (UpperCase(entry[index]) != dos_name[index]) return false;
  }
  return true;
}

// The entry of the directory whose name differs from the DOS name only in letter case; of
// several, the first in byte order, so that the choice does not depend on the listing order.
std::optional<std::string> FindIgnoringCase(int directory, std::string_view dos_name,
                                            const CallSite& site) {
  Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) Raise(error::kPathFileAccessError, site);
  DIR* entries = ::fdopendir(listing.get());
  if (entries == nullptr) Raise(error::kPathFileAccessError, site);
  listing.Release();  // now owned by entries
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (MatchesIgnoringCase(name, dos_name) && (!found || name < *found)) found = name;
  }
  ::closedir(entries);
  return found;
}

// Opens a name within a directory: exactly as written, otherwise under its case-blind match.
// Gives the result of the last attempt, with errno set when it failed.
int OpenIgnoringCase(int directory, const std::string& dos_name, int flags, const CallSite& site) {
  const int descriptor = ::openat(directory, dos_name.c_str(), flags);
  if (descriptor >= 0 || errno != ENOENT) return descriptor;
  const std::optional<std::string> entry = FindIgnoringCase(directory, dos_name, site);
  if (!entry) {
    errno = ENOENT;
    return -1;
  }
  return ::openat(directory, entry->c_str(), flags);
}

}  // namespace

HostFile::HostFile(HostFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

HostFile::~HostFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

namespace {

// Opens a resolved path's components under one host directory ("" the working directory);
// gives the open descriptor.
int OpenUnder(const std::string& root, std::string_view rest, const CallSite& site) {
  // Directories: opened only as places to look in, so that a directory that may be searched but
  // not listed still lets an exactly named entry be found.
  Descriptor directory(
      ::openat(AT_FDCWD, root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) Raise(error::kDeviceUnavailable, site);  // no current directory
  for (std::size_t separator = rest.find('\\'); separator != std::string_view::npos;
       separator = rest.find('\\')) {
    const std::string component(rest.substr(0, separator));
    rest.remove_prefix(separator + 1);
    Descriptor next(
        OpenIgnoringCase(directory.get(), component, O_PATH | O_DIRECTORY | O_CLOEXEC, site));
    if (next.get() < 0) {
      Raise(IsAccessRefused(errno) ? error::kPathFileAccessError : error::kPathNotFound, site);
    }
    directory.Reset(next.Release());
  }

  // The file: read only, never becoming the controlling terminal, and never waiting for the
  // writer of a FIFO: anything but a regular file is refused as soon as it is seen.
  Descriptor file(OpenIgnoringCase(directory.get(), std::string(rest),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, site));
  if (file.get() < 0) Raise(OpenFailure(errno), site);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) Raise(error::kPathFileAccessError, site);
  if (!S_ISREG(status.st_mode)) Raise(error::kPathFileAccessError, site);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Raise(error::kPathFileAccessError, site);
  }
  return file.Release();
}

bool IsNotFound(const Failure& failure) {
  return failure.code() == error::kFileNotFound || failure.code() == error::kPathNotFound;
}

}  // namespace

// resolved-path -> "C:\" {directory "\"} final-name
HostFile HostFile::Open(std::string_view resolved_path,
                        std::span<const std::string> drive_directories, const CallSite& site) {
  // Drives other than C: do not exist: nothing on them can be found.
  if (resolved_path.size() < 3 || resolved_path[0] != kCurrentDrive ||
      resolved_path.substr(1, kRoot.size()) != kRoot) {
    Raise(error::kPathNotFound, site);
  }
  const std::string_view rest = resolved_path.substr(1 + kRoot.size());
  // A file missing from one directory of the drive is looked for in the next.
  for (size_t index = 0; index + 1 < drive_directories.size(); ++index) {
    try {
      return HostFile(OpenUnder(drive_directories[index], rest, site));
    } catch (const Failure& failure) {
      if (!IsNotFound(failure)) throw;
    }
  }
  return HostFile(
      OpenUnder(drive_directories.empty() ? std::string() : drive_directories.back(), rest, site));
}

std::size_t HostFile::Read(std::span<uint8_t> buffer, const CallSite& site) {
  while (true) {
    const ssize_t bytes = ::read(descriptor_, buffer.data(), buffer.size());
    if (bytes >= 0) return static_cast<std::size_t>(bytes);
    if (errno == EINTR) continue;
    Raise(TransferFailure(errno), site);
  }
}

uint32_t HostFile::LineAt(uint64_t offset) const {
  if (descriptor_ < 0) return 0;
  std::array<char, 4096> chunk;
  uint32_t line = 1;
  for (uint64_t at = 0; at < offset;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(chunk.size(), offset - at));
    const ssize_t got = ::pread(descriptor_, chunk.data(), wanted, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    line += static_cast<uint32_t>(std::count(chunk.data(), chunk.data() + got, '\n'));
    at += static_cast<uint64_t>(got);
  }
  return line;
}

void HostFile::Close(const CallSite& site) {
  const int descriptor = std::exchange(descriptor_, -1);
  if (descriptor < 0) return;
  // The descriptor is released even when close reports an interruption.
  if (::close(descriptor) != 0 && errno != EINTR) Raise(TransferFailure(errno), site);
}

}  // namespace mirval
