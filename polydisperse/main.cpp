#include "cli/command_line.h"
#include "polydisperse/progress_line.h"
#include "polydisperse/wavelength_tables.h"
#include "textrec/text_file.h"

namespace {

constexpr const char* help_text =
    "Usage: polydisperse\n"
    "       polydisperse --help | --version\n"
    "\n"
    "Reads, in the current directory, the run header 'wavein.dat' (two reals, then the\n"
    "wavelength count), the structure header 'DATA.IN' (a real, then the row count),\n"
    "the wavelengths from 'WAVE.DAT' and rows of seven reals from 'ml.usrstruct', each\n"
    "created empty when missing. For wavelength i it writes the table '<i>struct.dat'\n"
    "(size parameter 6.284 * size / wavelength, then the six other values) and echoes\n"
    "the wavelength and the table to standard output.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "On a terminal, a progress line on standard error shows the wavelength and the rows\n"
    "per second while standard output goes elsewhere.\n"
    "\n"
    "Exit status: 0 after a normal run, 2 after a failure or a usage error.\n"
    "See polydisperse(1) and textrec(5).\n";

}  // namespace

int main(int argc, char** argv) {
  textrec::adopt_process_policies();
  const cli::tool_description tool{"polydisperse", help_text, false, 0};
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  if (command.what != cli::action::run) return cli::finish_without_running(tool, command);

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
