// SPDX-License-Identifier: MIT
// The write side of an open file: output formatted in place, not yet handed over.
#pragma once

#include <cstddef>

#include "io/buffer_memory.h"

namespace textrec::detail {

// Output not yet handed to the system, in a raw block that records are formatted
// straight into: nothing is zero-filled and nothing is allocated per record. The
// writer hands the content over once it reaches output_buffer_size, so the block
// holds that much plus the longest record written.
class output_buffer {
 public:
  // Room for `bytes` more characters after the content, to be filled and then
  // committed; null when the memory cannot be had.
  char* room(std::size_t bytes) {
    if (capacity_ - size_ < bytes && !grow(bytes)) return nullptr;
    return data_.get() + size_;
  }
  void commit(std::size_t bytes) { size_ += bytes; }
  [[nodiscard]] const char* data() const { return data_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void release() {
    data_.reset();
    capacity_ = size_ = 0;
  }

 private:
  bool grow(std::size_t bytes);

  buffer_memory data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace textrec::detail
