// SPDX-License-Identifier: MIT
#include "number/exact_scaling.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using textrec::detail::half_order;

// The writer's exact fallback is reached by no Real (its fast path decides them all),
// so only these cases keep it right: each path of it at its ends, and the Reals at the
// ends of the field's range. The wants were worked out with exact rational arithmetic.
TEST(ScaleExactly, EachPathAtItsEnds) {
  const struct {
    const char* name;
    std::uint32_t m;
    int e2;
    int q;
    std::uint64_t quotient;
    half_order remainder;
  } cases[] = {
      // m * 2^e2 * 10^q in 128 bits, with a shift alone (q from 0 to 27)
      {"an integer", 8388608u, -23, 8, 100000000u, half_order::below},
      {"a tie", 10485760u, -22, 0, 2u, half_order::exact},
      {"above one half", 23068672u, -23, 0, 2u, half_order::above},
      {"shifted left, nothing dropped", 8388608u, 0, 1, 83886080u, half_order::below},
      {"the last power of five a shift takes", 8388608u, -86, 27, 108420217u, half_order::below},
      // in 128 bits with one division (q from -30 to -1, e2 + q >= 0), which never ties
      {"a division without a remainder", 10485760u, 1, -1, 2097152u, half_order::below},
      {"the largest Real, the last power a division takes", 16777215u, 104, -30, 340282346u, half_order::above},
      // with big integers
      {"the first power of five past the shift", 8388608u, -89, 28, 135525271u, half_order::above},
      {"the first power of five past the division", 8388608u, 110, -31, 1088903574u, half_order::below},
      {"a tie below the point", 13107200u, -19, -1, 2u, half_order::exact},
      {"nothing above the point", 16777215u, -30, -1, 0u, half_order::below},
      {"the smallest subnormal, by the largest power", 8388608u, -172, 53, 140129846u, half_order::below},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const textrec::detail::scaled_quotient got = textrec::detail::scale_exactly(c.m, c.e2, c.q);
    EXPECT_EQ(got.quotient, c.quotient);
    EXPECT_EQ(got.remainder, c.remainder);
  }
}

}  // namespace
