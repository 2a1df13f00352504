// SPDX-License-Identifier: MIT
// The long check of the monotone methods: billions of neighbouring Reals on monotone knots.
//
// Random monotone knot sets (widths from 1e-6 to 1e6, ratios up to 10^4 between
// neighbours, flat stretches, steps, ordinates a unit or two apart), rising and
// falling; for pchip and steffen every Real in windows round each knot, each interval's
// middle and a random abscissa in it. Each pair of neighbouring Reals is checked: the
// value does not turn back, lies between its interval's ordinates, is the ordinate at a
// knot, and the mirrored knots give the same value at the mirrored abscissa. Run with
// the target "monotone"; the program takes the number of pairs (default 3.2e9) and a
// seed. It prints each failure (at most 20) and ends with "N pairs, F failures".
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "curve_engine/curve.h"
#include "parallel_parts.h"

namespace {

using knotcurve::fitted_curve;
using knotcurve::method_kind;

struct knot_set {
  std::vector<float> x, y;
};

knot_set random_monotone_knots(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t count = 3 + random() % 10;
  const double scale = std::pow(10.0, -6.0 + 12.0 * unit(random));
  knot_set k;
  float at = static_cast<float>(scale * (unit(random) - 0.5) * 100.0);
  float level = static_cast<float>(20.0 * unit(random) - 10.0);
  const bool close = random() % 4 == 0;  // ordinates a unit or two apart
  for (std::size_t i = 0; i < count; ++i) {
    k.x.push_back(at);
    k.y.push_back(level);
    const double width = scale * std::pow(10.0, (unit(random) - 0.5) * (random() % 3 == 0 ? 8.0 : 1.0));
    at = std::max(static_cast<float>(at + width), std::nextafter(at, INFINITY));
    if (close) {
      for (auto steps = random() % 3; steps > 0; --steps) level = std::nextafter(level, INFINITY);
      continue;
    }
    switch (random() % 5) {
      case 0:  // flat
        break;
      case 1:  // a step
        level = level + 10.0f;
        break;
      default:
        level = level + static_cast<float>(unit(random) * unit(random) * 5.0);
    }
  }
  if (random() % 2 == 0) std::reverse(k.y.begin(), k.y.end());
  return k;
}

struct tally {
  std::uint64_t pairs = 0;
  std::uint64_t failures = 0;
};

std::mutex report_lock;

void report(const knot_set& k, const char* method, float at, const char* what, tally& t) {
  if (t.failures++ >= 20) return;
  const std::lock_guard<std::mutex> hold(report_lock);
  std::fprintf(stderr, "%s at %a: %s; knots", method, static_cast<double>(at), what);
  for (std::size_t i = 0; i < k.x.size(); ++i) {
    std::fprintf(stderr, " (%a, %a)", static_cast<double>(k.x[i]), static_cast<double>(k.y[i]));
  }
  std::fprintf(stderr, "\n");
}

// Every Real of the windows round each knot, middle and random abscissa, checked.
void check_set(const knot_set& k, method_kind method, int reach, std::mt19937_64& random, tally& t) {
  const char* const name = method == method_kind::pchip ? "pchip" : "steffen";
  const auto n = static_cast<std::int32_t>(k.x.size()) - 1;
  knot_set mirrored;
  for (std::size_t i = k.x.size(); i-- > 0;) {
    mirrored.x.push_back(-k.x[i]);
    mirrored.y.push_back(k.y[i]);
  }
  const fitted_curve curve(n, k.x.data(), k.y.data(), method, {}, false);
  const fitted_curve mirror(n, mirrored.x.data(), mirrored.y.data(), method, {}, false);
  knotcurve::interval_cursor cursor(n, k.x.data());
  knotcurve::interval_cursor mirror_cursor(n, mirrored.x.data());
  const bool rising = k.y.back() >= k.y.front();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> centres;
  for (std::int32_t i = 0; i <= n; ++i) {
    const auto s = static_cast<std::size_t>(i);
    centres.push_back(k.x[s]);
    if (i == n) break;
    centres.push_back(k.x[s] + (k.x[s + 1] - k.x[s]) / 2.0f);
    centres.push_back(k.x[s] + (k.x[s + 1] - k.x[s]) * unit(random));
  }
  for (const float centre : centres) {
    float at = centre;
    for (int step = 0; step < reach; ++step) at = std::nextafter(at, -INFINITY);
    at = std::max(at, k.x.front());
    float end = centre;
    for (int step = 0; step < reach; ++step) end = std::nextafter(end, INFINITY);
    end = std::min(end, k.x.back());
    float before = NAN;
    for (; at <= end; at = std::nextafter(at, INFINITY)) {
      const std::int32_t i = cursor.interval_of(at);
      const auto s = static_cast<std::size_t>(i);
      const float value = curve.value(i, at);
      if (!std::isnan(before)) {
        ++t.pairs;
        if (rising ? value < before : value > before) report(k, name, at, "turns back", t);
      }
      if (value < std::min(k.y[s], k.y[s + 1]) || value > std::max(k.y[s], k.y[s + 1])) {
        report(k, name, at, "leaves its interval's ordinates", t);
      }
      if ((at == k.x[s] && value != k.y[s]) || (at == k.x[s + 1] && value != k.y[s + 1])) {
        report(k, name, at, "misses the knot", t);
      }
      if (mirror.value(mirror_cursor.interval_of(-at), -at) != value) report(k, name, at, "differs from its mirror", t);
      before = value;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double wanted = argc > 1 ? std::strtod(argv[1], nullptr) : 3.2e9;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  constexpr int parts = 64;
  constexpr int reach = 4000;
  const auto pairs_per_part = static_cast<std::uint64_t>(wanted / parts);
  std::vector<tally> tallies(parts);
  const std::uint64_t failures = textrec_checks::failures_over_parts(
      parts, "monotone", " parts", report_lock, [&](int part, std::uint64_t& failed) {
        std::mt19937_64 random(seed * 1000003u + static_cast<std::uint64_t>(part));
        tally& t = tallies[static_cast<std::size_t>(part)];
        while (t.pairs < pairs_per_part) {
          const knot_set k = random_monotone_knots(random);
          check_set(k, method_kind::pchip, reach, random, t);
          check_set(k, method_kind::steffen, reach, random, t);
        }
        failed += t.failures;
      });
  std::uint64_t pairs = 0;
  for (const tally& t : tallies) pairs += t.pairs;
  std::printf("%" PRIu64 " pairs, %" PRIu64 " failures\n", pairs, failures);
  return failures == 0 ? 0 : 1;
}
