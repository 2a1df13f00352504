// SPDX-License-Identifier: MIT
// Powers of five to 128 significant bits, for the fast paths of number conversion.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace textrec::detail {

__extension__ typedef unsigned __int128 u128;  // NOLINT(modernize-use-using): __extension__ takes no alias

inline constexpr int smallest_power_of_five = -64;  // below 10^-64 every decimal of 19 digits is zero as a Real
inline constexpr int largest_power_of_five = 53;    // the writer scales the smallest subnormal by 10^53

constexpr int bit_width(u128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return static_cast<int>(high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value)));
}

// 5^k exactly for k from 0 to 55, the largest power of five below 2^128: the one source
// of exact powers of five for the table, the big integers and the writer's exact path.
inline constexpr int largest_exact_power_of_five = 55;
inline constexpr auto exact_powers_of_five = [] {
  std::array<u128, largest_exact_power_of_five + 1> powers{};
  powers[0] = 1;
  for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();
constexpr u128 exact_power_of_five(int k) { return exact_powers_of_five[static_cast<std::size_t>(k)]; }

// floor(log2(5^q)) for every q of the table (checked against the table below).
constexpr int floor_log2_pow5(int q) { return (q * 152170) >> 16; }

// 5^q = (high * 2^64 + low + e) * 2^(floor_log2_pow5(q) - 127) with high >= 2^63 and:
//   q >= 0: e = 0; 5^q < 2^124, shifted left, so the pair is exact (low is zero for q <= 27);
//   q < 0:  the pair is 2^k / 5^-q rounded up, so -1 < e < 0; high alone is that value
//           rounded down (low is never zero), so high * 2^64 lies below 5^q scaled by less than 2^64.
struct power_of_five {
  std::uint64_t high;
  std::uint64_t low;
};

namespace power_of_five_generation {

// 2^320 / 5^a rounded down, in 32-bit limbs (least significant first), by repeated
// exact division by 5: floor(floor(x) / 5) = floor(x / 5).
constexpr int limbs = 11;
using limbs_320 = std::array<std::uint32_t, limbs>;

constexpr void divide_by_five(limbs_320& value) {
  std::uint64_t remainder = 0;
  for (int i = limbs - 1; i >= 0; --i) {
    const std::uint64_t current = (remainder << 32) | value[static_cast<std::size_t>(i)];
    value[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(current / 5);
    remainder = current % 5;
  }
}

constexpr int bit_width(const limbs_320& value) {
  for (int i = limbs - 1; i >= 0; --i) {
    if (value[static_cast<std::size_t>(i)] != 0)
      return 32 * i + static_cast<int>(std::bit_width(value[static_cast<std::size_t>(i)]));
  }
  return 0;
}

constexpr bool bit(const limbs_320& value, int position) {
  return ((value[static_cast<std::size_t>(position / 32)] >> (position % 32)) & 1u) != 0;
}

// The top 128 bits of value, rounded down.
constexpr u128 top_128_bits(const limbs_320& value) {
  const int width = bit_width(value);
  u128 top = 0;
  for (int position = width - 1; position >= width - 128; --position)
    top = (top << 1) | (bit(value, position) ? 1u : 0u);
  return top;
}

constexpr int table_size = largest_power_of_five - smallest_power_of_five + 1;

struct generated {
  std::array<power_of_five, table_size> powers{};
  bool consistent = true;  // the exponents and the claims of the header comment hold
};

constexpr generated generate() {
  generated result;
  auto entry = [&](int q) -> power_of_five& {
    return result.powers[static_cast<std::size_t>(q - smallest_power_of_five)];
  };
  for (int q = 0; q <= largest_power_of_five; ++q) {
    const u128 power = exact_power_of_five(q);
    const int width = detail::bit_width(power);
    const u128 normalized = power << (128 - width);
    entry(q) = {static_cast<std::uint64_t>(normalized >> 64), static_cast<std::uint64_t>(normalized)};
    result.consistent =
        result.consistent && floor_log2_pow5(q) == width - 1 && width <= 124 && (q > 27 || entry(q).low == 0);
  }
  limbs_320 reciprocal{};
  reciprocal[limbs - 1] = 1;  // 2^320
  for (int a = 1; a <= -smallest_power_of_five; ++a) {
    divide_by_five(reciprocal);
    // 2^320 / 5^a lies in (2^(320 - w), 2^(321 - w)) where w is the width of 5^a, and
    // floor(log2(5^-a)) = -w; it is never an integer, so adding one rounds it up.
    const int width_of_power = 321 - bit_width(reciprocal);
    const u128 rounded_up = top_128_bits(reciprocal) + 1;
    entry(-a) = {static_cast<std::uint64_t>(rounded_up >> 64), static_cast<std::uint64_t>(rounded_up)};
    result.consistent = result.consistent && floor_log2_pow5(-a) == -width_of_power && rounded_up != 0 &&
                        (rounded_up >> 127) == 1 && entry(-a).low != 0 && bit_width(reciprocal) >= 128;
  }
  return result;
}

}  // namespace power_of_five_generation

inline constexpr auto generated_powers_of_five = power_of_five_generation::generate();
static_assert(generated_powers_of_five.consistent);

inline const power_of_five& power_of_five_for(int q) {
  return generated_powers_of_five.powers[static_cast<std::size_t>(q - smallest_power_of_five)];
}

}  // namespace textrec::detail
