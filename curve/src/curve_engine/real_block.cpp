// SPDX-License-Identifier: MIT
#include "curve_engine/real_block.h"

#include <sys/mman.h>

#include <cstdlib>

#include "textrec/curve.h"

namespace knotcurve {
namespace {

// A million knots fill megabytes that are touched once, page by page, and the first
// touch of every small page is a fault, which costs more than clearing the page. So a
// block of a large page or more is mapped from the system, its length rounded up to
// whole large pages, with the large-page hint. Linux from 6.7 on starts such a mapping
// on a large-page boundary, and each large page is then one fault; an older kernel
// starts it on a small page, so only the large pages wholly inside get one fault each
// and the ends fault page by page. The hint is only advice: a refusal (transparent
// large pages off) changes nothing but the count of faults. 2 MB is the large page of
// x86-64, and of arm64 with 4 KB pages. Such blocks are outside AddressSanitizer's
// watch; smaller ones come from the C allocator, under it.
constexpr std::size_t large_page = std::size_t{2} << 20;

}  // namespace

raw_block take_block(std::size_t bytes, const std::string& shortage, std::source_location where) {
  if (bytes == 0) return {};
  if (bytes < large_page) {
    void* const memory = std::malloc(bytes);
    if (memory == nullptr) throw textrec::memory_shortage(shortage, where);
    return {memory, 0};
  }
  const std::size_t mapped = (bytes + large_page - 1) / large_page * large_page;
  void* const memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw textrec::memory_shortage(shortage, where);
#if defined(MADV_HUGEPAGE)
  (void)::madvise(memory, mapped, MADV_HUGEPAGE);
#endif
  return {memory, mapped};
}

void give_back(raw_block block) noexcept {
  if (block.mapped > 0) {
    (void)::munmap(block.memory, block.mapped);
  } else {
    std::free(block.memory);
  }
}

}  // namespace knotcurve
