#pragma once
// Drive C: on this computer's directories.
#include <functional>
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
  // What the directories after the ones given are; asked once, by the first open that does not
  // find its file in those given.
  using FurtherDirectories = std::function<std::vector<std::string>()>;

  explicit DirectoryDisk(std::vector<std::string> directories = {""},
                         FurtherDirectories further = {})
      : directories_(std::move(directories)), further_(std::move(further)) {}

  machine::DiskOpening Open(std::string_view path) override;

 private:
  // Appends the further directories, once; false when there are none (left) to look in.
  bool LookFurther();

  std::vector<std::string> directories_;
  FurtherDirectories further_;  // empty once asked
};

}  // namespace host
