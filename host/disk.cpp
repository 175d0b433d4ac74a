// The disk's files found and read with the host's file calls.
#include "host/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {
namespace {

using machine::DiskFault;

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

// What a failed open of a file means.
DiskFault OpenFault(int error_number) {
  if (error_number == ENOTDIR) return DiskFault::kPathNotFound;
  if (IsLockConflict(error_number)) return DiskFault::kLocked;
  if (IsAccessRefused(error_number)) return DiskFault::kAccessDenied;
  return DiskFault::kFileNotFound;
}

// The system's own reason for a failed open, when the file itself is not what failed it (no
// descriptors or memory left, the device failing); empty otherwise.
std::string SystemReason(int error_number) {
  const bool system = error_number == EMFILE || error_number == ENFILE || error_number == ENOMEM ||
                      error_number == EIO || error_number == ENOBUFS;
  return system ? std::strerror(error_number) : std::string();
}

// An open that failed with errno set: its fault, and the system's reason when it has one.
machine::DiskOpening Failed(DiskFault fault) {
  machine::DiskOpening opening{nullptr, fault, SystemReason(errno), {}};
  return opening;
}

// What a failed read or close of a file means.
DiskFault TransferFault(int error_number) {
  return IsLockConflict(error_number) ? DiskFault::kLocked : DiskFault::kAccessDenied;
}

bool MatchesIgnoringCase(std::string_view entry, std::string_view dos_name) {
  if (entry.size() != dos_name.size()) return false;
  for (std::size_t index = 0; index < entry.size(); ++index) {
    if (machine::UpperCase(entry[index]) != dos_name[index]) return false;
  }
  return true;
}

// The entry of the directory whose name differs from the DOS name only in letter case; of
// several, the first in byte order, so that the choice does not depend on the listing order.
// False when the directory cannot be listed.
bool FindIgnoringCase(int directory, std::string_view dos_name, std::optional<std::string>& found) {
  Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return false;
  DIR* entries = ::fdopendir(listing.get());
  if (entries == nullptr) return false;
  listing.Release();  // now owned by entries
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (MatchesIgnoringCase(name, dos_name) && (!found || name < *found)) found = name;
  }
  ::closedir(entries);
  return true;
}

// Opens a name within a directory: exactly as written, otherwise under its case-blind match.
// Gives the result of the last attempt, with errno set when it failed; a directory that cannot
// be listed is a fault of its own.
int OpenIgnoringCase(int directory, const std::string& dos_name, int flags, DiskFault& fault) {
  const int descriptor = ::openat(directory, dos_name.c_str(), flags);
  if (descriptor >= 0 || errno != ENOENT) return descriptor;
  std::optional<std::string> entry;
  if (!FindIgnoringCase(directory, dos_name, entry)) {
    fault = DiskFault::kAccessDenied;
    return -1;
  }
  if (!entry) {
    errno = ENOENT;
    return -1;
  }
  return ::openat(directory, entry->c_str(), flags);
}

// An open regular file, read only. Reads are served from a page read ahead: the item reader
// asks for 512 bytes at a time, and a system call for each was a fifth of loading the font.
class HostFile final : public machine::DiskFile {
 public:
  explicit HostFile(int descriptor) : descriptor_(descriptor) {}
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  machine::DiskTransfer Read(std::span<uint8_t> buffer) override {
    if (next_ == end_) {
      // A read as large as the page goes straight to the caller.
      if (buffer.size() >= ahead_.size()) return ReadFromFile(buffer);
      const machine::DiskTransfer refill = ReadFromFile(ahead_);
      if (refill.fault != DiskFault::kNone) return refill;
      next_ = 0;
      end_ = refill.bytes;
    }
    const std::size_t bytes = std::min(buffer.size(), end_ - next_);
    std::memcpy(buffer.data(), ahead_.data() + next_, bytes);
    next_ += bytes;
    return {bytes};
  }

  machine::DiskTransfer ReadAt(uint64_t offset, std::span<uint8_t> buffer) const override {
    while (true) {
      const ssize_t bytes =
          ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (bytes >= 0) return {static_cast<std::size_t>(bytes)};
      if (errno != EINTR) return {0, TransferFault(errno)};
    }
  }

  DiskFault Close() override {
    const int descriptor = std::exchange(descriptor_, -1);
    if (descriptor < 0) return DiskFault::kNone;
    // The descriptor is released even when close reports an interruption.
    if (::close(descriptor) != 0 && errno != EINTR) return TransferFault(errno);
    return DiskFault::kNone;
  }

