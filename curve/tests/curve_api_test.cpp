// SPDX-License-Identifier: MIT
// The public curve API: its refusals as values and as exceptions with the tool's text,
// evaluation in any order, the outside rules, and a shortage of memory that leaves the
// process alive.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "testsupport.h"
#include "textrec/curve.h"

namespace {

using textrec::curve;
using textrec::curve_end;
using textrec::curve_errc;
using textrec::curve_method;
using textrec::curve_options;
using textrec::curve_quantity;
using textrec::outside_rule;

// Runs small knot tables with hand-worked results, and one larger random table, through the curve
// class and compares error codes, message texts and values. Each refused table is tried as a
// returned value, as a check of the knots alone and as an exception, and the three have to agree.
// Straight-line knots allow exact comparison of results, while the test of evaluation order
// compares bit patterns. The memory test works in a child process, because the limit it sets holds
// for a whole process.
const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

template <typename Real>
struct basic_refusal {
  const char* name;
  std::vector<Real> x;
  std::vector<Real> y;
  textrec::basic_curve_options<Real> options;
  curve_errc code;
  std::string message;  // with the knots named 'cd.data', as knotcurve prints it
};
using refusal = basic_refusal<float>;

// Each refusal as a value from fit, from check_knots short of the fit, and as the
// constructor's exception.
template <typename Real>
void expect_refusals(std::span<const basic_refusal<Real>> refusals) {
  using fitted = textrec::basic_curve<Real>;
  for (const basic_refusal<Real>& r : refusals) {
    SCOPED_TRACE(r.name);
    const textrec::basic_fit_result<Real> result = fitted::fit(r.x, r.y, r.options);
    EXPECT_FALSE(result.curve.has_value());
    EXPECT_EQ(result.error.code, r.code);
    EXPECT_EQ(result.error.message({.knots = "'cd.data'"}), r.message);
    // The check of the knots alone stops short of the fit.
    const bool in_fit = r.code == curve_errc::fit_overflow || r.code == curve_errc::value_form_overflow;
    EXPECT_EQ(fitted::check_knots(r.x, r.y, r.options).code, in_fit ? curve_errc::none : r.code);
    try {
      const fitted refused(r.x, r.y, r.options);
      ADD_FAILURE() << "no exception";
    } catch (const textrec::basic_curve_failure<Real>& failure) {
      EXPECT_EQ(failure.error().code, r.code);
      EXPECT_EQ(failure.what(), result.error.message());
    }
  }
}

TEST(CurveApi, RefusesKnotsAsAValueAndAsAnExceptionWithTheToolsText) {
  const curve_options periodic{.ends = {curve_end::periodic}};
  const refusal refusals[] = {
      {"lengths differ",
       {0, 1, 2},
       {0, 1},
       {},
       curve_errc::knot_lengths_differ,
       "the knots of 'cd.data' have 3 abscissae and 2 ordinates"},
      {"one knot",
       {0},
       {0},
       {},
       curve_errc::too_few_knots,
       "a curve needs at least 2 knots, and the knots of 'cd.data' are 1"},
      {"an end condition for pchip",
       {0, 1},
       {0, 1},
       {.method = curve_method::pchip, .ends = {curve_end::not_a_knot}},
       curve_errc::end_condition_for_hermite,
       "an end condition applies to the spline only; the other methods set their own end slopes"},
      {"equal abscissae",
       {0, 1, 1},
       {0, 1, 0},
       {},
       curve_errc::not_increasing,
       "knot 3 of 'cd.data' does not lie to the right of the knot before it"},
      {"decreasing abscissae",
       {2, 1, 0},
       {0, 1, 0},
       {},
       curve_errc::not_increasing,
       "knot 2 of 'cd.data' does not lie to the right of the knot before it"},
      {"NaN abscissa",
       {nan, 1, 2},
       {0, 1, 0},
       {},
       curve_errc::abscissa_not_finite,
       "knot 1 of 'cd.data' has an abscissa that is not finite"},
      {"infinite last abscissa",
       {0, 1, inf},
       {0, 1, 0},
       {},
       curve_errc::abscissa_not_finite,
       "knot 3 of 'cd.data' has an abscissa that is not finite"},
      {"range beyond the Reals",
       {-3e38f, 0, 3e38f},
       {0, 1, 0},
       {},
       curve_errc::range_too_wide,
       "knot 3 of 'cd.data' ends a knot range too wide for a Real"},
      {"NaN ordinate",
       {0, 1, 2},
       {0, 1, nan},
       {},
       curve_errc::ordinate_not_finite,
       "knot 3 of 'cd.data' has an ordinate that is not finite"},
      {"periodic with unequal ends",
       {0, 1, 2},
       {0.5f, 1, -2.5f},
       periodic,
       curve_errc::periodic_ends_differ,
       "the periodic spline needs equal end ordinates, and knots 1 and 3 of 'cd.data' have 0.500000000 and "
       "-2.50000000"},
      {"a width near zero under a rise",
       {0, 1e-40f, 1},
       {0, 1, 0},
       {},
       curve_errc::fit_overflow,
       "knots 1 to 3 of 'cd.data' overflow single precision: the curve's second derivative at knot 2 is not finite"},
      {"the same under pchip",
       {0, 1e-40f, 1, 2},
       {0, 1, 2, 3},
       {.method = curve_method::pchip},
       curve_errc::fit_overflow,
       "knots 1 to 2 of 'cd.data' overflow single precision: the curve's slope at knot 1 is not finite"},
  };
  expect_refusals<float>(refusals);
}

// The same refusals at the limits of a double, with its fields in the messages; knots a
// single-precision fit would merge are apart in double.
TEST(CurveApi, DoubleCurvesRefuseAtTheLimitsOfADouble) {
  using textrec::basic_curve_options;
  const double big = std::numeric_limits<double>::max();
  const basic_refusal<double> refusals[] = {
      {"equal abscissae a Real would not tell apart, equal in double too",
       {1700000026, 1700000038, 1700000038},
       {0, 1, 0},
       {},
       curve_errc::not_increasing,
       "knot 3 of 'cd.data' does not lie to the right of the knot before it"},
      {"range beyond the doubles",
       {-0.9 * big, 0, 0.9 * big},
       {0, 1, 0},
       {},
       curve_errc::range_too_wide,
       "knot 3 of 'cd.data' ends a knot range too wide for a double"},
      {"an infinite ordinate",
       {0, 1, 2},
       {0, std::numeric_limits<double>::infinity(), 0},
       {},
       curve_errc::ordinate_not_finite,
       "knot 2 of 'cd.data' has an ordinate that is not finite"},
      {"periodic with unequal ends",
       {0, 1, 2},
       {0.5, 1, -2.5},
       {.ends = {curve_end::periodic}},
       curve_errc::periodic_ends_differ,
       "the periodic spline needs equal end ordinates, and knots 1 and 3 of 'cd.data' have 0.50000000000000000 and "
       "-2.5000000000000000"},
      {"a width near zero under a rise",
       {0, 1e-320, 1},
       {0, 1, 0},
       {},
       curve_errc::fit_overflow,
       "knots 1 to 3 of 'cd.data' overflow double precision: the curve's second derivative at knot 2 is not finite"},
      {"the same under makima",
       {0, 1e-320, 1, 2},
       {0, 1, 2, 3},
       {.method = curve_method::makima},
       curve_errc::fit_overflow,
       "knots 1 to 2 of 'cd.data' overflow double precision: the curve's slope at knot 1 is not finite"},
      {"ordinates of 1e300 a width of 1e-10 apart",
       {0, 1e-10, 2e-10, 3e-10},
       {1e300, 1.000001e300, 1.000002e300, 1.000003e300},
       {},
       curve_errc::value_form_overflow,
       "knots 1 to 2 of 'cd.data' overflow double precision: the natural spline's value formula, which divides "
       "their ordinates by the interval's width, leaves the reals there"},
  };
  expect_refusals<double>(refusals);
  // Abscissae 12 s apart in epoch seconds, which round to one Real.
  const std::vector<double> x{1700000026, 1700000038, 1700000050};
  const std::vector<double> y{1, 2, 4};
  ASSERT_EQ(static_cast<float>(x[0]), static_cast<float>(x[1])) << "the fixture must be merged by single precision";
  const textrec::basic_curve<double> fitted(x, y, basic_curve_options<double>{.method = curve_method::pchip});
  EXPECT_EQ(fitted.values(std::vector<double>{1700000038}), std::vector<double>{2});
}

// Knots on the line 2x + 1, at abscissae and ordinates that every step represents
// exactly: each method's cubics are the line itself, so every value, derivative and
// integral below is exact (a bound of 0 ulps).
const std::vector<float> line_x{0, 1, 2, 4};
const std::vector<float> line_y{1, 3, 5, 9};

// The fit's checks of its result on threads name the knot or interval one thread names:
// faults placed at the starts and ends of the threads' blocks of knots, alone and two
// at once in different blocks. The knots: 3 * 2^16 + 5, enough for three blocks, unit
// widths, flat (every second derivative exactly 0) at ordinates whose value formula
// stays finite on a unit width but not on a width of 1/4 (1e38 / 0.25 > the largest
// float); or, for steffen, flat at 0 but for a rise of 3e38 a unit over two intervals,
// whose slopes' sum overflows at the knot between them alone.
TEST(CurveApi, TheFitsChecksOnThreadsNameTheFaultOneThreadNames) {
  const std::size_t knots = 3 * (std::size_t{1} << 16) + 5;
  std::vector<std::size_t> places = {3, 4, knots - 3, knots - 2};
  for (const std::size_t blocks : {std::size_t{2}, std::size_t{3}}) {
    for (std::size_t b = 1; b < blocks; ++b) {
      for (const std::size_t near : {knots / blocks * b - 1, knots / blocks * b, knots / blocks * b + 1}) {
        places.push_back(near);
      }
    }
  }
  const auto narrow_at = [&](std::vector<float>& x, std::size_t k) {
    for (std::size_t i = k + 1; i < knots; ++i) x[i] -= 0.75f;
  };
  for (const unsigned threads : {1U, 2U, 3U, 8U}) {
    for (const std::size_t k : places) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", fault at " + std::to_string(k));
      std::vector<float> x(knots);
      std::iota(x.begin(), x.end(), 0.0f);
      // the value formula: interval k a quarter wide, and with a second fault after it
      std::vector<float> high(knots, 1e38f);
      narrow_at(x, k);
      const std::size_t later = std::min(knots - 2, k + knots / 3);
      if (later > k) narrow_at(x, later);
      const textrec::fit_result narrow = curve::fit(x, high, {.integral = false, .threads = threads});
      EXPECT_EQ(narrow.error.code, curve_errc::value_form_overflow);
      EXPECT_EQ(narrow.error.index, k);
      if (threads > 1) {
        EXPECT_EQ(narrow.error.message(), curve::fit(x, high, {.integral = false}).error.message());
      }
      // steffen's slope at knot k
      std::iota(x.begin(), x.end(), 0.0f);
      std::vector<float> rise(knots, 0.0f);
      rise[k - 1] = -3e38f;
      rise[k + 1] = 3e38f;
      for (std::size_t i = k + 2; i < knots; ++i) rise[i] = 3e38f;
      const textrec::fit_result steep =
          curve::fit(x, rise, {.method = curve_method::steffen, .integral = false, .threads = threads});
      EXPECT_EQ(steep.error.code, curve_errc::fit_overflow);
      EXPECT_EQ(steep.error.index, k);
      if (threads > 1) {
        EXPECT_EQ(steep.error.message(),
                  curve::fit(x, rise, {.method = curve_method::steffen, .integral = false}).error.message());
      }
    }
  }
}

