#include <string>

#include "cli/command_line.h"
#include "knotcurve/curve_sampler.h"
#include "textrec/text_file.h"

namespace {

std::string help_text() {
  const std::string knots = std::to_string(static_cast<long long>(KNOT_INTERVALS) + 1);
  return "Usage: knotcurve [--knot-intervals=N]\n"
         "       knotcurve --help | --version\n"
         "\n"
         "Reads the knots of a curve from 'cd.data' in the current directory (one knot a\n"
         "line: abscissa, an ignored number, ordinate), draws the natural cubic spline\n"
         "through them and writes it at 9999 abscissae to 'pq.data' (replacing its content).\n"
         "\n"
         "  --knot-intervals=N  read N + 1 knots, N from 1 to 2147483647 (also\n"
         "                      '--knot-intervals N'); this build reads " + knots + " knots\n"
         "                      (KNOT_INTERVALS=" + std::to_string(KNOT_INTERVALS) + ") when it is not given\n"
         "  --help              print this help and exit\n"
         "  --version           print the version and exit\n"
         "\n"
         "Exit status: 0 after a normal run, 2 after a failure or a usage error.\n"
         "See knotcurve(1) and textrec(5).\n";
}

}  // namespace

int main(int argc, char** argv) {
  textrec::adopt_process_policies();
  const std::string help = help_text();
  const cli::tool_description tool{"knotcurve", help, true, KNOT_INTERVALS};
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  if (command.what != cli::action::run) return cli::finish_without_running(tool, command);
  knotcurve::run_knotcurve(command.knot_intervals);
  return 0;
}
