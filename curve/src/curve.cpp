// SPDX-License-Identifier: MIT
#include "textrec/curve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "curve_engine/curve.h"
#include "textrec/worker_thread.h"

namespace textrec {

template <typename Real>
struct basic_curve<Real>::engine {
  // The knots must have passed check_knots: an empty x would wrap x.size() - 1. The largest count
  // let through, 2^31 knots, gives 2^31 - 1 intervals, which just fits an int32_t.
  engine(std::span<const Real> knot_x, std::span<const Real> knot_y, const basic_curve_options<Real>& fit_options)
      : x(knot_x),
        y(knot_y),
        options(fit_options),
        fitted(static_cast<std::int32_t>(x.size() - 1), x.data(), y.data(), options.method, options.ends,
               options.integral) {}

  std::span<const Real> x;
  std::span<const Real> y;
  basic_curve_options<Real> options;
  knotcurve::fitted_curve<Real> fitted;
};

template <typename Real>
struct basic_curve<Real>::record_maker::state {
  state(const basic_curve& fitted, bool derivatives, bool integral)
      : columns(fitted.engine_->fitted, fitted.engine_->options.outside, derivatives, integral),
        count(2 + (derivatives ? 2 : 0) + (integral ? 1 : 0)) {}
  knotcurve::curve_columns<Real> columns;
  std::size_t count;
};

namespace {

// The largest count of knots whose intervals the engine indexes.
constexpr std::size_t most_knots = std::size_t{1} << 31;

// Leaves value, first, last, abscissae and method at their defaults; callers whose error needs
// them fill them in afterwards.
template <typename Real>
basic_curve_error<Real> knot_error(curve_errc code, std::size_t index, std::size_t knots) {
  basic_curve_error<Real> error;
  error.code = code;
  error.index = index;
  error.knots = knots;
  return error;
}

// The first faults of a fit, each the first index at fault, or past the last knot.
struct fit_fault {
  std::size_t not_finite;  // a knot whose fitted value is not finite
  std::size_t value_form;  // an interval on which the value formula may overflow
};

// The intervals' share of a thread below which starting one costs more than it saves.
constexpr std::size_t least_block = std::size_t{1} << 16;

// fit_fault for the knots from `from` up to `to` (their intervals: those that start at
// them).
template <typename Real>
fit_fault fit_fault_in(const knotcurve::fitted_curve<Real>& fitted, std::size_t from, std::size_t to) {
  const std::span<const Real> at_knots = fitted.at_knots();
  const std::size_t none = at_knots.size();
  fit_fault fault{none, none};
  for (std::size_t k = from; k < to; ++k) {
    if (!std::isfinite(at_knots[k])) {
      fault.not_finite = k;
      break;
    }
  }
  const auto last = static_cast<std::size_t>(fitted.intervals());
  const std::int32_t k = fitted.value_form_overflow(static_cast<std::int32_t>(std::min(from, last)),
                                                    static_cast<std::int32_t>(std::min(to, last)));
  if (k >= 0) fault.value_form = static_cast<std::size_t>(k);
  return fault;
}

// fit_fault for every knot, in blocks on `threads` threads (1: on this one) when there
// are enough: the first fault of the first block that has one is the first of all.
template <typename Real>
fit_fault first_fit_fault(const knotcurve::fitted_curve<Real>& fitted, unsigned threads) {
  const std::size_t knots = fitted.at_knots().size();
  const std::size_t blocks = std::clamp<std::size_t>(knots / least_block, 1, std::max(threads, 1U));
  std::vector<fit_fault> faults(blocks);
  const auto look_at = [&](std::size_t b) {
    faults[b] = fit_fault_in(fitted, knots / blocks * b, b + 1 == blocks ? knots : knots / blocks * (b + 1));
  };
  {
    std::vector<std::jthread> workers;
    std::vector<std::size_t> left_here{0};
    for (std::size_t b = 1; b < blocks; ++b) {
      if (!start_signal_blocked_thread(workers, [&look_at, b] { look_at(b); })) left_here.push_back(b);
    }
    for (const std::size_t b : left_here) look_at(b);
  }
  fit_fault first{knots, knots};
  for (const fit_fault& fault : faults) {
    first.not_finite = std::min(first.not_finite, fault.not_finite);
    first.value_form = std::min(first.value_form, fault.value_form);
  }
  return first;
}

}  // namespace

template <typename Real>
basic_curve_error<Real> basic_curve<Real>::check_knots(std::span<const Real> x, std::span<const Real> y,
                                                       const basic_curve_options<Real>& options) {
  const std::size_t knots = x.size();
  const auto fault = [&](curve_errc code, std::size_t index) { return knot_error<Real>(code, index, knots); };
  // Here index carries the number of ordinates, not a position. Equal lengths are settled first,
  // since the later loops index y by the count of x.
  if (x.size() != y.size()) return fault(curve_errc::knot_lengths_differ, y.size());
  if (knots < 2) return fault(curve_errc::too_few_knots, 0);
  if (knots > most_knots) return fault(curve_errc::too_many_knots, 0);
  if (options.method != curve_method::spline && options.ends.kind != curve_end::natural) {
    return fault(curve_errc::end_condition_for_hermite, 0);
  }
  // Strictly increasing from a finite first abscissa to a finite last one is finite
  // throughout: one comparison a knot, counted without a branch (so that the compiler
  // makes it a vector loop), and a second pass only to name the first knot at fault.
  std::size_t in_order = 0;
  // A comparison with NaN is false, so a NaN abscissa lowers the count too. For 0, 2, 1, 3 the
  // count is 2 where 3 is needed, and the second pass then names index 2.
  for (std::size_t i = 1; i < knots; ++i) in_order += x[i] > x[i - 1] ? 1 : 0;
  if (in_order != knots - 1 || !std::isfinite(x.front()) || !std::isfinite(x.back())) {
    for (std::size_t i = 0; i < knots; ++i) {
      if (!std::isfinite(x[i])) return fault(curve_errc::abscissa_not_finite, i);
      if (i > 0 && !(x[i] > x[i - 1])) return fault(curve_errc::not_increasing, i);
    }
  }
  // Two finite ends can still lie too far apart: in single precision, -3e38 and 3e38 differ by
  // 6e38, which is infinite.
  if (!std::isfinite(x.back() - x.front())) return fault(curve_errc::range_too_wide, knots - 1);
  for (std::size_t i = 0; i < knots; ++i) {
    if (!std::isfinite(y[i])) return fault(curve_errc::ordinate_not_finite, i);
  }
  // The comparison is exact, with no tolerance, and can rely on both ordinates being finite by
  // now.
  if (options.method == curve_method::spline && options.ends.kind == curve_end::periodic && y[0] != y[knots - 1]) {
    basic_curve_error<Real> error = fault(curve_errc::periodic_ends_differ, knots - 1);
    error.value = y[0];
    error.first = y[knots - 1];
    return error;
  }
  return {};
}

template <typename Real>
basic_fit_result<Real> basic_curve<Real>::fit(std::span<const Real> x, std::span<const Real> y,
                                              const basic_curve_options<Real>& options) {
  if (basic_curve_error<Real> error = check_knots(x, y, options)) return {std::nullopt, error};
  auto fitted = std::make_unique<engine>(x, y, options);
  // Finite knots can still overflow the element type in the fit (a width near zero under
  // a rise, ordinates near the largest Real); that curve would be NaN throughout. And
  // the natural spline's value formula divides ordinates by widths, so it can leave the
  // reals on knots whose curve is finite (ordinates of 1e34 a width of 1e-5 apart).
  const fit_fault fault = first_fit_fault(fitted->fitted, options.threads);
  if (fault.not_finite < x.size()) {
    basic_curve_error<Real> error = knot_error<Real>(curve_errc::fit_overflow, fault.not_finite, x.size());
    error.method = options.method;
    return {std::nullopt, error};
  }
  if (fault.value_form < x.size()) {
    return {std::nullopt, knot_error<Real>(curve_errc::value_form_overflow, fault.value_form, x.size())};
  }
  return {basic_curve(std::move(fitted)), {}};
}

template <typename Real>
basic_curve<Real>::basic_curve(std::unique_ptr<engine> fitted) noexcept : engine_(std::move(fitted)) {}

template <typename Real>
basic_curve<Real>::basic_curve(std::span<const Real> x, std::span<const Real> y,
                               const basic_curve_options<Real>& options) {
  // Goes through fit so that both forms refuse the same knots; the engine is then taken out of the
  // temporary result.
  basic_fit_result<Real> result = fit(x, y, options);
  if (result.error) throw basic_curve_failure<Real>(result.error);
  engine_ = std::move(result.curve->engine_);
}

// Moving leaves the other curve without an engine, so it may then only be destroyed or assigned
// to. These members are defaulted here, where engine is a complete type, as unique_ptr needs to
// delete it.
template <typename Real>
basic_curve<Real>::basic_curve(basic_curve&& other) noexcept = default;
template <typename Real>
basic_curve<Real>& basic_curve<Real>::operator=(basic_curve&& other) noexcept = default;
template <typename Real>
basic_curve<Real>::~basic_curve() = default;

template <typename Real>
std::span<const Real> basic_curve<Real>::x() const noexcept {
  return engine_->x;
}

template <typename Real>
std::span<const Real> basic_curve<Real>::y() const noexcept {
  return engine_->y;
}

template <typename Real>
const basic_curve_options<Real>& basic_curve<Real>::options() const noexcept {
  return engine_->options;
}

template <typename Real>
bool basic_curve<Real>::outside(Real abscissa) const noexcept {
  // Both end knots count as inside. A NaN abscissa fails both comparisons, so it is not outside
  // and is not refused under outside_rule::error.
  return abscissa < engine_->x.front() || abscissa > engine_->x.back();
}

template <typename Real>
std::optional<std::size_t> basic_curve<Real>::first_outside(std::span<const Real> abscissae) const noexcept {
  const auto found = std::find_if(abscissae.begin(), abscissae.end(), [this](Real a) { return outside(a); });
  if (found == abscissae.end()) return std::nullopt;
  return static_cast<std::size_t>(found - abscissae.begin());
}

template <typename Real>
basic_curve_error<Real> basic_curve<Real>::outside_error(std::size_t index, Real abscissa) const noexcept {
  basic_curve_error<Real> error = knot_error<Real>(curve_errc::outside_knots, index, engine_->x.size());
  error.value = abscissa;
  error.first = engine_->x.front();
  error.last = engine_->x.back();
  return error;
}

template <typename Real>
basic_curve_error<Real> basic_curve<Real>::evaluate(curve_quantity quantity, std::span<const Real> at,
                                                    std::span<Real> out) const {
  if (at.size() != out.size()) {
    basic_curve_error<Real> error = knot_error<Real>(curve_errc::lengths_differ, out.size(), engine_->x.size());
    error.abscissae = at.size();
    return error;
  }
  const bool integral = quantity == curve_quantity::integral;
  if (integral && !engine_->options.integral) return knot_error<Real>(curve_errc::no_integral, 0, engine_->x.size());
  if (engine_->options.outside == outside_rule::error) {
    if (const std::optional<std::size_t> i = first_outside(at)) return outside_error(*i, at[*i]);
  }
  // Each quantity is the column of the record knotcurve writes, worked out as it is.
  const bool derivatives =
      quantity == curve_quantity::first_derivative || quantity == curve_quantity::second_derivative;
  const std::size_t column = quantity == curve_quantity::value               ? 1
                             : quantity == curve_quantity::first_derivative  ? 2
                             : quantity == curve_quantity::second_derivative ? 3
                                                                             : 2;
  knotcurve::curve_columns<Real> columns(engine_->fitted, engine_->options.outside, derivatives, integral);
  for (std::size_t i = 0; i < at.size(); ++i) out[i] = columns.at(at[i])[column];
  return {};
}

template <typename Real>
std::vector<Real> basic_curve<Real>::evaluate(curve_quantity quantity, std::span<const Real> at) const {
  // Sized to match the abscissae, so the length error cannot arise here.
  std::vector<Real> out(at.size());
  if (const basic_curve_error<Real> error = evaluate(quantity, at, std::span<Real>(out))) {
    throw basic_curve_failure<Real>(error);
  }
  return out;
}

template <typename Real>
basic_curve<Real>::record_maker::record_maker(const basic_curve& fitted, bool derivatives, bool integral) {
  // Checked before the state is built, so a refused request leaves no maker behind.
  if (integral && !fitted.engine_->options.integral) {
    throw basic_curve_failure<Real>(knot_error<Real>(curve_errc::no_integral, 0, fitted.engine_->x.size()));
  }
  state_ = std::make_unique<state>(fitted, derivatives, integral);
}

template <typename Real>
basic_curve<Real>::record_maker::record_maker(record_maker&& other) noexcept = default;
template <typename Real>
basic_curve<Real>::record_maker::~record_maker() = default;

template <typename Real>
std::span<const Real> basic_curve<Real>::record_maker::at(Real abscissa) {
  // Does not consult the outside rule itself; the span returned points into storage the next call
  // may overwrite.
  return state_->columns.at(abscissa);
}

template <typename Real>
std::size_t basic_curve<Real>::record_maker::columns() const noexcept {
  return state_->count;
}

template class basic_curve<float>;
template class basic_curve<double>;

}  // namespace textrec
