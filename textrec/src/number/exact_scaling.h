// SPDX-License-Identifier: MIT
// The field writers' exact scaling of a real by a power of ten, where their fast one cannot decide.
#pragma once

#include <cstdint>

#include "number/big_unsigned.h"

namespace textrec::detail {

// floor(m * 2^e2 * 10^q) and how the fraction it drops compares with one half, exactly,
// for m < 2^24, the single writer's exponents (e2 from -172 to 104, q from -30 to 53)
// and a quotient below 2^36. In 128 bits where that suffices (q from 0 to 27, or q from
// -30 to -1 with e2 + q >= 0), else with big integers.
scaled_quotient scale_exactly(std::uint32_t m, int e2, int q);

// The same for m < 2^53, the double writer's exponents (e2 from -1126 to 971, q from
// -292 to 340) and a quotient below 2^58, with big integers.
scaled_quotient scale_double_exactly(std::uint64_t m, int e2, int q);

}  // namespace textrec::detail
