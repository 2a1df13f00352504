// SPDX-License-Identifier: MIT
// Blocks of memory for large arrays of values, which grow without copying.
#pragma once

#include "textrec/export.h"

#include <cstddef>
#include <utility>

namespace textrec {

// An uninitialised block of bytes that can grow or shrink, keeping its content. A
// million values fill megabytes that are touched once, page by page, and the first
// touch of each small page is a fault that costs more than writing the page. So a block
// of a large page (2 MB) or more is mapped from the system, whole large pages of it,
// with the large-page hint (each large page then one fault), and grows by moving its
// pages to a longer mapping rather than by copying them; a smaller block comes from the
// C allocator. Such mapped blocks are outside AddressSanitizer's watch.
class TEXTREC_API memory_block {
 public:
  memory_block() noexcept = default;
  memory_block(memory_block&& other) noexcept
      : memory_(std::exchange(other.memory_, nullptr)),
        bytes_(std::exchange(other.bytes_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  memory_block& operator=(memory_block&& other) noexcept {
    if (this != &other) {
      memory_block gone(std::move(*this));
      memory_ = std::exchange(other.memory_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  memory_block(const memory_block&) = delete;
  memory_block& operator=(const memory_block&) = delete;
  ~memory_block() { (void)resize(0); }

  // Makes the block `bytes` long (0: gives its memory back), its first bytes, as many
  // as both lengths hold, as they were; false, with the block as it was, when the
  // memory cannot be had.
  [[nodiscard]] bool resize(std::size_t bytes) noexcept;
  [[nodiscard]] void* data() const noexcept { return memory_; }
  [[nodiscard]] std::size_t size() const noexcept { return bytes_; }

 private:
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t mapped_ = 0;  // the mapped length, or 0 for memory from the C allocator
};

}  // namespace textrec
