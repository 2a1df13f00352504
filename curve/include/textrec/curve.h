// SPDX-License-Identifier: MIT
// The curve library: a curve through a table of knots (the cubic spline under its end
// conditions, or one of the shape-preserving cubics), evaluated with its first and
// second derivatives and its integral, and the rules for abscissae outside the knots.
//
// Every step is in the element type (single precision for basic_curve<float>, which is
// textrec::curve; double precision for basic_curve<double>), each operation rounded on
// its own in a fixed order, so a curve gives the same bits on every build; knotcurve(1)
// is this library, operation for operation, in either precision. (One value is not a
// sequence of roundings: in either precision the Hermite methods' value is their exact
// cubic rounded once, so that pchip and steffen are monotone at every abscissa.)
// The library never ends the process: a fault in the knots or in a call is returned as
// a curve_error (or thrown as a curve_failure by the forms that throw), and memory that
// cannot be had is thrown as a memory_shortage.
//
//   const float x[] = {0, 1, 2, 3};
//   const float y[] = {0, 1, 0, 1};
//   const textrec::curve curve(x, y, {.method = textrec::curve_method::pchip});
//   const std::vector<float> values = curve.values(std::vector<float>{0.5f, 2.5f});
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textrec/export.h"

namespace textrec {

// Memory the curve library could not have: the message names what it was for, and
// `where` the place that asked for it. A std::bad_alloc, so a caller that handles only
// those handles this one too.
class TEXTREC_API memory_shortage : public std::bad_alloc {
 public:
  memory_shortage(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

enum class curve_method {
  spline,   // the cubic spline under its end condition
  pchip,    // Fritsch and Carlson's monotone cubic, the slopes of Fritsch and Butland
  steffen,  // Steffen's monotone cubic
  makima,   // the modified Akima cubic
};

// What fixes the two degrees of freedom a spline has beyond passing through its knots.
enum class curve_end {
  natural,     // zero second derivative at both ends
  clamped,     // the first derivative given at both ends
  not_a_knot,  // one cubic across the first two and across the last two intervals
  periodic,    // value, slope and curvature the same at both ends (equal end ordinates)
};

template <typename Real>
struct basic_end_condition {
  curve_end kind = curve_end::natural;
  Real start_slope = 0;  // for clamped
  Real end_slope = 0;    // for clamped
};

// What the curve is at an abscissa below the first knot or above the last.
enum class outside_rule {
  extend,  // the end interval's cubic goes on
  hold,    // the end knot's value; slopes and curvature zero; the integral grows linearly
  nan,     // NaN, for the value, the derivatives and the integral alike
  error,   // refused: an evaluation there returns curve_errc::outside_knots
};

// The names the tools and the Python module give these ("not-a-knot"), and back; the
// names of a clamped end carry no slopes ("clamped").
TEXTREC_API std::string_view name_of(curve_method method) noexcept;
TEXTREC_API std::string_view name_of(curve_end end) noexcept;
TEXTREC_API std::string_view name_of(outside_rule rule) noexcept;
TEXTREC_API std::optional<curve_method> curve_method_named(std::string_view name) noexcept;
TEXTREC_API std::optional<curve_end> curve_end_named(std::string_view name) noexcept;
TEXTREC_API std::optional<outside_rule> outside_rule_named(std::string_view name) noexcept;

template <typename Real>
struct basic_curve_options {
  curve_method method = curve_method::spline;
  basic_end_condition<Real> ends{};  // the spline's; any other method takes natural only
  outside_rule outside = outside_rule::extend;
  bool integral = true;  // whether the curve can give its integral (n + 1 more Reals)
  unsigned threads = 1;  // threads the fit's checks of its result may use (1: none is started)
};

// What went wrong; `index` counts from 0 (the messages from 1).
enum class curve_errc {
  none,
  knot_lengths_differ,        // `knots` abscissae, `index` ordinates
  too_few_knots,              // fewer than 2 (`knots`)
  too_many_knots,             // more than 2^31 (`knots`)
  end_condition_for_hermite,  // an end condition other than natural for a method other than spline
  abscissa_not_finite,        // of knot `index`
  not_increasing,             // knot `index` does not lie right of the knot before it
  range_too_wide,             // x[n] - x[0] overflows; `index` is the last knot
  ordinate_not_finite,        // of knot `index`
  periodic_ends_differ,       // the periodic spline's end ordinates, `value` and `first`, differ
  fit_overflow,               // the fit (of `method`) at knot `index` is not finite
  outside_knots,              // abscissa `index` (`value`) lies outside the knots, from `first` to `last`
  lengths_differ,             // an evaluation at `abscissae` abscissae with room for `index` results
  no_integral,                // the integral of a curve made without one
  value_form_overflow,        // the natural spline's value formula leaves the reals on interval `index`
};

// What went wrong, where. The message is the text the tools print, from the names of the
// files the knots and the abscissae came from (quoted as the caller likes: "'cd.data'";
// empty: not named) and the word for an abscissa ("abscissa", or "sample" for a grid).
template <typename Real>
struct TEXTREC_API basic_curve_error {
  curve_errc code = curve_errc::none;
  std::size_t index = 0;
  Real value = 0;
  Real first = 0;
  Real last = 0;
  std::size_t knots = 0;      // how many knots the fit was given
  std::size_t abscissae = 0;  // how many abscissae an evaluation was given
  curve_method method = curve_method::spline;

  explicit operator bool() const noexcept { return code != curve_errc::none; }
  struct source_names {
    std::string_view knots{};
    std::string_view abscissae{};
    std::string_view abscissa = "abscissa";
  };
  [[nodiscard]] std::string message(const source_names& names) const;
  [[nodiscard]] std::string message() const { return message(source_names{}); }
};

// A curve_error thrown; what() is its message without file names.
template <typename Real>
class TEXTREC_API basic_curve_failure : public std::invalid_argument {
 public:
  explicit basic_curve_failure(const basic_curve_error<Real>& error)
      : std::invalid_argument(error.message()), error_(error) {}
  [[nodiscard]] const basic_curve_error<Real>& error() const noexcept { return error_; }

 private:
  basic_curve_error<Real> error_;
};

template <typename Real>
class basic_curve;

// A fit as a value: the curve, or the error that kept it from being made.
template <typename Real>
struct basic_fit_result {
  std::optional<basic_curve<Real>> curve;
  basic_curve_error<Real> error;
};

// What an evaluation gives at each abscissa.
enum class curve_quantity {
  value,
  first_derivative,
  second_derivative,
  integral,  // from the first knot
};

// The curve through n + 1 knots (n >= 1). The curve refers to the caller's abscissae and
// ordinates, which it neither copies nor changes: they must outlive it, unchanged.
// Evaluations take any order of abscissae; each starts its search of the intervals
// where the one before ended, so abscissae in increasing order cost time linear in knots
// plus abscissae, and any order a logarithm of the knots at most per abscissa. A NaN
// abscissa gives NaN. A curve may be evaluated from several threads at once.
template <typename Real>
class TEXTREC_API basic_curve {
 public:
  using error_type = basic_curve_error<Real>;

  // The knots are checked in their order: every abscissa finite and right of the one
  // before, their range finite, every ordinate finite, equal end ordinates for the
  // periodic spline; then the fit must be finite at every knot.
  [[nodiscard]] static basic_fit_result<Real> fit(std::span<const Real> x, std::span<const Real> y,
                                                  const basic_curve_options<Real>& options = {});
  // The same check of the knots alone, without the fit.
  [[nodiscard]] static error_type check_knots(std::span<const Real> x, std::span<const Real> y,
                                              const basic_curve_options<Real>& options = {});
  // The fit, throwing a basic_curve_failure for an error.
  basic_curve(std::span<const Real> x, std::span<const Real> y, const basic_curve_options<Real>& options = {});

  basic_curve(basic_curve&& other) noexcept;
  basic_curve& operator=(basic_curve&& other) noexcept;
  basic_curve(const basic_curve&) = delete;
  basic_curve& operator=(const basic_curve&) = delete;
  ~basic_curve();

  [[nodiscard]] std::span<const Real> x() const noexcept;
  [[nodiscard]] std::span<const Real> y() const noexcept;
  [[nodiscard]] const basic_curve_options<Real>& options() const noexcept;
  // Whether the abscissa lies below the first knot or above the last.
  [[nodiscard]] bool outside(Real abscissa) const noexcept;
  // The first of the abscissae that lies outside, if any.
  [[nodiscard]] std::optional<std::size_t> first_outside(std::span<const Real> abscissae) const noexcept;
  // The refusal of abscissa `index` (from 0) at `abscissa` under outside_rule::error.
  [[nodiscard]] error_type outside_error(std::size_t index, Real abscissa) const noexcept;

  // `quantity` at each abscissa into out[i] (out.size() == at.size()). Under
  // outside_rule::error an abscissa outside the knots is refused before anything is
  // written; so is a call whose lengths differ, and the integral of a curve made
  // without one.
  [[nodiscard]] error_type evaluate(curve_quantity quantity, std::span<const Real> at, std::span<Real> out) const;
  // The same into a new vector, throwing a basic_curve_failure for an error.
  [[nodiscard]] std::vector<Real> evaluate(curve_quantity quantity, std::span<const Real> at) const;
  [[nodiscard]] std::vector<Real> values(std::span<const Real> at) const { return evaluate(curve_quantity::value, at); }

  // The columns knotcurve writes for each abscissa: the abscissa, the value, then the
  // first and second derivatives when asked for, then the integral when asked for.
  class TEXTREC_API record_maker {
   public:
    record_maker(const basic_curve& fitted, bool derivatives, bool integral);
    record_maker(record_maker&& other) noexcept;
    record_maker(const record_maker&) = delete;
    record_maker& operator=(const record_maker&) = delete;
    record_maker& operator=(record_maker&&) = delete;
    ~record_maker();
    // The record at `abscissa`, valid until the next call; an abscissa outside the
    // knots under outside_rule::error is extended (the caller refuses it first).
    std::span<const Real> at(Real abscissa);
    [[nodiscard]] std::size_t columns() const noexcept;

   private:
    struct state;
    std::unique_ptr<state> state_;
  };

  struct engine;  // the fit itself, private to the library

 private:
  explicit basic_curve(std::unique_ptr<engine> fitted) noexcept;
  std::unique_ptr<engine> engine_;
};

extern template class basic_curve<float>;
extern template struct basic_curve_error<float>;
extern template class basic_curve<double>;
extern template struct basic_curve_error<double>;

using curve = basic_curve<float>;
using curve_error = basic_curve_error<float>;
using curve_failure = basic_curve_failure<float>;
using curve_options = basic_curve_options<float>;
using end_condition = basic_end_condition<float>;
using fit_result = basic_fit_result<float>;

}  // namespace textrec
