// SPDX-License-Identifier: MIT
#include "curve_engine/real_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <utility>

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

real_block::real_block(std::size_t count, const std::string& shortage, std::source_location where) {
  if (count == 0) return;
  const std::size_t bytes = count * sizeof(float);
  if (bytes < large_page) {
    memory_ = static_cast<float*>(std::malloc(bytes));
    if (memory_ == nullptr) throw textrec::memory_shortage(shortage, where);
    return;
  }
  const std::size_t mapped = (bytes + large_page - 1) / large_page * large_page;
  void* const memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw textrec::memory_shortage(shortage, where);
#if defined(MADV_HUGEPAGE)
  (void)::madvise(memory, mapped, MADV_HUGEPAGE);
#endif
  memory_ = static_cast<float*>(memory);
  mapped_bytes_ = mapped;
}

real_block::real_block(real_block&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

real_block& real_block::operator=(real_block&& other) noexcept {
  if (this != &other) {
    release();
    memory_ = std::exchange(other.memory_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
  }
  return *this;
}

real_block::~real_block() { release(); }

void real_block::release() noexcept {
  if (mapped_bytes_ > 0) {
    (void)::munmap(memory_, mapped_bytes_);
  } else {
    std::free(memory_);
  }
  memory_ = nullptr;
  mapped_bytes_ = 0;
}

void real_column::grow() {
  const std::size_t capacity = capacity_ < 512 ? 1024 : 2 * capacity_;
  real_block bigger(capacity, shortage_);
  if (size_ > 0) std::memcpy(bigger.get(), block_.get(), size_ * sizeof(float));
  block_ = std::move(bigger);
  capacity_ = capacity;
}

}  // namespace knotcurve
