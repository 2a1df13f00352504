// Checks every one of the 2^32 Reals: its field shows the nine correctly rounded
// significant digits (compared with the C library's %.8e of the exact value), and
// reading the field back gives the very same Real. Minutes on a few cores.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "textrec/number_parse.h"
#include "textrec/real_field.h"

namespace {

// The digits and exponent shown in a field, as "d.dddddddde±xx" for comparison.
std::string as_exponent_form(std::string_view field) {
  field.remove_prefix(field.find_first_not_of(' '));
  field = field.substr(0, field.find(' '));
  if (field.front() == '-') field.remove_prefix(1);
  std::string digits;
  int point = -1;
  int exponent = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c == 'E') {
      exponent = std::stoi(std::string(field.substr(i + 1)));
      break;
    } else {
      digits += c;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  exponent += point - 1 - static_cast<int>(first);
  digits = digits.substr(first, 9);
  char text[32];
  std::snprintf(text, sizeof text, "%c.%se%+03d", digits[0], digits.substr(1).c_str(), exponent);
  return text;
}

std::uint64_t check_range(std::uint64_t begin, std::uint64_t end) {
  std::uint64_t failures = 0;
  for (std::uint64_t b = begin; b < end; ++b) {
    const auto bits = static_cast<std::uint32_t>(b);
    const float value = std::bit_cast<float>(bits);
    char field[textrec::real_field_width];
    textrec::format_real_field(value, field);
    const std::string_view text(field, sizeof field);
    if (std::isnan(value)) {
      if (text != "             NaN") ++failures;
      continue;
    }
    std::string_view trimmed = text.substr(text.find_first_not_of(' '));
    trimmed = trimmed.substr(0, trimmed.find(' '));
    float back = 0.0f;
    const bool read_back = textrec::parse_real(trimmed, back) == textrec::parse_result::ok &&
                           std::bit_cast<std::uint32_t>(back) == bits;
    bool digits_right = true;
    if (std::isfinite(value) && value != 0.0f) {
      char reference[32];
      std::snprintf(reference, sizeof reference, "%.8e", std::fabs(static_cast<double>(value)));
      digits_right = as_exponent_form(text) == reference;
    }
    if (!read_back || !digits_right) {
      if (failures++ < 10) std::printf("mismatch: bits %08x field '%.*s'\n", bits, 16, field);
    }
  }
  return failures;
}

}  // namespace

int main() {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t total = std::uint64_t{1} << 32;
  std::vector<std::uint64_t> failures(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] { failures[w] = check_range(total * w / workers, total * (w + 1) / workers); });
  }
  std::uint64_t all = 0;
  for (unsigned w = 0; w < workers; ++w) {
    threads[w].join();
    all += failures[w];
  }
  std::printf("%llu of %llu Reals failed\n", static_cast<unsigned long long>(all),
              static_cast<unsigned long long>(total));
  return all == 0 ? 0 : 1;
}
