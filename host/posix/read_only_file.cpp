/*
 * Keeps one descriptor per object, and only once the opened path has proved to be a regular file.
 * A failed open or a move leaves fd_ at -1, which the reads, the move assignment and the
 * destructor check for. Each read names its own offset, so reads share no file position.
 */
#include "host/posix/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host::posix {

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  // O_NONBLOCK: a FIFO planted at the path must not hang the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat status {};
  // Asks the open descriptor, not the path, so the file examined is the one read later.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Assigning an object to itself would otherwise close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t ReadOnlyFile::ReadAt(uint64_t offset, char* buffer, size_t count) const {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace host::posix
