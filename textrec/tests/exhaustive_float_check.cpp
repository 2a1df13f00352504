// SPDX-License-Identifier: MIT
// Checks every one of the 2^32 Reals against a reference of the field rule written
// apart from the writer, and reads every field back. Each positive Real is checked by:
//  - the field is taken apart into sign, nine digits D and decade E, and laid out again
//    by the rule with plain character code: the bytes must agree, and the form (fixed
//    for 0.1f <= |x| < 1e9f, exponent otherwise) must be the one the magnitude asks for;
//  - D must be the correct rounding of |x| to nine digits, proven by exact integer
//    comparison of 2|x| with the bounds (2D - 1) * 10^(E-8) and (2D + 1) * 10^(E-8)
//    (the lower bound of D = 10^8 lies a tenth as far, in the decade below), an exact
//    bound allowed only for even D;
//  - every 256th Real's digits are also compared with the C library's %.8e (a second
//    opinion; the bounds above are the proof for all of them);
//  - reading the trimmed field gives the same bits (NaN for NaN).
// Its negative twin's field must be the same with a minus sign in the blank before the
// text (NaN unsigned), and must read back too.
// And the exact midpoints of neighbouring Reals, printed exactly by the C library from
// double precision, must read back to the even neighbour: all of them at the edges of
// every binade, and every 1024th elsewhere (each costs microseconds on the exact path).
// Progress goes to standard error at every 64th of the space.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "parallel_parts.h"
#include "textrec/number_parse.h"
#include "textrec/real_field.h"

namespace {

__extension__ typedef unsigned __int128 u128;  // NOLINT(modernize-use-using): __extension__ takes no alias

// Non-negative integers below 2^256, for exact comparisons.
struct multi_limb {
  std::array<std::uint64_t, 4> limbs{};

  explicit multi_limb(std::uint64_t value) { limbs[0] = value; }

  void multiply(std::uint64_t factor) {
    u128 carry = 0;
    for (std::uint64_t& limb : limbs) {
      const u128 t = u128{limb} * factor + carry;
      limb = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }

  void multiply_power_of_ten(int n) {
    for (; n >= 19; n -= 19) multiply(10000000000000000000u);
    std::uint64_t rest = 1;
    for (; n > 0; --n) rest *= 10;
    multiply(rest);
  }

  void shift_left(int bits) {
    for (; bits >= 64; bits -= 64) {
      limbs = {0, limbs[0], limbs[1], limbs[2]};
    }
    if (bits == 0) return;
    for (std::size_t i = limbs.size() - 1; i > 0; --i) limbs[i] = (limbs[i] << bits) | (limbs[i - 1] >> (64 - bits));
    limbs[0] <<= bits;
  }

  friend int compare(const multi_limb& a, const multi_limb& b) {
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
  }
};

// The same operations on 128 bits, for the many values whose comparison fits.
struct narrow {
  u128 value;

  explicit narrow(std::uint64_t v) : value(v) {}
  void multiply(std::uint64_t factor) { value *= factor; }
  void multiply_power_of_ten(int n) {
    for (; n > 0; --n) value *= 10;
  }
  void shift_left(int bits) { value <<= bits; }
  friend int compare(const narrow& a, const narrow& b) { return a.value < b.value ? -1 : (a.value == b.value ? 0 : 1); }
};

// 2 * m * 2^e2 against n * 10^j for any n below 2^32, exactly: both sides scaled to
// integers once, twice_value = 2 * m * 2^e2 * S and unit = 10^j * S.
template <typename integer>
class scaled_comparison {
 public:
  scaled_comparison(std::uint32_t m, int e2, int j) : twice_value_(m), unit_(1) {
    if (j >= 0) {
      unit_.multiply_power_of_ten(j);
    } else {
      twice_value_.multiply_power_of_ten(-j);
    }
    if (e2 + 1 >= 0) {
      twice_value_.shift_left(e2 + 1);
    } else {
      unit_.shift_left(-(e2 + 1));
    }
  }

  // The sign of 2 * m * 2^e2 - n * 10^j.
  [[nodiscard]] int against(std::uint64_t n) const {
    integer bound = unit_;
    bound.multiply(n);
    return compare(twice_value_, bound);
  }

