// The item files on the PC's disk: resolved DOS paths opened, read and closed through it, and its
// faults raised as the program's failures.
#include <algorithm>
#include <array>
#include <string_view>

#include "services/itemfile/itemfile.h"

namespace mirval {
namespace {

constexpr std::string_view kRoot = ":\\";  // after the drive letter

// kNone is listed only to complete the switch: the callers here test for it before asking.
FailureCode FailureOf(machine::DiskFault fault) {
  switch (fault) {
    case machine::DiskFault::kPathNotFound:
      return error::kPathNotFound;
    case machine::DiskFault::kAccessDenied:
      return error::kPathFileAccessError;
    case machine::DiskFault::kLocked:
      return error::kPermissionDenied;
    case machine::DiskFault::kNoDrive:
      return error::kDeviceUnavailable;
    case machine::DiskFault::kNone:
    case machine::DiskFault::kFileNotFound:
      break;
  }
  return error::kFileNotFound;
}

}  // namespace

// resolved-path -> "C:\" {directory "\"} final-name
std::unique_ptr<machine::DiskFile> OpenDiskFile(machine::Disk& disk, std::string_view resolved_path,
                                                const CallSite& site) {
  // Drives other than C: do not exist: nothing on them can be found.
  if (resolved_path.size() < 3 || resolved_path[0] != kCurrentDrive ||
      resolved_path.substr(1, kRoot.size()) != kRoot) {
    Raise(error::kPathNotFound, site);
  }
  // Drops the drive letter and kRoot, so the disk gets "A\B.TXT" for "C:\A\B.TXT".
  machine::DiskOpening opening = disk.Open(resolved_path.substr(1 + kRoot.size()));
  if (opening.fault != machine::DiskFault::kNone) {
    // Built by hand rather than through Raise, so that the disk's own reason and note travel with
    // the failure.
    Failure failure(FailureOf(opening.fault), LocationOf(site));
    failure.subject().system_reason = std::move(opening.system_reason);
    failure.subject().directory_note = std::move(opening.directory_note);
    throw failure;
  }
  return std::move(opening.file);
}

// The count may be smaller than the buffer, even 0, without a failure; the caller has to go by it.
std::size_t ReadDiskFile(machine::DiskFile& file, std::span<uint8_t> buffer, const CallSite& site) {
  const machine::DiskTransfer transfer = file.Read(buffer);
  if (transfer.fault != machine::DiskFault::kNone) Raise(FailureOf(transfer.fault), site);
  return transfer.bytes;
}

// Takes ownership, so the file object is gone afterwards even when closing raises a failure.
void CloseDiskFile(std::unique_ptr<machine::DiskFile> file, const CallSite& site) {
  if (file == nullptr) return;
  const machine::DiskFault fault = file->Close();
  if (fault != machine::DiskFault::kNone) Raise(FailureOf(fault), site);
}

uint32_t LineAt(const machine::DiskFile* file, uint64_t offset) {
  if (file == nullptr) return 0;
  std::array<uint8_t, 4096> chunk;
  uint32_t line = 1;
  for (uint64_t at = 0; at < offset;) {
    // Stops exactly at offset: 5000 is read as 4096 bytes, then 904.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(chunk.size(), offset - at));
    const machine::DiskTransfer got = file->ReadAt(at, std::span(chunk.data(), wanted));
    // A read of no bytes means the file ends before offset; without this exit the loop would never
    // advance.
    if (got.fault != machine::DiskFault::kNone || got.bytes == 0) return 0;
    line += static_cast<uint32_t>(std::count(chunk.data(), chunk.data() + got.bytes, '\n'));
    at += got.bytes;
  }
  return line;
}

}  // namespace mirval
