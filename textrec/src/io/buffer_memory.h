// SPDX-License-Identifier: MIT
// The C-allocated memory that the input and output buffers hold.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace textrec::detail {

// The buffers come from the C allocator, whose failure is a null pointer to report,
// not an exception.
struct release_memory {
  void operator()(char* memory) const { std::free(memory); }
};
using buffer_memory = std::unique_ptr<char, release_memory>;

// Asks for huge pages behind a block of many megabytes (the stretches the bulk read on
// threads reads ahead): each first touch of a small page is a fault, which costs more
// than the reading of the text into it. Advice only: without huge pages the memory is
// as good.
inline void advise_huge_pages(void* memory, std::size_t bytes) {
  constexpr std::uintptr_t page = 4096;
  constexpr std::size_t huge_page = std::size_t{2} << 20U;
  if (bytes < 2 * huge_page) return;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Moves the content of `memory` to a block of `bytes`; false, and `memory` as it was,
// when the block cannot be had.
inline bool reallocate(buffer_memory& memory, std::size_t bytes) {
  char* const moved = static_cast<char*>(std::realloc(memory.get(), bytes));
  if (moved == nullptr) return false;
  (void)memory.release();
  memory.reset(moved);
  advise_huge_pages(moved, bytes);
  return true;
}

}  // namespace textrec::detail
