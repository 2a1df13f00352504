#include "cli/command_line.h"
#include "polydisperse/progress_line.h"
#include "polydisperse/wavelength_tables.h"

namespace {

const cli::tool_description tool{
    "polydisperse", "[OPTION]...",
    "Reads, in the current directory, the run header 'wavein.dat' (a record of two reals,\n"
    "then the wavelength count), the structure header 'DATA.IN' (a real, then the row\n"
    "count), one wavelength a record from 'WAVE.DAT' and particle rows, records of seven\n"
    "reals, from 'ml.usrstruct'; each is created empty when missing. For wavelength i it\n"
    "writes the table '<i>struct.dat' (size parameter 6.284 * size / wavelength, then the\n"
    "six other values) and echoes the wavelength and the table to standard output.\n"
    "\n"
    "On a terminal, a progress line on standard error shows the wavelength and the rows\n"
    "per second while standard output goes elsewhere.\n",
    {},
    "Exit status: 0 after a normal run, 2 after a failure or a usage error.\n"
    "See polydisperse(1) and textrec(5).\n"};

}  // namespace

int main(int argc, char** argv) {
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  if (const std::optional<int> status = cli::settle(tool, command)) return *status;

  if (!polydisperse::progress_wanted(1, 2)) {
    polydisperse::run_polydisperse();
    return 0;
  }
  using clock = polydisperse::progress_line::clock;
  polydisperse::progress_line line(2, clock::now());
  polydisperse::run_polydisperse(
      [&line](const polydisperse::run_progress& state) { line.update(state, clock::now()); });
  line.finish();
  return 0;
}
