// SPDX-License-Identifier: MIT
// The C-allocated memory that the input and output buffers hold.
#pragma once

#include <cstdlib>
#include <memory>

namespace textrec::detail {

// The buffers come from the C allocator, whose failure is a null pointer to report,
// not an exception.
struct release_memory {
  void operator()(char* memory) const { std::free(memory); }
};
using buffer_memory = std::unique_ptr<char, release_memory>;

// Moves the content of `memory` to a block of `bytes`; false, and `memory` as it was,
// when the block cannot be had.
inline bool reallocate(buffer_memory& memory, std::size_t bytes) {
  char* const moved = static_cast<char*>(std::realloc(memory.get(), bytes));
  if (moved == nullptr) return false;
  (void)memory.release();
  memory.reset(moved);
  return true;
}

}  // namespace textrec::detail
