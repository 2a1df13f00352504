// SPDX-License-Identifier: MIT
// Checks random double bit patterns (10^9 by default) against the C library, apart
// from the test suite's samples: for each pattern,
//  - its field against the field rule laid out from glibc's correctly rounded %.16e;
//  - the trimmed field read back to the same bits (NaN for NaN);
//  - its %.17g text and a random decimal near it (its %.25e digits cut to 1 to 25
//    significant digits, with a random exponent letter) read as glibc's strtod reads
//    the E form.
// Usage: random_double_check [count [seed]]. Progress goes to standard error at every
// 64th of the count; the last line on standard output is the result.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "double_field_rule.h"
#include "parallel_parts.h"
#include "textrec/number_parse.h"
#include "textrec/real_field.h"

namespace {

std::mutex report_lock;

void report(const char* what, std::uint64_t bits, const std::string& text, std::uint64_t& failures) {
  ++failures;
  const std::lock_guard<std::mutex> hold(report_lock);
  std::fprintf(stderr, "%s: %016llx [%s]\n", what, static_cast<unsigned long long>(bits), text.c_str());
}

bool reads_as(const std::string& text, double want) {
  double got = 0.0;
  if (textrec::parse_real(text, got) != textrec::parse_result::ok) return false;
  return std::isnan(want) ? std::isnan(got) : std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
}

void check(std::uint64_t bits, std::mt19937_64& random, std::uint64_t& failures) {
  const double x = std::bit_cast<double>(bits);
  char field[textrec::double_field_width];
  textrec::format_double_field(x, field);
  std::string text(field, sizeof field);
  if (text != textrec_test::double_field_by_the_rule(x)) report("field", bits, text, failures);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(std::min(text.find(' '), text.size()));
  if (!reads_as(text, x)) report("read back", bits, text, failures);
  if (std::isnan(x) || std::isinf(x)) return;

  char printed[64];
  std::snprintf(printed, sizeof printed, "%.17g", x);
  if (!reads_as(printed, std::strtod(printed, nullptr))) report("%.17g", bits, printed, failures);
  // a decimal of 1 to 25 digits beside x, its exponent written with any letter
  std::snprintf(printed, sizeof printed, "%.*e", static_cast<int>(random() % 25), x);
  std::string decimal = printed;
  const double want = std::strtod(printed, nullptr);
  const char* const markers[] = {"e", "E", "d", "D", "q", "Q"};
  decimal.replace(decimal.find('e'), 1, markers[random() % 6]);
  if (!reads_as(decimal, want)) report("decimal", bits, decimal, failures);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000u;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  constexpr int parts = 64;
  const std::uint64_t all = textrec_checks::failures_over_parts(
      parts, "random double check", "", report_lock, [&](int part, std::uint64_t& failures) {
        std::mt19937_64 random(seed * parts + static_cast<std::uint64_t>(part));
        const std::uint64_t size = count / parts + (static_cast<std::uint64_t>(part) < count % parts ? 1 : 0);
        for (std::uint64_t i = 0; i < size; ++i) check(random(), random, failures);
      });
  std::printf("%llu failures over %llu random double bit patterns (seed %llu)\n", static_cast<unsigned long long>(all),
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(seed));
  return all == 0 ? 0 : 1;
}
