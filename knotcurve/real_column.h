// SPDX-License-Identifier: MIT
// The columns a run reads its knots and abscissae into: Reals or doubles, growing as
// values are added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <source_location>
#include <string>
#include <utility>

#include "textrec/curve.h"
#include "textrec/memory_block.h"

namespace knotcurve {

// A column that grows as values are added, each growth doubling its block, so a table
// read to its end costs time linear in its length; a large block grows by moving its
// pages, not by copying them (textrec::memory_block). `shortage` names it when memory
// runs out (a textrec::memory_shortage). The block is not initialised: only what was
// added is read.
template <typename Real>
class real_column {
 public:
  real_column(std::size_t capacity, std::string shortage) : shortage_(std::move(shortage)) { reserve(capacity); }

  void push_back(Real value) {
    if (size_ == capacity_) grow(1);
    data()[size_++] = value;
  }
  // Room for `count` values after the last, to be filled and then added with commit.
  // One growth to a size that holds them: each step of doubling from a small block would
  // copy the block, and the step from the C allocator's block to a mapped one touches the
  // new pages for it.
  Real* room(std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    return data() + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] Real* data() const { return static_cast<Real*>(block_.data()); }

 private:
  // Doubles the block, or more when `count` values more need it.
  void grow(std::size_t count) { reserve(std::max(size_ + count, capacity_ < 512 ? 1024 : 2 * capacity_)); }
  void reserve(std::size_t capacity, std::source_location where = std::source_location::current()) {
    if (capacity == 0) return;
    if (!block_.resize(capacity * sizeof(Real))) throw textrec::memory_shortage(shortage_, where);
    capacity_ = capacity;
  }

  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::string shortage_;
  textrec::memory_block block_;
};

}  // namespace knotcurve