TEST(CurveApi, OutsideRulesAndEvaluationErrors) {
  // One abscissa to the left of the knots, one inside the first interval and one to the right. The
  // middle one must give the same results under each rule.
  const std::vector<float> at{-2, 0.5f, 5};
  // Worked from the line: extended to 5, the value is 11 and the integral 25 + 5 = 30. Held, the
  // integral is 20 up to the last knot at 4 plus one unit at 9, so 29; at -2 it is two units
  // backwards at the end value 1, so -2. A held curve is flat, hence the first derivatives of 0
  // outside.
  struct expected_columns {
    outside_rule rule;
    std::vector<float> value, first, second, integral;  // at -2, 0.5 and 5
  };
  // The integral of 2x + 1 from 0 is x^2 + x; held, it grows by the end value a unit.
  const expected_columns rules[] = {
      {outside_rule::extend, {-3, 2, 11}, {2, 2, 2}, {0, 0, 0}, {2, 0.75f, 30}},
      {outside_rule::hold, {1, 2, 9}, {0, 2, 0}, {0, 0, 0}, {-2, 0.75f, 29}},
      {outside_rule::nan, {nan, 2, nan}, {nan, 2, nan}, {nan, 0, nan}, {nan, 0.75f, nan}},
  };
  for (const curve_method method :
       {curve_method::spline, curve_method::pchip, curve_method::steffen, curve_method::makima}) {
    for (const expected_columns& e : rules) {
      SCOPED_TRACE(std::string(textrec::name_of(method)) + " " + std::string(textrec::name_of(e.rule)));
      const curve c(line_x, line_y, {.method = method, .outside = e.rule});
      // An ASSERT inside the lambda returns from the lambda only, so a wrong size ends this one
      // comparison and the remaining quantities are still checked.
      const auto same = [](const std::vector<float>& got, const std::vector<float>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          // NaN compares unequal to itself, so two NaNs are accepted as a match separately.
          EXPECT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))) << i << ": " << got[i];
        }
      };
      same(c.values(at), e.value);
      same(c.evaluate(curve_quantity::first_derivative, at), e.first);
      same(c.evaluate(curve_quantity::second_derivative, at), e.second);
      same(c.evaluate(curve_quantity::integral, at), e.integral);
    }
  }

  const curve refusing(line_x, line_y, {.outside = outside_rule::error});
  // Filled with 7, which the line takes at none of these abscissae, so that even a partial write
  // before the refusal would show.
  std::vector<float> out(at.size(), 7.0f);
  // The form with an output array returns its error. The abscissa reported is the first one
  // outside, -2 at index 0, although 5 lies outside as well.
  const textrec::curve_error outside = refusing.evaluate(curve_quantity::value, at, out);
  EXPECT_EQ(outside.code, curve_errc::outside_knots);
  EXPECT_EQ(outside.message({.knots = "'cd.data'", .abscissae = "'at.data'"}),
            "abscissa 1 of 'at.data' (-2.00000000) lies outside the knots of 'cd.data', from 0.00000000 to 4.00000000");
  EXPECT_EQ(out, std::vector<float>(at.size(), 7.0f)) << "nothing written";
  // The form that returns a vector cannot hand back an error code, so the same refusal comes as an
  // exception.
  EXPECT_THROW((void)refusing.values(at), textrec::curve_failure);

  // The abscissae here are the knots themselves, so none lies outside and the short output is the
  // one thing to refuse.
  std::vector<float> short_out(2);
  const textrec::curve_error lengths = refusing.evaluate(curve_quantity::value, line_x, short_out);
  EXPECT_EQ(lengths.message(), "an evaluation at 4 abscissae has room for 2 results");

  const curve without_integral(line_x, line_y, {.integral = false});
  // The room matches the abscissae, so the absent integral is the only ground for refusal.
  std::vector<float> room(line_x.size());
  EXPECT_EQ(without_integral.evaluate(curve_quantity::integral, line_x, room).code, curve_errc::no_integral);
  EXPECT_THROW(textrec::curve::record_maker(without_integral, false, true), textrec::curve_failure);
}

