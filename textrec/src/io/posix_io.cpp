// SPDX-License-Identifier: MIT
// Thin POSIX calls: open, read, write, cut and close with interruptions and short transfers handled.
#include "io/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/interruption.h"

namespace textrec::detail {

open_result open_file_descriptor(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return {fd, 0};
    if (errno != EINTR) return {-1, errno};
    end_run_if_interrupted();
  }
}

write_result write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  std::sig_atomic_t wake_ups_at_progress = wake_ups;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      wake_ups_at_progress = wake_ups;
    } else if (errno != EINTR) {
      return {done, errno};
    } else if (write_gives_up(wake_ups_at_progress)) {
      // A write that waits (a pipe or FIFO nobody reads) returns early when a signal
      // arrives. Once the run is to end it goes on while its reader takes something, so
      // that every completed record is handed over when it can be; without progress it
      // might wait forever.
      return {done, EINTR};
    }
  }
  return {done, 0};
}

read_result read_some(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t count = ::read(fd, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    if (errno != EINTR) return {0, errno};
    end_run_if_interrupted();
  }
}

int cut_file(int fd, off_t length) {
  while (::ftruncate(fd, length) != 0) {
    if (errno != EINTR || pending_interruption != 0) return errno;
  }
  if (::lseek(fd, length, SEEK_SET) < 0) return errno;
  return 0;
}

int close_once(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace textrec::detail