 private:
  integer twice_value_;
  integer unit_;
};

// The sign of 2 * m * 2^e2 - n * 10^j for each n, in 128 bits when both sides stay
// below 2^127 (10^k has at most 3.33 k + 1 bits), else in 256 (|j| <= 60 suffices).
template <typename... counts>
std::array<int, sizeof...(counts)> compare_all(std::uint32_t m, int e2, int j, counts... n) {
  const int value_bits = 25 + (j < 0 ? (-j * 10 + 2) / 3 + 1 : 0) + std::max(e2 + 1, 0);
  const int bound_bits = 32 + (j > 0 ? (j * 10 + 2) / 3 + 1 : 0) + std::max(-(e2 + 1), 0);
  if (value_bits <= 127 && bound_bits <= 127) {
    const scaled_comparison<narrow> in_units(m, e2, j);
    return {in_units.against(n)...};
  }
  const scaled_comparison<multi_limb> in_units(m, e2, j);
  return {in_units.against(n)...};
}

// Whether digits (nine, the first non-zero) at decade e are |x| rounded to nine
// significant digits, ties to even.
bool digits_are_correctly_rounded(std::uint32_t magnitude_bits, std::uint64_t digits, int e) {
  if (digits < 100000000u || digits > 999999999u || e < -46 || e > 39) return false;
  const std::uint32_t biased = magnitude_bits >> 23;
  const std::uint32_t fraction = magnitude_bits & 0x7fffffu;
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000u;
  const int e2 = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  const bool even = digits % 2 == 0;
  const auto [below_or_first, above] = compare_all(m, e2, e - 8, 2 * digits - 1, 2 * digits + 1);
  const int below = digits == 100000000u ? compare_all(m, e2, e - 9, 20 * digits - 1)[0] : below_or_first;
  return (below > 0 || (below == 0 && even)) && (above < 0 || (above == 0 && even));
}

struct shown {
  bool negative = false;
  std::uint64_t digits = 0;
  int decade = 0;
  bool fixed = false;
};

// Takes a field of a finite non-zero Real apart into sign, digits and decade, reading
// only its first twelve characters (digits, point, sign; the exponent after them). It
// need not reject odd shapes: laying the parts out again must give the field itself.
bool take_apart(const char* field, shown& s) {
  s.fixed = field[12] == ' ';
  int count = 0;
  int before_point = -1;
  for (int i = 0; i < 12; ++i) {
    const char c = field[i];
    const auto digit = static_cast<unsigned>(c - '0');
    if (digit < 10) {
      s.digits = s.digits * 10 + digit;
      ++count;
    } else if (c == '.') {
      before_point = count;
    } else if (c == '-') {
      s.negative = true;
    }
  }
  if (s.fixed) {
    // below 1 the digits follow "0."
    const bool below_one = before_point == 1 && count == 10;
    s.decade = below_one ? -1 : before_point - 1;
    return count == (below_one ? 10 : 9);
  }
  const auto tens = static_cast<unsigned>(field[14] - '0');
  const auto units = static_cast<unsigned>(field[15] - '0');
  if (count != 9 || tens > 9 || units > 9) return false;
  const int magnitude = static_cast<int>(tens * 10 + units);
  s.decade = field[13] == '-' ? -magnitude : magnitude;
  return true;
}

// Whether the field is the one the rule gives for a sign, nine digits and a decade, in
// either form: blanks, the text right-aligned in its width, blanks to 16. Compared as
// it is laid out, character by character.
bool laid_out_as(const shown& s, const char* field) {
  char digits[9];
  std::uint64_t rest = s.digits;
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  const int body = s.fixed ? (s.decade == -1 ? 11 : 10) : 14;
  const int width = s.fixed ? 12 : 16;
  const int start = width - body - (s.negative ? 1 : 0);
  int position = 0;
  bool same = true;
  auto expect = [&](char c) { same = field[position++] == c && same; };  // advances even after a mismatch
  while (position < start) expect(' ');
  if (s.negative) expect('-');
  if (s.fixed && s.decade == -1) {
    expect('0');
    expect('.');
  }
  for (int i = 0; i < 9; ++i) {
    expect(digits[i]);
    if ((s.fixed && i == s.decade) || (!s.fixed && i == 0)) expect('.');
  }
  if (!s.fixed) {
    const int magnitude = s.decade < 0 ? -s.decade : s.decade;
    expect('E');
    expect(s.decade < 0 ? '-' : '+');
    expect(static_cast<char>('0' + magnitude / 10));
    expect(static_cast<char>('0' + magnitude % 10));
  }
  while (position < 16) expect(' ');
  return same && position == 16;
}

// The field without its blanks (every field holds one run of other characters).
std::string_view trimmed(const char* field) {
  std::size_t begin = 0;
  while (field[begin] == ' ') ++begin;
  std::size_t end = begin;
  while (end < textrec::real_field_width && field[end] != ' ') ++end;
  return {field + begin, end - begin};
}

std::mutex report_lock;

void report(const char* what, std::uint32_t bits, std::string_view detail, std::uint64_t& failures) {
  if (failures++ < 10) {
    const std::lock_guard<std::mutex> hold(report_lock);
    std::printf("mismatch (%s): bits %08x '%.*s'\n", what, bits, static_cast<int>(detail.size()), detail.data());
  }
}

bool reads_back(const char* field, std::uint32_t bits) {
  float back = 0.0f;
  if (textrec::parse_real(trimmed(field), back) != textrec::parse_result::ok) return false;
  return std::isnan(std::bit_cast<float>(bits)) ? std::isnan(back) : std::bit_cast<std::uint32_t>(back) == bits;
}

// The Real with these bits (sign clear) against the rule; its field is left in field.
void check_positive(std::uint32_t bits, char* field, std::uint64_t& failures) {
  const float value = std::bit_cast<float>(bits);
  textrec::format_real_field(value, field);
  const std::string_view text(field, textrec::real_field_width);
  if (!reads_back(field, bits)) report("read back", bits, text, failures);
  if (std::isnan(value)) {
    if (text != "             NaN") report("NaN", bits, text, failures);
    return;
  }
  if (std::isinf(value)) {
    if (text != "        Infinity") report("infinity", bits, text, failures);
    return;
  }
  if (bits == 0) {
    if (text != "  0.00000000    ") report("zero", bits, text, failures);
    return;
  }
  shown s;
  const bool fixed_range = value >= 0.1f && value < 1e9f;
  if (!take_apart(field, s) || s.negative || s.fixed != fixed_range) {
    report("form", bits, text, failures);
    return;
  }
  if (!laid_out_as(s, field)) report("layout", bits, text, failures);
  if (!digits_are_correctly_rounded(bits, s.digits, s.decade)) report("digits", bits, text, failures);
  if (bits % 256 == 0) {
    char reference[32];
    std::snprintf(reference, sizeof reference, "%.8e", static_cast<double>(value));
    char mine[32];
    std::snprintf(mine, sizeof mine, "%c.%08llue%+03d", static_cast<char>('0' + s.digits / 100000000),
                  static_cast<unsigned long long>(s.digits % 100000000), s.decade);
    if (std::strcmp(reference, mine) != 0) report("C library digits", bits, text, failures);
  }
}

// The Real of the opposite sign: its field is the positive one with a minus sign in
// the blank before the text (NaN is never signed), and it reads back.
void check_negative(std::uint32_t bits, const char* positive_field, std::uint64_t& failures) {
  char field[textrec::real_field_width];
  textrec::format_real_field(std::bit_cast<float>(bits), field);
  char expected[textrec::real_field_width];
  std::memcpy(expected, positive_field, sizeof expected);
  if (!std::isnan(std::bit_cast<float>(bits))) {
    std::size_t first = 0;
    while (expected[first] == ' ') ++first;
    expected[first - 1] = '-';  // every positive field begins with a blank
  }
  const std::string_view text(field, sizeof field);
  if (std::memcmp(field, expected, sizeof field) != 0) report("sign", bits, text, failures);
  if (!reads_back(field, bits)) report("read back", bits, text, failures);
}

// The midpoint of the positive Real with these bits and the next one up must read as
// the one of the two with the even significand.
void check_midpoint(std::uint32_t bits, std::uint64_t& failures) {
  const double low = std::bit_cast<float>(bits);
  const double high = std::bit_cast<float>(bits + 1);
  const double midpoint = (low + high) / 2;  // exact: 25 significant bits
  char text[200];
  std::snprintf(text, sizeof text, "%.120e", midpoint);  // every digit of it, with zeros after
  const std::uint32_t even = bits % 2 == 0 ? bits : bits + 1;
  float back = 0.0f;
  if (textrec::parse_real(text, back) != textrec::parse_result::ok || std::bit_cast<std::uint32_t>(back) != even) {
    report("midpoint", bits, text, failures);
  }
}

bool at_binade_edge(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7fffffu;
  return fraction < 2 || fraction >= 0x7ffffeu;
}

constexpr int parts = 64;
constexpr std::uint64_t part_size = (std::uint64_t{1} << 31) / parts;  // with the negative twins

}  // namespace

int main() {
  const std::uint64_t all = textrec_checks::failures_over_parts(
      parts, "exhaustive check", " of the Reals", report_lock, [](int part, std::uint64_t& failures) {
        const std::uint64_t begin = part_size * static_cast<std::uint64_t>(part);
        for (std::uint64_t b = begin; b < begin + part_size; ++b) {
          const auto bits = static_cast<std::uint32_t>(b);
          char field[textrec::real_field_width];
          check_positive(bits, field, failures);
          check_negative(bits | 0x80000000u, field, failures);
          if (bits < 0x7f7fffffu && (bits % 1024 == 0 || at_binade_edge(bits))) check_midpoint(bits, failures);
        }
      });
  std::printf("%llu failures over all %llu Reals\n", static_cast<unsigned long long>(all), 1ull << 32);
  return all == 0 ? 0 : 1;
}
