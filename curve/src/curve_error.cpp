// SPDX-License-Identifier: MIT
#include <array>
#include <string>
#include <utility>

#include "curve_engine/real_text.h"
#include "textrec/curve.h"

namespace textrec {
namespace {

using knotcurve::real_text;

// Each of the three tables pairs a spelling with its enumerator and serves both directions,
// name_of and the lookup by name, so one entry settles both. The size is written out: an added
// entry needs a larger number, and a number larger than the entries leaves a tail of empty names
// paired with the enumerator of value zero.
constexpr std::array<std::pair<std::string_view, curve_method>, 4> methods = {{{"spline", curve_method::spline},
                                                                               {"pchip", curve_method::pchip},
                                                                               {"steffen", curve_method::steffen},
                                                                               {"makima", curve_method::makima}}};
constexpr std::array<std::pair<std::string_view, curve_end>, 4> ends = {{{"natural", curve_end::natural},
                                                                         {"clamped", curve_end::clamped},
                                                                         {"not-a-knot", curve_end::not_a_knot},
                                                                         {"periodic", curve_end::periodic}}};
constexpr std::array<std::pair<std::string_view, outside_rule>, 4> rules = {{{"extend", outside_rule::extend},
                                                                             {"hold", outside_rule::hold},
                                                                             {"nan", outside_rule::nan},
                                                                             {"error", outside_rule::error}}};

// The result views a string literal from the table, so it stays valid for the whole run. A value
// that is not in the table gives an empty view rather than an error.
template <typename value_type, std::size_t size>
std::string_view name_in(value_type value, const std::array<std::pair<std::string_view, value_type>, size>& names) {
  for (const auto& [name, named] : names) {
    if (named == value) return name;
  }
  return {};
}

// The match is exact, including case and punctuation: "not-a-knot" is found, while "not_a_knot"
// and "Spline" give nullopt.
template <typename value_type, std::size_t size>
std::optional<value_type> value_in(std::string_view text,
                                   const std::array<std::pair<std::string_view, value_type>, size>& names) {
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// Only a count of 1 takes the singular: 1 gives "1 abscissa", 0 gives "0 abscissae".
std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The element type's name in messages.
template <typename Real>
constexpr std::string_view precision = "single precision";
template <>
constexpr std::string_view precision<double> = "double precision";
// The article is part of the text because the message puts it straight after "too wide for".
template <typename Real>
constexpr std::string_view element = "a Real";
template <>
constexpr std::string_view element<double> = "a double";

// " of 'cd.data'", or nothing for a source not named.
std::string of(std::string_view name) { return name.empty() ? std::string() : " of " + std::string(name); }

}  // namespace

std::string_view name_of(curve_method method) noexcept { return name_in(method, methods); }
std::string_view name_of(curve_end end) noexcept { return name_in(end, ends); }
std::string_view name_of(outside_rule rule) noexcept { return name_in(rule, rules); }
std::optional<curve_method> curve_method_named(std::string_view name) noexcept { return value_in(name, methods); }
std::optional<curve_end> curve_end_named(std::string_view name) noexcept { return value_in(name, ends); }
std::optional<outside_rule> outside_rule_named(std::string_view name) noexcept { return value_in(name, rules); }

// The fields change meaning with the code: index is a zero-based knot, interval or abscissa for
// some codes and a plain count for others. Whoever fills in an error must follow the case that
// reads it here.
template <typename Real>
std::string basic_curve_error<Real>::message(const source_names& names) const {
  // Messages number knots from 1, so index 2 reads "knot 3". This is built for every code, and the
  // cases where index is not a knot leave it unused.
  const std::string knot = "knot " + std::to_string(index + 1) + of(names.knots);
  switch (code) {
    case curve_errc::none:
      return "no error";
    // Here knots holds the number of abscissae and index the number of ordinates.
    case curve_errc::knot_lengths_differ:
      return "the knots" + of(names.knots) + " have " + counted(knots, "abscissa", "abscissae") + " and " +
             counted(index, "ordinate", "ordinates");
    case curve_errc::too_few_knots:
      return "a curve needs at least 2 knots, and the knots" + of(names.knots) + " are " + std::to_string(knots);
    case curve_errc::too_many_knots:
      // The limit is 2^31 knots, the most whose last index, 2^31 - 1, still fits the std::int32_t
      // n that cubic_spline takes.
      return "a curve takes at most 2147483648 knots, and the knots" + of(names.knots) + " are " +
             std::to_string(knots);
    case curve_errc::end_condition_for_hermite:
      return "an end condition applies to the spline only; the other methods set their own end slopes";
    case curve_errc::abscissa_not_finite:
      return knot + " has an abscissa that is not finite";
    case curve_errc::not_increasing:
      return knot + " does not lie to the right of the knot before it";
    case curve_errc::range_too_wide:
      return knot + " ends a knot range too wide for " + std::string(element<Real>);
    case curve_errc::ordinate_not_finite:
      return knot + " has an ordinate that is not finite";
    // Here value is the ordinate of knot 1 and first that of the last knot, unlike outside_knots,
    // where first is the lower end of the range.
    case curve_errc::periodic_ends_differ:
      return "the periodic spline needs equal end ordinates, and knots 1 and " + std::to_string(knots) +
             of(names.knots) + " have " + real_text(value) + " and " + real_text(first);
    case curve_errc::fit_overflow: {
      // The message names the knot with its neighbours, cut off at the ends. Of 3 knots, index 1
      // gives knots 1 to 3; of 4 knots, index 0 gives 1 to 2 and index 3 gives 3 to 4. Testing
      // index first keeps the unsigned subtraction from wrapping at 0.
      const std::size_t before = index > 0 ? index - 1 : 0;
      const std::size_t after = index + 1 < knots ? index + 1 : knots - 1;
      return "knots " + std::to_string(before + 1) + " to " + std::to_string(after + 1) + of(names.knots) +
             " overflow " + std::string(precision<Real>) + ": the curve's " +
             (method == curve_method::spline ? "second derivative" : "slope") + " at knot " +
             std::to_string(index + 1) + " is not finite";
    }
    // Here index counts the abscissae asked for, not the knots, and value is the offending
    // abscissa.
    case curve_errc::outside_knots:
      return std::string(names.abscissa) + " " + std::to_string(index + 1) + of(names.abscissae) + " (" +
             real_text(value) + ") lies outside the knots" + of(names.knots) + ", from " + real_text(first) + " to " +
             real_text(last);
    // Here index is the number of results the output has room for.
    case curve_errc::lengths_differ:
      return "an evaluation at " + counted(abscissae, "abscissa", "abscissae") + " has room for " +
             counted(index, "result", "results");
    case curve_errc::no_integral:
      return "the curve was made without its integral";
    // Here index is an interval, named by the knots at its two ends: interval 0 is knots 1 to 2.
    case curve_errc::value_form_overflow:
      return "knots " + std::to_string(index + 1) + " to " + std::to_string(index + 2) + of(names.knots) +
             " overflow " + std::string(precision<Real>) +
             ": the natural spline's value formula, which divides their ordinates by the interval's width, leaves the "
             "reals there";
  }
  // Every case returns, so this is reached only by a code that has no case above.
  return "unknown error";
}

// message is defined in this source file, so these instantiations are what other sources link to;
// a further element type needs its own line here.
template struct basic_curve_error<float>;
template struct basic_curve_error<double>;

}  // namespace textrec
