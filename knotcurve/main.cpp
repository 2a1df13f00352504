#include <string>

#include "cli/command_line.h"
#include "knotcurve/curve_sampler.h"

namespace {

const std::string intervals_help =
    "read N + 1 knots, N from 1 to 2147483647; without it this\nbuild reads " +
    std::to_string(static_cast<long long>(KNOT_INTERVALS) + 1) + " knots (KNOT_INTERVALS=" +
    std::to_string(KNOT_INTERVALS) + ")";

const cli::option options[] = {
    {"knot-intervals", '\0', "N", intervals_help, cli::check_positive_count},
};

const cli::tool_description tool{
    "knotcurve", "[OPTION]...",
    "Reads the knots of a curve from the records of 'cd.data' in the current directory\n"
    "(abscissa, a number that is read and not used, ordinate; a record may span lines),\n"
    "fits the natural cubic spline through them and writes it at 9999 abscissae to\n"
    "'pq.data', one record of two reals each (the abscissa and the curve there),\n"
    "replacing its content.\n",
    options,
    "Exit status: 0 after a normal run, 2 after a failure or a usage error.\n"
    "See knotcurve(1) and textrec(5).\n"};

}  // namespace

int main(int argc, char** argv) {
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  if (const std::optional<int> status = cli::settle(tool, command)) return *status;
  knotcurve::run_options options;
  options.knot_intervals =
      cli::parse_positive_count(command.value("knot-intervals").value_or("")).value_or(KNOT_INTERVALS);
  knotcurve::run_knotcurve(options);
  return 0;
}
