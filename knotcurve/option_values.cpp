// SPDX-License-Identifier: MIT
#include "knotcurve/option_values.h"

#include <cmath>
#include <utility>

#include "cli/command_line.h"
#include "textrec/curve.h"
#include "textrec/number_parse.h"

namespace knotcurve {
namespace {

// Converts option texts to typed values and words the complaints about bad ones. A parse function
// returns an empty optional for a text it refuses, and the matching check hands that result to
// complaint, so the two agree on what is accepted. Counts go through cli::parse_positive_count,
// names through the tables here or the curve library's lookups, and slopes through finite_real.
// Comment characters and file names are used as they stand, so they have a check alone.
template <typename value_type, std::size_t size>
std::optional<value_type> named(std::string_view text, const std::pair<std::string_view, value_type> (&names)[size]) {
  // The whole text must equal a name, case included: 'exact' is found, 'Exact' and 'ex' are not.
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// Looks only at whether the optional holds something, not at the value. For --knot-intervals=all
// the outer optional is filled and the inner one empty, which counts as good.
template <typename value_type>
std::string complaint(const std::optional<value_type>& parsed, const char* wanted) {
  return parsed ? std::string() : std::string(wanted);
}

template <typename Real>
std::optional<Real> finite_real(std::string_view text) {
  Real value = 0;
  // The isfinite test also refuses an infinity or a NaN that the parse itself may accept.
  if (textrec::parse_real(text, value) != textrec::parse_result::ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// named deduces the table's size, so a row added here is found at once; the wording in check_grid
// lists the names by hand and has to follow.
const std::pair<std::string_view, grid_kind> grids[] = {{"running", grid_kind::running}, {"exact", grid_kind::exact}};
const std::pair<std::string_view, precision_kind> precisions[] = {{"single", precision_kind::single},
                                                                  {"double", precision_kind::double_precision}};

}  // namespace

std::optional<std::optional<std::int32_t>> parse_knot_intervals(std::string_view text) {
  // Gives a filled outer optional around an empty inner one: a valid text that sets no count.
  if (text == "all") return std::optional<std::int32_t>();
  const std::optional<std::int32_t> count = cli::parse_positive_count(text);
  // Returning an empty count directly would wrap it in a filled outer optional, and a bad text
  // such as 'abc' would then mean 'all'.
  if (!count) return std::nullopt;
  return count;
}

std::string check_knot_intervals(std::string_view text) {
  return complaint(parse_knot_intervals(text), "it must be a whole number from 1 to 2147483647, or 'all'");
}

std::optional<std::int32_t> parse_samples(std::string_view text) { return cli::parse_positive_count(text); }

std::string check_samples(std::string_view text) {
  return complaint(parse_samples(text), "it must be a whole number from 1 to 2147483647");
}

std::optional<unsigned> parse_threads(std::string_view text) {
  const std::optional<std::int32_t> count = cli::parse_positive_count(text);
  // The count is positive, so the cast keeps its value; 256 passes and 257 is refused.
  if (!count || static_cast<unsigned>(*count) > most_threads) return std::nullopt;
  return static_cast<unsigned>(*count);
}

// The 256 in the message is written out, so it must change together with most_threads.
std::string check_threads(std::string_view text) {
  return complaint(parse_threads(text), "it must be a whole number from 1 to 256");
}

std::optional<grid_kind> parse_grid(std::string_view text) { return named(text, grids); }

std::string check_grid(std::string_view text) { return complaint(parse_grid(text), "it must be 'running' or 'exact'"); }

std::optional<outside_rule> parse_outside(std::string_view text) { return textrec::outside_rule_named(text); }

std::string check_outside(std::string_view text) {
  return complaint(parse_outside(text), "it must be 'extend', 'hold', 'nan' or 'error'");
}

template <typename Real>
std::optional<textrec::basic_end_condition<Real>> parse_boundary(std::string_view text) {
  // A clamped end is named with its slopes.
  const std::optional<end_kind> kind = textrec::curve_end_named(text);
  // The slopes are 0 for the ends that take none. A bare 'clamped' does not return here, and it
  // fails the prefix test below because it has no '='.
  if (kind && *kind != end_kind::clamped) return textrec::basic_end_condition<Real>{*kind, 0, 0};
  constexpr std::string_view clamped = "clamped=";
  if (!text.starts_with(clamped)) return std::nullopt;
  const std::string_view slopes = text.substr(clamped.size());
  // For 'clamped=0.5,-1' the slopes are '0.5,-1' and the comma is at 3, which gives a start slope
  // of 0.5 and an end slope of -1.
  const std::size_t comma = slopes.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<Real> start = finite_real<Real>(slopes.substr(0, comma));
  const std::optional<Real> end = finite_real<Real>(slopes.substr(comma + 1));
  if (!start || !end) return std::nullopt;
  return textrec::basic_end_condition<Real>{end_kind::clamped, *start, *end};
}

// The template's body is in this file alone, so other files can link only to the element types
// instantiated here.
template std::optional<textrec::basic_end_condition<float>> parse_boundary(std::string_view text);
template std::optional<textrec::basic_end_condition<double>> parse_boundary(std::string_view text);

std::string check_boundary(std::string_view text) {
  return complaint(parse_boundary(text),
                   "it must be 'natural', 'clamped=A,B' (A and B the end slopes, finite reals), 'not-a-knot' or "
                   "'periodic'");
}

std::optional<precision_kind> parse_precision(std::string_view text) { return named(text, precisions); }

std::string check_precision(std::string_view text) {
  return complaint(parse_precision(text), "it must be 'single' or 'double'");
}

std::optional<method_kind> parse_method(std::string_view text) { return textrec::curve_method_named(text); }

std::string check_method(std::string_view text) {
  return complaint(parse_method(text), "it must be 'spline', 'pchip', 'steffen' or 'makima'");
}

std::optional<std::pair<std::size_t, std::size_t>> parse_columns(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::int32_t> x = cli::parse_positive_count(text.substr(0, comma));
  // '1,3' gives column 1 for the abscissa and 3 for the ordinate. An empty side, as in '1,', is no
  // count and refuses the whole text.
  const std::optional<std::int32_t> y = cli::parse_positive_count(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::pair<std::size_t, std::size_t>{static_cast<std::size_t>(*x), static_cast<std::size_t>(*y)};
}

std::string check_columns(std::string_view text) {
  return complaint(parse_columns(text), "it must be two column numbers from 1, the abscissa's and the ordinate's: X,Y");
}

std::optional<std::size_t> parse_skip_lines(std::string_view text) {
  // Zero is handled first because the positive count below starts at 1.
  if (text == "0") return 0;
  const std::optional<std::int32_t> count = cli::parse_positive_count(text);
  if (!count) return std::nullopt;
  return static_cast<std::size_t>(*count);
}

std::string check_skip_lines(std::string_view text) {
  return complaint(parse_skip_lines(text), "it must be a whole number from 0 to 2147483647");
}

std::string check_comments(std::string_view text) {
  if (text.empty()) return "it must be one or more characters";
  // One such character anywhere in the text refuses all of it: '#%' passes, but '#-' does not,
  // since a row starting with -1.5 would be passed over as a comment.
  if (text.find_first_of(" \t\r0123456789+-.,;/*") != std::string_view::npos) {
    return "its characters must not be blanks, digits, signs, points or separators, which begin values";
  }
  return {};
}

// Only the text is judged; whether the file exists or opens is found out by the run.
std::string check_file_name(std::string_view text) { return text.empty() ? "it must be a file name, or '-'" : ""; }

// An empty used_knots means that no such file is written, so an empty name could not be told from
// an absent option.
std::string check_used_knots_name(std::string_view text) {
  return text.empty() || text == standard_stream ? "it must be a file name (not '-')" : "";
}

}  // namespace knotcurve
