// SPDX-License-Identifier: MIT
// The first write's checks and cut, and the first read's reopening of a FIFO or device.
#include "io/first_use.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/fatal_path.h"
#include "io/interruption.h"
#include "io/message_text.h"
#include "io/posix_io.h"

namespace textrec::detail {

io_status refusal_to_write(const open_file& file) {
  if (file.access == file_access::read) {
    if (file.write_refusal == 0) return failure_of(&file, EBADF, "file opened for reading only");
    return failure_of(
        &file, file.write_refusal,
        std::string("cannot write: it could not be opened for writing: ") + std::strerror(file.write_refusal));
  }
  if (const auto other = find_same_file(file, false)) return {EBUSY, same_file_message(file, *other)};
  return {};
}

io_status clear_for_writing(open_file& file) {
  if (io_status refusal = refusal_to_write(file); !refusal.ok()) return refusal;
  // The first record written to a file that still holds earlier content replaces
  // everything from the current position on.
  if (file.state == end_state::before_end) {
    if (const int error = cut_file(file.fd, file.input.position()); error != 0) {
      end_run_if_interrupted();
      return failure_of(&file, error);
    }
    file.input.release();
    file.state = end_state::at_end;
  }
  file.holds_writer_end = false;  // an output: a reader of its own keeps a FIFO from refusing writes
  file.cleared_for_writing = true;
  return {};
}

std::string same_file_message(const open_file& file, const same_file& other) {
  return quoted_file(file.name) + " is the same file as " + quoted_file(other.name) + ", which this run " +
         (other.written ? "writes" : "reads");
}

void drop_writer_end(open_file& file, const std::source_location& where) {
  file.holds_writer_end = false;
  const std::string own_entry = "/proc/self/fd/" + std::to_string(file.fd);
  int waiting = 0;
  open_result reopened{-1, 0};
  if (!file.is_fifo || (::ioctl(file.fd, FIONREAD, &waiting) == 0 && waiting > 0)) {
    // Through the descriptor's own entry, so that the very file opened is reopened; the
    // read-write end still open meanwhile keeps the data a writer may have sent and gone.
    reopened = open_file_descriptor(own_entry.c_str(), O_RDONLY);
  } else {
    // Nothing sent yet: opened again as a reader alone, the FIFO waits for a writer
    // when none has come yet (a signal ends the wait) and ends when the writers close.
    (void)close_once(file.fd);
    file.fd = -1;
    file.owns_fd = false;  // nothing to close should the open fail or a signal end the wait
    reopened = open_file_descriptor(file.name.c_str(), O_RDONLY);
    if (reopened.fd < 0) {
      fail(&where, &file, std::string("cannot open for reading: ") + std::strerror(reopened.error));
    }
    file.owns_fd = true;
  }
  if (reopened.fd < 0) return;  // the read-write end stays: the input then ends only by a signal
  if (file.fd >= 0) (void)close_once(file.fd);
  file.fd = reopened.fd;
  file.access = file_access::read;
}

}  // namespace textrec::detail
