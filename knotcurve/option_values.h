// SPDX-License-Identifier: MIT
// The values knotcurve's options take, parsed from their text. Each parse gives the
// value or nothing; each check gives what the value must be, or nothing when it is good
// (the form the command line's option table wants).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "knotcurve/curve_sampler.h"

namespace knotcurve {

// --knot-intervals: a whole number from 1 to 2147483647, or "all" (every knot in the file:
// an empty optional inside).
std::optional<std::optional<std::int32_t>> parse_knot_intervals(std::string_view text);
std::string check_knot_intervals(std::string_view text);

// --samples: a whole number from 1 to 2147483647.
std::optional<std::int32_t> parse_samples(std::string_view text);
std::string check_samples(std::string_view text);

// --threads=N: a whole number from 1 to 256.
inline constexpr unsigned most_threads = 256;
std::optional<unsigned> parse_threads(std::string_view text);
std::string check_threads(std::string_view text);

// --grid=running|exact
std::optional<grid_kind> parse_grid(std::string_view text);
std::string check_grid(std::string_view text);

// --outside=extend|hold|nan|error
std::optional<outside_rule> parse_outside(std::string_view text);
std::string check_outside(std::string_view text);

// --boundary=natural|clamped=A,B|not-a-knot|periodic, A and B finite Reals (or
// doubles, each read to the nearest in its type)
template <typename Real = float>
std::optional<textrec::basic_end_condition<Real>> parse_boundary(std::string_view text);
std::string check_boundary(std::string_view text);

// --precision=single|double
std::optional<precision_kind> parse_precision(std::string_view text);
std::string check_precision(std::string_view text);

// --method=spline|pchip|steffen|makima
std::optional<method_kind> parse_method(std::string_view text);
std::string check_method(std::string_view text);

// --columns=X,Y: the abscissa's and the ordinate's columns, whole numbers from 1.
std::optional<std::pair<std::size_t, std::size_t>> parse_columns(std::string_view text);
std::string check_columns(std::string_view text);

// --skip-lines=N: a whole number from 0.
std::optional<std::size_t> parse_skip_lines(std::string_view text);
std::string check_skip_lines(std::string_view text);

// --comments=CHARS: at least one character, none of them a blank, a digit, a sign, a
// point or a separator, which would make lines of values comments.
std::string check_comments(std::string_view text);

// A file name for --input, --output or --at: not empty ("-" is a standard stream).
std::string check_file_name(std::string_view text);
// A file name for --used-knots: not empty, and not "-" (standard output, when free,
// goes to the file of --output, so "-" would make a file of that name).
std::string check_used_knots_name(std::string_view text);

}  // namespace knotcurve
