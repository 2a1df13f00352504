// SPDX-License-Identifier: MIT
// knotcurve --check, and what a run tells a person watching standard error.
#pragma once

#include <cstdint>

#include "knotcurve/curve_sampler.h"

namespace knotcurve {

// Reads the knots (and the abscissae of --at) as the run `options` describes would,
// creating and writing nothing, and lists on standard error each problem a run would
// pass over or fail at, then a summary. Returns the exit status: 0 when the inputs are
// clean, 1 when it found problems, 2 when an input could not be read (a failure to
// open one ends the process with that status, as for a run).
int check_inputs(const run_options& options);

// The knots of the input after the ones a run of `options` reads: how many, and the
// line of the first. Reads the input again, so it is for a person watching, not for
// standard input; none when the run reads every knot.
struct unread_knots {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
};
unread_knots knots_after_run(const run_options& options);

}  // namespace knotcurve
