// SPDX-License-Identifier: MIT
// The knot tables and the spline's scratch: blocks of Reals whose shortage is thrown as
// a textrec::memory_shortage naming what the block was for. Not initialised: every
// element is written before it is read.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <utility>

namespace knotcurve {

class real_block {
 public:
  // `shortage` is the whole message of the memory_shortage thrown, located at `where`,
  // when the memory cannot be had; a block of no Reals needs none.
  real_block(std::size_t count, const std::string& shortage,
             std::source_location where = std::source_location::current());
  real_block(real_block&& other) noexcept;
  real_block& operator=(real_block&& other) noexcept;
  real_block(const real_block&) = delete;
  real_block& operator=(const real_block&) = delete;
  ~real_block();

  [[nodiscard]] float* get() const { return memory_; }

 private:
  void release() noexcept;

  float* memory_ = nullptr;
  std::size_t mapped_bytes_ = 0;  // zero for a block from the C allocator
};

// A column of Reals that grows as values are added, each growth doubling the block, so a
// table read to its end costs time linear in its length; `shortage` names it when memory
// runs out.
class real_column {
 public:
  real_column(std::size_t capacity, std::string shortage)
      : capacity_(capacity), shortage_(std::move(shortage)), block_(capacity, shortage_) {}

  void push_back(float value) {
    if (size_ == capacity_) grow();
    block_.get()[size_++] = value;
  }
  // Room for `count` values after the last, to be filled and then added with commit.
  float* room(std::size_t count) {
    while (capacity_ - size_ < count) grow();
    return block_.get() + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] float* data() const { return block_.get(); }

 private:
  void grow();

  std::size_t size_ = 0;
  std::size_t capacity_;
  std::string shortage_;
  real_block block_;
};

}  // namespace knotcurve
