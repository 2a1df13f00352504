/*
 * Turns POSIX open, write, read and close failures into returned errno values, 0 meaning success,
 * and restarts the first three when a signal interrupts them.
 */
#include "posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace textrec::detail {

open_result open_file_descriptor(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, 0};
    if (errno != EINTR) return {-1, errno};
  }
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

read_result read_some(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t count = ::read(fd, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int close_once(int fd) {
  // Never retried: on Linux an interrupted close has already released the descriptor, whose number
  // another thread may have reused.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace textrec::detail
