// SPDX-License-Identifier: MIT
// Thin POSIX calls with EINTR and short transfers handled. Each returns 0 or a
// positive errno value (or a count, for reads) instead of setting errno.
//
// An interruption by a signal the library ends the run on (see interruption.h) ends
// it at once inside an open or a read, which leave no record half handed over. A write
// goes on after an interruption, once the run is to end as long as its reader takes
// something each tenth of a second; then it returns EINTR with what it wrote, and its
// caller ends the run by the signal (a write to a regular file is never interrupted
// halfway, and the writes to anything else are whole records of at most PIPE_BUF bytes,
// which a pipe takes whole or not at all).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace textrec::detail {

struct open_result {
  int fd;     // -1 on failure
  int error;  // errno of the failure, else 0
};

// Opens `path` with O_CLOEXEC and O_NOCTTY added (a terminal the library opens never
// becomes the process's controlling one), trying again after an interruption that ends
// no run.
open_result open_file_descriptor(const char* path, int flags, mode_t mode = 0);

struct write_result {
  std::size_t written;  // bytes the system took, all of them unless error != 0
  int error;
};

// Writes all of data, continuing after short writes and interruptions; EINTR once an
// interruption is pending and a whole tenth of a second has passed without progress.
write_result write_all(int fd, const char* data, std::size_t size);

struct read_result {
  std::size_t count;  // 0 at the end of the file
  int error;
};

// Reads what is there, up to `capacity` bytes, trying again after an interruption that
// ends no run.
read_result read_some(int fd, char* buffer, std::size_t capacity);

// Cuts the file to `length` bytes and puts its offset there.
int cut_file(int fd, off_t length);

// Closes once; an interrupted close has still released the descriptor, so it is
// never retried and not reported.
int close_once(int fd);

}  // namespace textrec::detail
