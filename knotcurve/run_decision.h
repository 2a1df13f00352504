// SPDX-License-Identifier: MIT
// Every refusal of a knotcurve run, decided in one place for the run and for --check: the
// options, the inputs, the outputs and the same-file rule, the knots, the fit, the
// abscissae and every value the run would write. The run ends at the first refusal,
// before anything is written; --check goes on and lists every one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "knotcurve/curve_sampler.h"
#include "textrec/text_file.h"

namespace knotcurve {

// Where the decisions go: the run's policy, or the check's list.
class run_verdict {
 public:
  run_verdict() = default;
  run_verdict(const run_verdict&) = delete;
  run_verdict& operator=(const run_verdict&) = delete;
  virtual ~run_verdict() = default;

  // A reason the run fails: `text` as the run reports it about `file` (null: none);
  // `shown` and `line` place it for the check (line 0: the file as a whole; `shown`
  // empty: `text` names its place itself).
  virtual void refuse(const textrec::text_file* file, std::string_view shown, std::int64_t line,
                      const std::string& text) = 0;
  // Something a run passes over, which only the check reports.
  virtual void note(std::string_view shown, std::int64_t line, const std::string& text) = 0;
  // Whether this is the run, which opens its outputs and writes, or the check.
  [[nodiscard]] virtual bool writes() const = 0;
  // Whether anything was refused so far (the check goes on after a refusal).
  [[nodiscard]] virtual bool refused() const = 0;
};

// Decides every refusal of the run `options` describes, in the order the run meets
// them, and, when the verdict is the run's, opens the outputs and writes them. Returns
// the knots' file, still open where the run stopped reading it (not open when the check
// could not open it).
textrec::text_file decide_and_run(const run_options& options, run_verdict& verdict);

}  // namespace knotcurve
