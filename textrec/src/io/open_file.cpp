// SPDX-License-Identifier: MIT
// Handing an open file's output to the system and closing it.
#include "io/open_file.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "io/posix_io.h"

namespace textrec::detail {
namespace {

// After a refused write the file holds whatever part of the pending records the
// system took; they start on a record boundary, so the file is cut back to its last
// line feed. Only files the library opened are cut: the process's standard output may
// be a pipe or a terminal, or a file the caller shares.
void cut_after_last_whole_record(open_file& file, std::string_view taken) {
  const std::size_t torn = taken.size() - (taken.rfind('\n') + 1);  // npos + 1 is 0: all of it torn
  if (torn == 0) return;
  const off_t offset = ::lseek(file.fd, 0, SEEK_CUR);
  if (offset >= 0) (void)cut_file(file.fd, offset - static_cast<off_t>(torn));
}

// Writes the output in pieces of whole records, each at most PIPE_BUF bytes where the
// records allow (a longer record is a piece of its own): a pipe takes such a write whole
// or, when a signal ends a wait for room, not at all, so no record is torn there. The
// output holds whole records only, so every piece ends on a line feed.
write_result write_in_whole_pieces(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t piece = size - done;
    if (piece > PIPE_BUF) {
      const void* const last = ::memrchr(data + done, '\n', PIPE_BUF);
      const void* const first = last != nullptr ? last : std::memchr(data + done + PIPE_BUF, '\n', piece - PIPE_BUF);
      if (first != nullptr) piece = static_cast<std::size_t>(static_cast<const char*>(first) - (data + done)) + 1;
    }
    const write_result result = write_all(fd, data + done, piece);
    done += result.written;
    if (result.error != 0) return {done, result.error};
  }
  return {done, 0};
}

}  // namespace

std::atomic<bool> output_in_blocks{false};

int hand_over(open_file& file, std::string_view records) {
  if (records.empty()) return 0;
  const write_result result = file.regular ? write_all(file.fd, records.data(), records.size())
                                           : write_in_whole_pieces(file.fd, records.data(), records.size());
  if (result.error != 0 && file.owns_fd && result.written > 0) {
    cut_after_last_whole_record(file, records.substr(0, result.written));
  }
  return result.error;
}

int hand_over(open_file& file) {
  const int error = hand_over(file, std::string_view(file.output.data(), file.output.size()));
  file.output.clear();
  return error;
}

int close_quietly(open_file& file) {
  int error = hand_over(file);
  if (file.owns_fd) {
    const int close_error = close_once(file.fd);
    if (error == 0) error = close_error;
  }
  file.fd = -1;
  file.cleared_for_writing = false;
  file.holds_writer_end = false;
  file.output.release();
  file.input.release();
  return error;
}

}  // namespace textrec::detail
