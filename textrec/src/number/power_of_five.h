// SPDX-License-Identifier: MIT
// Powers of five to 128 significant bits, for the fast paths of number conversion.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace textrec::detail {

__extension__ typedef unsigned __int128 u128;  // NOLINT(modernize-use-using): __extension__ takes no alias

// The table's range: below 10^-342 every decimal of 19 digits is zero even as a double,
// above 10^308 every decimal of at least one is beyond the largest double, and the
// double writer scales the smallest subnormal by 10^340 (the single one by 10^53).
inline constexpr int smallest_power_of_five = -342;
inline constexpr int largest_power_of_five = 340;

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
//   0 <= q <= 55: e = 0; 5^q < 2^128, shifted left, so the pair is exact (low is zero
//           for q <= 27);
//   otherwise: the pair is 5^q's top 128 bits rounded up, so -1 < e < 0; high alone is
//           that value rounded down, so high * 2^64 lies below 5^q scaled by less than 2^64.
struct power_of_five {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr bool is_exact_power_of_five(int q) { return q >= 0 && q <= largest_exact_power_of_five; }

namespace power_of_five_generation {

// Unsigned integers of 17 limbs of 64 bits, least significant first: 2^1024 / 5^342
// keeps more than 128 bits, and 5^340 < 2^790.
constexpr int limbs = 17;
using wide = std::array<std::uint64_t, limbs>;

// floor(value / 5), by long division: floor(floor(x) / 5) = floor(x / 5).
constexpr void divide_by_five(wide& value) {
  u128 remainder = 0;
  for (int i = limbs - 1; i >= 0; --i) {
    const u128 current = (remainder << 64) | value[static_cast<std::size_t>(i)];
    value[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(current / 5);
    remainder = current % 5;
  }
}

constexpr void multiply_by_five(wide& value) {
  u128 carry = 0;
  for (std::uint64_t& limb : value) {
    const u128 t = u128{limb} * 5 + carry;
    limb = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
}

constexpr int bit_width(const wide& value) {
  for (int i = limbs - 1; i >= 0; --i) {
    if (value[static_cast<std::size_t>(i)] != 0)
      return 64 * i + static_cast<int>(std::bit_width(value[static_cast<std::size_t>(i)]));
  }
  return 0;
}

// The 128 bits of value from bit `from` up.
constexpr u128 bits_from(const wide& value, int from) {
  const auto limb = [&](int at) -> u128 { return at < limbs ? value[static_cast<std::size_t>(at)] : 0; };
  const int base = from / 64;
  const int shift = from % 64;
  const u128 low_two = limb(base) | limb(base + 1) << 64;
  return shift == 0 ? low_two : (low_two >> shift) | limb(base + 2) << (128 - shift);
}

// Whether any bit of value below `below` is set.
constexpr bool any_bit_below(const wide& value, int below) {
  for (int i = 0; i < limbs && 64 * i < below; ++i) {
    const int in_limb = below - 64 * i;
    const std::uint64_t mask = in_limb >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << in_limb) - 1;
    if ((value[static_cast<std::size_t>(i)] & mask) != 0) return true;
  }
  return false;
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
  auto set = [&](int q, u128 top) {
    entry(q) = {static_cast<std::uint64_t>(top >> 64), static_cast<std::uint64_t>(top)};
    result.consistent = result.consistent && (top >> 127) == 1;
  };
  wide power{};
  power[0] = 1;
  for (int q = 0; q <= largest_power_of_five; ++q) {
    const int width = bit_width(power);
    result.consistent = result.consistent && floor_log2_pow5(q) == width - 1;
    if (width <= 128) {
      set(q, bits_from(power, 0) << (128 - width));
      result.consistent = result.consistent && is_exact_power_of_five(q) && (q > 27 || entry(q).low == 0);
    } else {
      // 5^q is odd, so bits below the top 128 are always set: rounded up.
      set(q, bits_from(power, width - 128) + 1);
      result.consistent =
          result.consistent && !is_exact_power_of_five(q) && any_bit_below(power, width - 128) && entry(q).low != 0;
    }
    multiply_by_five(power);
  }
  wide reciprocal{};
  reciprocal[limbs - 1] = 1;  // 2^1024
  for (int a = 1; a <= -smallest_power_of_five; ++a) {
    divide_by_five(reciprocal);
    // 2^1024 / 5^a lies in (2^(1024 - w), 2^(1025 - w)) where w is the width of 5^a, and
    // floor(log2(5^-a)) = -w; it is never an integer, so adding one rounds it up.
    const int width = bit_width(reciprocal);
    const u128 rounded_up = bits_from(reciprocal, width - 128) + 1;
    set(-a, rounded_up);
    result.consistent = result.consistent && floor_log2_pow5(-a) == width - 1025 && rounded_up != 0 &&
                        entry(-a).low != 0 && width >= 192;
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