// The search of the intervals starts where the one before ended; abscissae in any order
// must give the bits they give in increasing order.
TEST(CurveApi, AnyOrderOfAbscissaeGivesTheBitsOfTheSortedOrder) {
  // The seed is fixed, so one build repeats the same knots. The standard leaves the distributions'
  // algorithms open, so another library may draw others; the test compares the curve only with
  // itself and does not depend on the values.
  std::mt19937 random(7);
  // A gap of at least 0.25 keeps the abscissae strictly increasing, without which the fit would be
  // refused.
  std::uniform_real_distribution<float> gap(0.25f, 1.0f);
  std::uniform_real_distribution<float> ordinate(-10.0f, 10.0f);
  std::vector<float> x{0.0f};
  std::vector<float> y{ordinate(random)};
  for (int k = 0; k < 300; ++k) {
    x.push_back(x.back() + gap(random));
    y.push_back(ordinate(random));
  }
  // The range reaches 5 beyond both end knots, so the search is also tried with abscissae outside
  // the table.
  std::uniform_real_distribution<float> place(-5.0f, x.back() + 5.0f);
  std::vector<float> sorted(2000);
  for (float& a : sorted) a = place(random);
  std::sort(sorted.begin(), sorted.end());
  // The permutation is kept because it links the two runs: shuffled[i] is sorted[order[i]], so
  // result i of the shuffled run belongs to result order[i] of the sorted one.
  std::vector<std::size_t> order(sorted.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), random);
  std::vector<float> shuffled;
  for (const std::size_t i : order) shuffled.push_back(sorted[i]);

  for (const curve_method method :
       {curve_method::spline, curve_method::pchip, curve_method::steffen, curve_method::makima}) {
    const curve c(x, y, {.method = method});
    for (const curve_quantity q : {curve_quantity::value, curve_quantity::first_derivative,
                                   curve_quantity::second_derivative, curve_quantity::integral}) {
      const std::vector<float> in_order = c.evaluate(q, sorted);
      const std::vector<float> any_order = c.evaluate(q, shuffled);
      for (std::size_t i = 0; i < order.size(); ++i) {
        // Comparing the bits is stricter than ==, which would let 0.0 pass for -0.0, and it also
        // accepts identical NaNs.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(any_order[i]), std::bit_cast<std::uint32_t>(in_order[order[i]]))
            << textrec::name_of(method) << " quantity " << static_cast<int>(q) << " at " << shuffled[i];
      }
    }
  }
}

