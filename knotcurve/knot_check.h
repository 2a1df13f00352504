// SPDX-License-Identifier: MIT
// knotcurve --check, and what a run tells a person watching standard error.
#pragma once

#include <cstdint>

#include "knotcurve/curve_sampler.h"
#include "knotcurve/table_reading.h"
#include "textrec/text_file.h"

namespace knotcurve {

// Decides the run `options` describes as the run itself does (run_decision.h), creating
// and writing nothing, and lists on standard error every refusal ("...; a run fails
// here" for the first, where a run stops) and each thing a run passes over, then a
// summary. Returns the exit status: 0 when a run would write every output, 1 when it
// found problems (a refusal among them exactly when a run fails).
int check_inputs(const run_options& options);

// The knots after the ones a run of `options` read from `knots`, read on from where the
// run left it: how many, and the line of the first. None when the run read every knot,
// or when the input is not a regular file, whose end may never come.
unread_knots knots_after_run(const run_options& options, textrec::text_file& knots);

}  // namespace knotcurve
