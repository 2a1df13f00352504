// The knot tables and the spline's scratch: blocks of zeroed Reals from the C
// allocator, so that a shortage is reported with what the block was for.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <source_location>
#include <string>

namespace knotcurve {

class zeroed_reals {
 public:
  // `shortage` is the whole message of the fatal failure, located at `where`, when the
  // memory cannot be had; a block of no Reals needs none.
  zeroed_reals(std::size_t count, const std::string& shortage,
               std::source_location where = std::source_location::current());

  [[nodiscard]] float* get() const { return memory_.get(); }

 private:
  struct release {
    void operator()(float* memory) const { std::free(memory); }
  };
  std::unique_ptr<float, release> memory_;
};

}  // namespace knotcurve