 private:
  machine::DiskTransfer ReadFromFile(std::span<uint8_t> buffer) {
    while (true) {
      const ssize_t bytes = ::read(descriptor_, buffer.data(), buffer.size());
      if (bytes >= 0) return {static_cast<std::size_t>(bytes)};
      if (errno != EINTR) return {0, TransferFault(errno)};
    }
  }

  int descriptor_;  // -1 once closed
  std::array<uint8_t, 4096> ahead_;
  std::size_t next_ = 0;  // the next byte of ahead_ to give; end_: none left
  std::size_t end_ = 0;
};

// The file of a descriptor open for reading without waiting, checked as OpenUnder does.
machine::DiskOpening OpenedRegularFile(Descriptor& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return {nullptr, DiskFault::kAccessDenied, {}, {}};
  }
  // A regular file's reads never wait, so the open's O_NONBLOCK may stay.
  auto opened = std::make_unique<HostFile>(file.get());
  file.Release();  // now owned by the open file
  return {std::move(opened), DiskFault::kNone, {}, {}};
}

// The file: read only, never becoming the controlling terminal, and never waiting for the
// writer of a FIFO: anything but a regular file is refused as soon as it is seen.
constexpr int kFileOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens a path's names under one host directory ("" the working directory).
machine::DiskOpening OpenUnder(const std::string& root, std::string_view rest) {
  // A plain name found as written in the working directory needs no directory descriptor: the
  // start is then two system calls shorter. Anything else takes the way below, which also
  // tells why a file was not found.
  if (root.empty() && rest.find('\\') == std::string_view::npos) {
    Descriptor file(::openat(AT_FDCWD, std::string(rest).c_str(), kFileOpenFlags));
    if (file.get() >= 0) return OpenedRegularFile(file);
  }
  // Directories: opened only as places to look in, so that a directory that may be searched but
  // not listed still lets an exactly named entry be found.
  Descriptor directory(
      ::openat(AT_FDCWD, root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    const int error_number = errno;
    machine::DiskOpening opening = Failed(DiskFault::kNoDrive);
    if (opening.system_reason.empty()) {
      opening.directory_note =
          (root.empty() ? std::string("the working directory") : "the directory " + root) +
          " cannot be searched (" + std::strerror(error_number) + ")";
    }
    return opening;
  }
  for (std::size_t separator = rest.find('\\'); separator != std::string_view::npos;
       separator = rest.find('\\')) {
    const std::string component(rest.substr(0, separator));
    rest.remove_prefix(separator + 1);
    DiskFault fault = DiskFault::kNone;
    Descriptor next(
        OpenIgnoringCase(directory.get(), component, O_PATH | O_DIRECTORY | O_CLOEXEC, fault));
    if (fault != DiskFault::kNone) return Failed(fault);
    if (next.get() < 0) {
      return Failed(IsAccessRefused(errno) ? DiskFault::kAccessDenied : DiskFault::kPathNotFound);
    }
    directory.Reset(next.Release());
  }

  DiskFault fault = DiskFault::kNone;
  Descriptor file(OpenIgnoringCase(directory.get(), std::string(rest), kFileOpenFlags, fault));
  if (fault != DiskFault::kNone) return Failed(fault);
  if (file.get() < 0) return Failed(OpenFault(errno));
  return OpenedRegularFile(file);
}

bool IsNotFound(DiskFault fault) {
  return fault == DiskFault::kFileNotFound || fault == DiskFault::kPathNotFound;
}

}  // namespace

bool DirectoryDisk::LookFurther() {
  if (!further_) return false;
  const FurtherDirectories further = std::exchange(further_, {});
  std::vector<std::string> more = further();
  directories_.insert(directories_.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
  return !more.empty();
}

machine::DiskOpening DirectoryDisk::Open(std::string_view path) {
  // A file missing from one directory of the drive is looked for in the next; so is one in a
  // directory that cannot be searched, which the person is told of if the file is found nowhere.
  if (directories_.empty()) directories_.emplace_back();
  std::string note;
  for (size_t index = 0;; ++index) {
    machine::DiskOpening opening = OpenUnder(directories_[index], path);
    const bool unsearchable = !opening.directory_note.empty();
    const bool look_on =
        (IsNotFound(opening.fault) || unsearchable) && opening.system_reason.empty();
    // The further directories are asked for only when the file is missing from those known.
    const bool last = index + 1 == directories_.size() && !(look_on && LookFurther());
    if (last) {
      if (opening.directory_note.empty()) opening.directory_note = note;
      return opening;
    }
    if (!look_on) return opening;
    if (unsearchable && note.empty()) note = opening.directory_note;
  }
}

}  // namespace host
