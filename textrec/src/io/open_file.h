// SPDX-License-Identifier: MIT
// The library's record of one open file, shared by the file layer, the writer and the reader.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/input_buffer.h"
#include "io/output_buffer.h"
#include "textrec/text_file.h"

namespace textrec::detail {

// Who is inside an operation on a file: no thread, a thread (its pthread_self), or the
// end of the process, which has closed the file for good.
static_assert(std::is_integral_v<pthread_t>, "a thread is told by its pthread_t value");
inline constexpr pthread_t no_user = 0;
inline constexpr pthread_t closed_by_the_end = static_cast<pthread_t>(-1);

class open_file {
 public:
  std::string name;
  file_access access = file_access::read;
  end_state state = end_state::at_end;
  int fd = -1;
  bool owns_fd = true;                // false for the process's standard output
  bool is_output_channel = false;     // the standard output channel, connected or not
  bool hand_over_each_record = true;  // anything but a regular file, unless handed over in blocks
  // Which file it is, for the rule that a file written is open only once.
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  // Set by the first write once the checks it alone makes have passed (access, the
  // identity of the file, the cut of earlier content): later records pass one compare.
  // Other threads' opens read it, to tell an output from an input.
  std::atomic<bool> cleared_for_writing = false;
  // See file_use (io/process_end.h).
  std::atomic<pthread_t> user = no_user;
  // A FIFO or character device opened read-write; the first read reopens it read-only,
  // so that the process does not hold a writer end of its own input.
  bool holds_writer_end = false;
  bool is_fifo = false;
  int write_refusal = 0;     // errno of the refused read-write attempt of a read-only open
  std::string failed_value;  // the start of the value the last failed read stopped at
  output_buffer output;
  input_buffer input;
  open_file* previous = nullptr;  // the list of open files, guarded by its lock
  open_file* next = nullptr;

  [[nodiscard]] bool is_open() const { return fd >= 0; }
};

// How much of a failed value the open file keeps for the message, which quotes 40
// characters at most: one more tells that there were more.
inline constexpr std::size_t longest_kept_value = 41;

// Whether output to anything but a regular file goes in blocks (set_output_handover).
extern std::atomic<bool> output_in_blocks;

// Whether the writer hands a file's output over at each record.
inline bool hands_over_each_record(const open_file& file) {
  return file.hand_over_each_record && !output_in_blocks.load(std::memory_order_relaxed);
}

// Hands all pending output to the system; 0 or the errno of the failure. After a
// refused write a file the library opened is cut back to its last whole record.
int hand_over(open_file& file);

// Hands whole records to the system as hand_over hands the buffer, for a caller whose
// records are already formatted elsewhere and whose buffer is empty.
int hand_over(open_file& file, std::string_view records);

// Hands over, closes and releases the buffers without judging: the errno of the first
// failure, or 0. The file stays on the list of open files.
int close_quietly(open_file& file);

}  // namespace textrec::detail
