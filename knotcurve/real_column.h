// SPDX-License-Identifier: MIT
// The columns a run reads its knots and abscissae into: Reals or doubles, growing as
// values are added.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>
#include <utility>

#include "textrec/curve.h"

namespace knotcurve {

// A column that grows as values are added, each growth doubling its block, so a table
// read to its end costs time linear in its length; `shortage` names it when memory runs
// out (a textrec::memory_shortage). The block is not initialised: only what was added
// is read.
template <typename Real>
class real_column {
 public:
  real_column(std::size_t capacity, std::string shortage) : shortage_(std::move(shortage)) { reserve(capacity); }
  real_column(const real_column&) = delete;
  real_column& operator=(const real_column&) = delete;
  ~real_column() { release(block_, capacity_); }

  void push_back(Real value) {
    if (size_ == capacity_) grow();
    block_[size_++] = value;
  }
  // Room for `count` values after the last, to be filled and then added with commit.
  Real* room(std::size_t count) {
    while (capacity_ - size_ < count) grow();
    return block_ + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] Real* data() const { return block_; }

 private:
  // A million knots fill megabytes that are touched once, page by page: a block of a
  // large page (2 MB) or more is mapped from the system with the large-page hint, so
  // that each large page is one fault rather than 512 (the hint is only advice); a
  // smaller one comes from the C allocator.
  static constexpr std::size_t large_page = std::size_t{2} << 20;
  static std::size_t mapped_bytes(std::size_t capacity) {
    const std::size_t bytes = capacity * sizeof(Real);
    return bytes < large_page ? 0 : (bytes + large_page - 1) / large_page * large_page;
  }
  static void release(Real* block, std::size_t capacity) noexcept {
    if (block == nullptr) return;
    if (const std::size_t mapped = mapped_bytes(capacity); mapped > 0) {
      (void)::munmap(block, mapped);
    } else {
      std::free(block);
    }
  }

  void grow() { reserve(capacity_ < 512 ? 1024 : 2 * capacity_); }
  void reserve(std::size_t capacity, std::source_location where = std::source_location::current()) {
    if (capacity == 0) return;
    Real* bigger = nullptr;
    if (const std::size_t mapped = mapped_bytes(capacity); mapped > 0) {
      void* const memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED) throw textrec::memory_shortage(shortage_, where);
#if defined(MADV_HUGEPAGE)
      (void)::madvise(memory, mapped, MADV_HUGEPAGE);
#endif
      bigger = static_cast<Real*>(memory);
    } else {
      bigger = static_cast<Real*>(std::malloc(capacity * sizeof(Real)));
      if (bigger == nullptr) throw textrec::memory_shortage(shortage_, where);
    }
    if (size_ > 0) std::memcpy(bigger, block_, size_ * sizeof(Real));
    release(block_, capacity_);
    block_ = bigger;
    capacity_ = capacity;
  }

  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::string shortage_;
  Real* block_ = nullptr;
};

}  // namespace knotcurve
