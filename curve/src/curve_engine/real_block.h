// SPDX-License-Identifier: MIT
// The knot tables and the spline's scratch: blocks of Reals whose shortage is thrown as
// a textrec::memory_shortage naming what the block was for. Not initialised: every
// element is written before it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <source_location>
#include <string>
#include <utility>

namespace knotcurve {

// The memory of a block: `bytes` of it (none for 0), from the system for large blocks
// (`mapped` then their mapped length) or from the C allocator (`mapped` 0).
struct raw_block {
  void* memory = nullptr;
  std::size_t mapped = 0;
};
raw_block take_block(std::size_t bytes, const std::string& shortage, std::source_location where);
void give_back(raw_block block) noexcept;

template <typename Real>
class real_block {
 public:
  // `shortage` is the whole message of the memory_shortage thrown, located at `where`,
  // when the memory cannot be had; a block of no Reals needs none.
  real_block(std::size_t count, const std::string& shortage,
             std::source_location where = std::source_location::current())
      : block_(take_block(count * sizeof(Real), shortage, where)) {}
  real_block(real_block&& other) noexcept : block_(std::exchange(other.block_, {})) {}
  real_block& operator=(real_block&& other) noexcept {
    if (this != &other) give_back(std::exchange(block_, std::exchange(other.block_, {})));
    return *this;
  }
  real_block(const real_block&) = delete;
  real_block& operator=(const real_block&) = delete;
  ~real_block() { give_back(block_); }

  [[nodiscard]] Real* get() const { return static_cast<Real*>(block_.memory); }

 private:
  raw_block block_;
};

// A column of Reals that grows as values are added, each growth doubling the block, so a
// table read to its end costs time linear in its length; `shortage` names it when memory
// runs out.
template <typename Real>
class real_column {
 public:
  real_column(std::size_t capacity, std::string shortage)
      : capacity_(capacity), shortage_(std::move(shortage)), block_(capacity, shortage_) {}

  void push_back(Real value) {
    if (size_ == capacity_) grow();
    block_.get()[size_++] = value;
  }
  // Room for `count` values after the last, to be filled and then added with commit.
  Real* room(std::size_t count) {
    while (capacity_ - size_ < count) grow();
    return block_.get() + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] Real* data() const { return block_.get(); }

 private:
  void grow() {
    const std::size_t capacity = capacity_ < 512 ? 1024 : 2 * capacity_;
    real_block<Real> bigger(capacity, shortage_);
    std::copy(block_.get(), block_.get() + size_, bigger.get());
    block_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::size_t size_ = 0;
  std::size_t capacity_;
  std::string shortage_;
  real_block<Real> block_;
};

}  // namespace knotcurve
