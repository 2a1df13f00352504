// SPDX-License-Identifier: MIT
// Memory blocks: the C allocator's below a large page, mappings of large pages above.
#include "textrec/memory_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace textrec {
namespace {

// Linux from 6.7 on starts a mapping of whole large pages on a large-page boundary (a
// mapping moved to a longer one too), and each large page is then one fault; an older
// kernel starts it on a small page, so only the large pages wholly inside get one fault
// each and the ends fault page by page. The hint is only advice: a refusal (transparent
// large pages off) changes nothing but the count of faults. 2 MB is the large page of
// x86-64, and of arm64 with 4 KB pages.
constexpr std::size_t large_page = std::size_t{2} << 20;

std::size_t mapped_length(std::size_t bytes) {
  return bytes < large_page ? 0 : (bytes + large_page - 1) / large_page * large_page;
}

void* map_large_pages(std::size_t length) {
  void* const memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
  (void)::madvise(memory, length, MADV_HUGEPAGE);
#endif
  return memory;
}

// The mapping of `length` bytes at `memory` made `longer` long, its pages moved, not
// copied, where the system can move them (Linux); null when it cannot be had.
void* remap_large_pages(void* memory, std::size_t length, std::size_t longer) {
#if defined(MREMAP_MAYMOVE)
  void* const moved = ::mremap(memory, length, longer, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
  (void)::madvise(moved, longer, MADV_HUGEPAGE);
#endif
  return moved;
#else
  void* const moved = map_large_pages(longer);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, memory, std::min(length, longer));
  (void)::munmap(memory, length);
  return moved;
#endif
}

}  // namespace

bool memory_block::resize(std::size_t bytes) noexcept {
  const std::size_t mapped = mapped_length(bytes);
  void* memory = nullptr;
  if (bytes > 0 && mapped == 0 && mapped_ == 0) {
    memory = std::realloc(memory_, bytes);
    if (memory == nullptr) return false;
  } else if (bytes > 0 && mapped > 0 && mapped_ > 0) {
    memory = mapped == mapped_ ? memory_ : remap_large_pages(memory_, mapped_, mapped);
    if (memory == nullptr) return false;
  } else {
    // From the C allocator to a mapping, back, or to nothing: at most a large page is
    // copied.
    if (bytes > 0) {
      memory = mapped > 0 ? map_large_pages(mapped) : std::malloc(bytes);
      if (memory == nullptr) return false;
      if (memory_ != nullptr) std::memcpy(memory, memory_, std::min(bytes, bytes_));
    }
    if (mapped_ > 0) {
      (void)::munmap(memory_, mapped_);
    } else {
      std::free(memory_);
    }
  }
  memory_ = memory;
  bytes_ = bytes;
  mapped_ = mapped;
  return true;
}

}  // namespace textrec
