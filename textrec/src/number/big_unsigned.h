// SPDX-License-Identifier: MIT
// Exact unsigned integers of bounded size, for the slow paths of number conversion.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "number/power_of_five.h"

namespace textrec::detail {

// Holds values below 2^(32 * max_limbs). Each conversion gives the size its operands
// need (binary_format's exact_limbs; the single field writer's and the single reader's
// largest operand is 120 decimal digits scaled by 2^150 or 10^170, about 960 bits).
template <std::size_t max_limbs>
class big_unsigned {
 public:
  explicit big_unsigned(std::uint64_t value = 0) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    size_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
  }

  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint64_t t = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void multiply_pow5(int k) {
    constexpr int largest_in_a_limb = 13;  // 5^13 < 2^32 < 5^14
    constexpr auto pow5_13 = static_cast<std::uint32_t>(exact_power_of_five(largest_in_a_limb));
    for (; k >= largest_in_a_limb; k -= largest_in_a_limb) multiply_add(pow5_13, 0);
    multiply_add(static_cast<std::uint32_t>(exact_power_of_five(k)), 0);
  }

  void shift_left(int bits) {
    if (size_ == 0 || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 32);
    const int part = bits % 32;
    if (part == 0) {
      for (std::size_t i = size_; i-- > 0;) limbs_[i + whole] = limbs_[i];
    } else {
      limbs_[size_ + whole] = 0;
      for (std::size_t i = size_; i-- > 0;) {
        limbs_[i + whole + 1] |= limbs_[i] >> (32 - part);
        limbs_[i + whole] = limbs_[i] << part;
      }
      ++size_;
    }
    std::fill_n(limbs_.begin(), whole, 0u);
    size_ += whole;
    trim();
  }

  void shift_right_one() {
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint32_t high = i + 1 < size_ ? limbs_[i + 1] << 31 : 0u;
      limbs_[i] = (limbs_[i] >> 1) | high;
    }
    trim();
  }

  // Requires *this >= other.
  void subtract(const big_unsigned& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      std::int64_t t = std::int64_t{limbs_[i]} - borrow - (i < other.size_ ? std::int64_t{other.limbs_[i]} : 0);
      borrow = t < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    trim();
  }

  friend int compare(const big_unsigned& a, const big_unsigned& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (std::size_t i = a.size_; i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::array<std::uint32_t, max_limbs + 1> limbs_{};
  std::size_t size_ = 0;
};

// How a remainder compares with half of its divisor.
enum class half_order { below, exact, above };

struct scaled_quotient {
  std::uint64_t quotient;  // floor(numerator / denominator)
  half_order remainder;    // the discarded fraction against one half
};

// Divides numerator (consumed) by denominator when the quotient is known to be below 2^quotient_bits.
template <std::size_t max_limbs>
scaled_quotient divide(big_unsigned<max_limbs>& numerator, big_unsigned<max_limbs> denominator, int quotient_bits) {
  big_unsigned<max_limbs> original = denominator;
  denominator.shift_left(quotient_bits - 1);
  std::uint64_t quotient = 0;
  for (int bit = quotient_bits - 1; bit >= 0; --bit) {
    if (compare(numerator, denominator) >= 0) {
      numerator.subtract(denominator);
      quotient |= std::uint64_t{1} << bit;
    }
    denominator.shift_right_one();
  }
  numerator.shift_left(1);
  const int order = compare(numerator, original);
  return {quotient, order < 0 ? half_order::below : (order == 0 ? half_order::exact : half_order::above)};
}

}  // namespace textrec::detail
