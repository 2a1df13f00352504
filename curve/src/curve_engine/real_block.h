// SPDX-License-Identifier: MIT
// The knot tables and the spline's scratch: blocks of Reals whose shortage is thrown as
// a textrec::memory_shortage naming what the block was for. Not initialised: every
// element is written before it is read.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

#include "textrec/curve.h"
#include "textrec/memory_block.h"

namespace knotcurve {

// A fixed count of Reals in a textrec::memory_block, so large ones are mapped in large
// pages.
template <typename Real>
class real_block {
 public:
  // `shortage` is the whole message of the memory_shortage thrown, located at `where`,
  // when the memory cannot be had; a block of no Reals needs none.
  real_block(std::size_t count, const std::string& shortage,
             std::source_location where = std::source_location::current()) {
    if (!block_.resize(count * sizeof(Real))) throw textrec::memory_shortage(shortage, where);
  }

  [[nodiscard]] Real* get() const { return static_cast<Real*>(block_.data()); }

 private:
  textrec::memory_block block_;
};

}  // namespace knotcurve