// A value missing from its table would get an empty name, which looks up as nullopt, so the round
// trip catches a forgotten row as well as a mismatched one.
TEST(CurveApi, NamesGoBothWays) {
  for (const curve_method m :
       {curve_method::spline, curve_method::pchip, curve_method::steffen, curve_method::makima}) {
    EXPECT_EQ(textrec::curve_method_named(textrec::name_of(m)), m);
  }
  for (const curve_end e : {curve_end::natural, curve_end::clamped, curve_end::not_a_knot, curve_end::periodic}) {
    EXPECT_EQ(textrec::curve_end_named(textrec::name_of(e)), e);
  }
  for (const outside_rule r : {outside_rule::extend, outside_rule::hold, outside_rule::nan, outside_rule::error}) {
    EXPECT_EQ(textrec::outside_rule_named(textrec::name_of(r)), r);
  }
  // Near misses have to be refused: an underscore is not a hyphen, and a capital is not a small
  // letter.
  EXPECT_EQ(textrec::curve_end_named("not_a_knot"), std::nullopt);
  EXPECT_EQ(textrec::curve_method_named("Spline"), std::nullopt);
}

// Memory that cannot be had is thrown, never the end of the process: the child catches
// it and ends normally.
TEST(CurveApi, AShortageOfMemoryIsThrown) {
  // One Real for each knot takes about 4 MB, roughly twice the headroom that the child is left
  // with below.
  const std::size_t count = 1000001;
  std::vector<float> x(count);
  std::vector<float> y(count, 1.0f);
  // Whole numbers up to 1000000 are below 2^24 and so exact in a float, which keeps the abscissae
  // strictly increasing.
  std::iota(x.begin(), x.end(), 0.0f);
  const testsupport::scratch_dir dir;
  const testsupport::child_result result = testsupport::run_in_child(dir.path(), [&] {
    testsupport::skip_under_address_sanitizer();
    // The limit is the address space already in use plus 2 MiB. The knots were allocated before
    // it, so what runs short is the memory that the curve itself asks for.
    testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (2u << 20));
    try {
      const curve c(x, y);
      // The exit status carries the outcome: 1 when the curve was made after all, 3 when the
      // exception has another text, 0 when all is as expected. _Exit runs no destructors or exit
      // handlers, so the child leaves without the test program's own shutdown.
      std::_Exit(1);
    } catch (const textrec::memory_shortage& shortage) {
      std::_Exit(std::string(shortage.what()).starts_with("not enough memory for ") ? 0 : 3);
    }
  });
  // A skipped child has not tried the allocation, so this has to come before its exit status is
  // judged.
  if (result.skipped()) GTEST_SKIP() << result.err;
  EXPECT_EQ(result.exit_status, 0) << result.err;
}

}  // namespace
