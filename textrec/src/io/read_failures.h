// SPDX-License-Identifier: MIT
// What the input buffer throws to the reader: a refused system read, memory not had.
#pragma once

#include <cstddef>

namespace textrec::detail {

// Thrown by input_buffer when the system fails a read; caught within the reader.
struct read_failure {
  int error;
};

// Thrown by input_buffer when its memory cannot be had; the reader makes it fatal.
struct memory_shortage {
  std::size_t bytes;
};

}  // namespace textrec::detail
