#pragma once
// The PC's disk: drive C:, whose root directory stands for directories of this computer. The
// services name its files by DOS paths and read them through this interface; the host finds them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace machine {

// Why the disk could not open, read or close a file; the services give each its DOS error.
enum class DiskFault : uint8_t {
  kNone,
  kFileNotFound,  // no directory of the drive holds the file
  kPathNotFound,  // a directory of the path is missing, or is no directory
  kAccessDenied,  // there, but not to be read: refused, a directory, a device or a FIFO
  kLocked,        // held by a lock elsewhere
  kNoDrive,       // the directory that stands for the drive cannot be reached
};

// DOS names are upper case: a to z become A to Z, every other byte stays as it is.
constexpr char UpperCase(char character) {
  return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

// What a read gave: the bytes it put in the buffer (0 at the end of the file), or its fault.
struct DiskTransfer {
  std::size_t bytes = 0;
  DiskFault fault = DiskFault::kNone;
};

// An open file of the disk, read only; closed when discarded.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Reads the next bytes, up to buffer.size().
  virtual DiskTransfer Read(std::span<uint8_t> buffer) = 0;
  // Reads bytes from an offset of the file; the next Read goes on where it was.
  virtual DiskTransfer ReadAt(uint64_t offset, std::span<uint8_t> buffer) const = 0;
  // Lets go of the file, with the fault the host reports on doing so; the file is closed either
  // way.
  virtual DiskFault Close() = 0;
};

// What an open gave: the file, or the fault (and no file). The host may say more than the fault
// does, in the system's words, for the person to act on (the services' report stays the fault's).
struct DiskOpening {
  std::unique_ptr<DiskFile> file;
  DiskFault fault = DiskFault::kNone;
  // The open failed for a reason of the system's, not of the file ("Too many open files").
  std::string system_reason;
  // A directory of the drive could not be looked in, and why; the next ones were.
  std::string directory_note;
};

class Disk {
 public:
  // Opens the file of a path below the root of drive C: (upper-case names separated by
  // backslashes, "FONTS\MIRVAL3.PCX"), in the first of the drive's directories that holds it.
  virtual DiskOpening Open(std::string_view path) = 0;

 protected:
  ~Disk() = default;
};

}  // namespace machine
