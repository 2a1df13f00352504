// SPDX-License-Identifier: MIT
// knotcurve --check, and what a run tells a person watching standard error.
#pragma once

#include <cstdint>

#include "knotcurve/curve_sampler.h"
#include "textrec/text_file.h"

namespace knotcurve {

// Reads the knots (and the abscissae of --at) as the run `options` describes would,
// creating and writing nothing, and lists on standard error each problem a run would
// pass over or fail at, then a summary. Returns the exit status: 0 when the inputs are
// clean, 1 when it found problems, 2 when an input could not be read (a failure to
// open one ends the process with that status, as for a run).
int check_inputs(const run_options& options);

// The knots after the ones a run of `options` read from `knots`, read on from where the
// run left it: how many, and the line of the first. None when the run read every knot,
// or when the input is not a regular file, whose end may never come.
struct unread_knots {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
};
unread_knots knots_after_run(const run_options& options, textrec::text_file& knots);

}  // namespace knotcurve
