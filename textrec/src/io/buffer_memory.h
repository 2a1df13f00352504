// SPDX-License-Identifier: MIT
// The memory that the input and output buffers hold.
#pragma once

#include <cstddef>

#include "textrec/memory_block.h"

namespace textrec::detail {

// A buffer's raw block: a large one (the threads' stretches read ahead) is mapped in
// large pages, so that the first touch of each is one fault. Its failure is a false to
// report, not an exception.
class buffer_memory {
 public:
  [[nodiscard]] char* get() const noexcept { return static_cast<char*>(block_.data()); }
  explicit operator bool() const noexcept { return block_.data() != nullptr; }
  void reset() noexcept { (void)block_.resize(0); }
  // Moves the content to a block of `bytes`; false, and the content as it was, when the
  // block cannot be had.
  [[nodiscard]] bool reallocate(std::size_t bytes) noexcept { return block_.resize(bytes); }

 private:
  memory_block block_;
};

}  // namespace textrec::detail
