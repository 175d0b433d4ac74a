#pragma once
// A regular file opened for reading at any offset, for a reader that must not hold the whole
// file (a font of gigabytes is read a block at a time).
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::posix {

class ReadOnlyFile final {
 public:
  // No file: reads give nothing.
  ReadOnlyFile() = default;
  // Opens path when it is a regular file that can be read; else open() is false afterwards.
  explicit ReadOnlyFile(const std::string& path);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  bool open() const { return fd_ >= 0; }
  // Up to count bytes from offset into buffer, going on after a signal: how many were read, 0 at
  // the end of the file or when it cannot be read there.
  size_t ReadAt(uint64_t offset, char* buffer, size_t count) const;

 private:
  int fd_ = -1;
};

}  // namespace host::posix
