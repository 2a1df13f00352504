// SPDX-License-Identifier: MIT
#include "knotcurve/knot_check.h"

#include <string>
#include <string_view>

#include "cli/problem_report.h"
#include "knotcurve/run_decision.h"
#include "knotcurve/table_reading.h"
#include "textrec/curve.h"
#include "textrec/textrec.h"

namespace knotcurve {
namespace {

std::string shown_name(const std::string& name) { return name == standard_stream ? "standard input" : name; }

// The check's verdict: every refusal and every note a line on standard error. The first
// refusal is where a run fails; the others a run would meet had it got past that one.
class check_report final : public run_verdict {
 public:
  void refuse(const textrec::text_file* /*file*/, std::string_view shown, std::int64_t line,
              const std::string& text) override {
    const std::string said = text + (refusals_++ == 0 ? "; a run fails here" : "; a run refuses this too");
    if (shown.empty()) {
      report_.add(said);
    } else {
      report_.add(shown, line, said);
    }
  }
  void note(std::string_view shown, std::int64_t line, const std::string& text) override {
    report_.add(shown, line, text);
  }
  [[nodiscard]] bool writes() const override { return false; }
  [[nodiscard]] bool refused() const override { return refusals_ > 0; }
  [[nodiscard]] int finish(std::string_view files) const { return report_.finish(files); }

 private:
  cli::problem_report report_{"knotcurve"};
  std::int64_t refusals_ = 0;
};

}  // namespace

int check_inputs(const run_options& options) {
  std::string files = shown_name(options.input);
  if (!options.at.empty() && options.at != options.input) files += " and " + shown_name(options.at);
  check_report report;
  try {
    (void)decide_and_run(options, report);
  } catch (const textrec::memory_shortage& shortage) {
    textrec::fatal_failure(shortage.what(), shortage.where());
  }
  return report.finish(files);
}

unread_knots knots_after_run(const run_options& options, textrec::text_file& knots) {
  if (!options.knot_intervals || !knots.is_regular_file() || options.reads_a_table()) return {};
  return count_remaining_knots(knots);
}

}  // namespace knotcurve
