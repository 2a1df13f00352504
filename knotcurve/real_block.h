// The knot tables and the spline's scratch: blocks of Reals whose shortage is reported
// with what the block was for. Not initialised: every element is written before it is read.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

namespace knotcurve {

class real_block {
 public:
  // `shortage` is the whole message of the fatal failure, located at `where`, when the
  // memory cannot be had; a block of no Reals needs none.
  real_block(std::size_t count, const std::string& shortage,
             std::source_location where = std::source_location::current());
  real_block(const real_block&) = delete;
  real_block& operator=(const real_block&) = delete;
  ~real_block();

  [[nodiscard]] float* get() const { return memory_; }

 private:
  float* memory_ = nullptr;
  std::size_t mapped_bytes_ = 0;  // zero for a block from the C allocator
};

}  // namespace knotcurve
