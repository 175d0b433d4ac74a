#pragma once
// Drive C: on this computer's directories.
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk.h"

namespace host {

// The root directory of drive C: stands for directories of this computer, in order ("" the
// working directory as it stands when a file is opened): a file is opened from the first that
// holds it. Each name of a path is looked up exactly, and otherwise by a directory entry that
// differs only in letter case.
class DirectoryDisk final : public machine::Disk {
 public:
  explicit DirectoryDisk(std::vector<std::string> directories = {""})
      : directories_(std::move(directories)) {}

  machine::DiskOpening Open(std::string_view path) override;

 private:
  std::vector<std::string> directories_;
};

}  // namespace host
