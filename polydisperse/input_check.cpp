// SPDX-License-Identifier: MIT
#include "polydisperse/input_check.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "cli/problem_report.h"
#include "polydisperse/run_files.h"
#include "polydisperse/wavelength_tables.h"
#include "textrec/record_io.h"
#include "textrec/textrec.h"

namespace polydisperse {
namespace {

const std::string decimal_comma_hint = " (a decimal comma splits a number in two)";
const char* const files_checked = "wavein.dat, DATA.IN, WAVE.DAT and ml.usrstruct";

const std::string run_fails = "; a run fails here";

// The file of an input opened as a run opens it (open_input, creating nothing), once
// what stands in the way of reading it is reported: missing, with `failing` saying where
// a run then fails ("" where it goes on), or not to be opened by a run.
textrec::text_file* readable(input_open& opened, const char* name, const std::string& failing,
                             cli::problem_report& report) {
  if (opened.missing) {
    report.add(
        name, 0,
        failing.empty() ? "missing; a run creates it empty" : "missing; " + failing + ", having created it empty");
  } else if (!opened.refusal.empty()) {
    report.add(opened.refusal + run_fails);
  }
  return opened.file.is_open() ? &opened.file : nullptr;
}

// For a read the system refused, or of an input opened for writing only: a run fails
// there. Adds that and returns true; false for any other status.
bool add_if_unreadable(textrec::read_status status, const std::string& message, const textrec::text_file& file,
                       cli::problem_report& report) {
  if (status == textrec::read_status::read_error) {
    report.add(message + run_fails);  // which names the file and line
  } else if (status == textrec::read_status::not_readable) {
    report.add(file.name(), 0, message + run_fails);
  } else {
    return false;
  }
  return true;
}

struct header_count {
  std::optional<std::int32_t> value;  // none when the header cannot be read
  std::int64_t line = 0;              // the line of the count
};

// Reads a header record whose last item is a count.
header_count check_header(textrec::text_file* file, const char* name, std::initializer_list<textrec::record_item> items,
                          std::int32_t& count, const char* holds, cli::problem_report& report) {
  if (!file) return {};
  std::string message;
  textrec::read_extent extent;
  const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
  if (add_if_unreadable(status, message, *file, report)) return {};
  if (status != textrec::read_status::ok) {
    report.add(message + ": it must hold " + holds + run_fails);
    return {};
  }
  if (extent.skipped_values) {
    report.add(name, extent.last_line, std::string("more values on the line than ") + holds + decimal_comma_hint);
  }
  return {count, extent.last_line};
}

// Reads the nw wavelengths; returns how many of them a run reaches and writes the
// table of (all of them, or those before the one it fails at).
std::int32_t check_wavelengths(textrec::text_file* file, std::int32_t nw, cli::problem_report& report) {
  if (!file) return 0;
  std::string message;
  textrec::read_extent extent;
  for (std::int32_t i = 1; i <= nw; ++i) {
    float wavelength = 0.0f;
    const textrec::read_status status = textrec::read_record_with_extent(*file, {wavelength}, message, extent);
    if (add_if_unreadable(status, message, *file, report)) return i - 1;
    if (status == textrec::read_status::end_of_file) {
      report.add("WAVE.DAT", extent.last_line,
                 "the file ends before wavelength " + std::to_string(i) + ": " +
                     cli::counted(nw - i + 1, "wavelength", "wavelengths") + " of " + std::to_string(nw) +
                     " missing; a run fails at wavelength " + std::to_string(i));
      return i - 1;
    }
    if (status != textrec::read_status::ok) {
      report.add(message + "; a run fails at wavelength " + std::to_string(i));
      return i - 1;
    }
    if (wavelength == 0.0f || !std::isfinite(wavelength)) {
      // Only the first value of a line is a wavelength, so "0,5" reads as 0.
      report.add("WAVE.DAT", extent.last_line,
                 "wavelength " + std::to_string(i) + " is " + (wavelength == 0.0f ? "zero" : "not finite") +
                     ", so every size parameter of its table is not finite" +
                     (wavelength == 0.0f ? decimal_comma_hint : std::string()));
    }
  }
  return nw;
}

// "wavelength 3" or "wavelengths 2 to 3".
std::string wavelength_range(std::int64_t first, std::int64_t last) {
  if (first == last) return "wavelength " + std::to_string(first);
  return "wavelengths " + std::to_string(first) + " to " + std::to_string(last);
}

// The row position of the n-th row read (from 0) in words: "row 3 of wavelength 2".
std::string row_place(std::int64_t n, std::int32_t nrow) {
  // With nrow = 4, n = 6 gives 6 % 4 + 1 = 3 and 6 / 4 + 1 = 2. nrow must not be zero, which
  // check_inputs sees to before any row is read.
  return "row " + std::to_string(n % nrow + 1) + " of wavelength " + std::to_string(n / nrow + 1);
}

// Reads the nw x nrow rows a run reads (both counts positive), then counts the rows
// after them. A run under --strict (`strict`) fails at the first row it reports.
void check_particles(textrec::text_file* file, std::int32_t nw, std::int32_t nrow, bool strict,
                     cli::problem_report& report) {
  if (!file) return;
  bool strict_run_failed = false;
  const auto where_strict_fails = [&]() -> std::string {
    if (!strict || strict_run_failed) return {};
    strict_run_failed = true;
    return "; a run fails here under --strict";
  };
  const std::int64_t wanted = static_cast<std::int64_t>(nw) * nrow;
  float slot[7] = {};
  const textrec::record_item items[] = {slot[0], slot[1], slot[2], slot[3], slot[4], slot[5], slot[6]};
  std::string message;
  textrec::read_extent extent;
  for (std::int64_t n = 0; n < wanted; ++n) {
    const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
    if (add_if_unreadable(status, message, *file, report)) return;
    if (status == textrec::read_status::ok) {
      const std::string irregular = irregular_row_text(extent.first_line, extent.last_line, extent.skipped_values);
      if (!irregular.empty()) {
        report.add(particle_table_name, extent.first_line, row_place(n, nrow) + " " + irregular + where_strict_fails());
      }
      continue;
    }
    if (status == textrec::read_status::end_of_file) {
      const std::string cut =
          extent.failed_item == 1 ? "" : ", the first from item " + std::to_string(extent.failed_item) + " on";
      report.add(particle_table_name, extent.last_line,
                 "the table ends after " + std::to_string(n) + " of the " + std::to_string(wanted) +
                     " rows a run reads (" + cli::counted(nw, "wavelength", "wavelengths") + " of " +
                     cli::counted(nrow, "row", "rows") + "): " + cli::counted(wanted - n, "row keeps", "rows keep") +
                     " earlier values (zeros where none)" + cut + ", in " + wavelength_range(n / nrow + 1, nw) +
                     where_strict_fails());
      return;
    }
    const std::string kept = extent.failed_item == 1
                                 ? "keeps all its earlier values"
                                 : "keeps its earlier values from item " + std::to_string(extent.failed_item) + " on";
    report.add(message + "; " + row_place(n, nrow) + " " + kept + (n < nrow ? " (zeros)" : "") + where_strict_fails());
  }
  // Rows past the last a run reads, counted as records of seven values.
  std::int64_t unread = 0;
  std::int64_t first_unread_line = 0;
  for (;;) {
    const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
    if (add_if_unreadable(status, message, *file, report)) return;
    if (status == textrec::read_status::end_of_file && extent.failed_item == 1) break;
    if (unread++ == 0) first_unread_line = extent.first_line;
    if (status == textrec::read_status::end_of_file) break;
  }
  if (unread > 0) {
    report.add(particle_table_name, first_unread_line,
               cli::counted(unread, "row", "rows") + " after the " + std::to_string(wanted) +
                   " a run reads; no run reaches them");
  }
}

// The outputs of a run that reaches `reached` wavelengths, while its inputs are open:
// standard output, which echoes each wavelength, and each table.
void check_outputs(std::int32_t reached, bool rows, cli::problem_report& report) {
  if (reached == 0) return;
  if (const textrec::io_status echo = textrec::write_refusal(textrec::standard_output()); !echo.ok()) {
    report.add(echo.message + "; a run fails at wavelength 1");
  }
  for (std::int32_t i = 1; i <= reached; ++i) {
    const std::string refusal = table_refusal(textrec::numbered_name(i, "struct.dat", 70), rows);
    if (!refusal.empty()) report.add(refusal + "; a run fails at wavelength " + std::to_string(i));
  }
}

}  // namespace

int check_inputs(bool strict) {
  cli::problem_report report("polydisperse");
  // Opened in a run's order (which a FIFO among them may wait on) and open to the end,
  // as in a run, so that the outputs are held to the same-file rule against them.
  input_open wave = open_input("WAVE.DAT", false);
  input_open run_header = open_input("wavein.dat", false);
  input_open structure_header = open_input("DATA.IN", false);
  input_open particles = open_input(particle_table_name, false);
  float unused = 0.0f;
  std::int32_t nw = 0;
  std::int32_t nrow = 0;
  const header_count wavelengths =
      check_header(readable(run_header, "wavein.dat", "a run fails reading it", report), "wavein.dat",
                   {unused, unused, nw}, nw, "two reals and the wavelength count", report);
  const header_count rows = check_header(readable(structure_header, "DATA.IN", "a run fails reading it", report),
                                         "DATA.IN", {unused, nrow}, nrow, "a real and the row count", report);
  if (wavelengths.value && *wavelengths.value <= 0) {
    report.add("wavein.dat", wavelengths.line,
               "the wavelength count is " + std::to_string(nw) + ": a run writes nothing");
  }
  if (rows.value && *rows.value <= 0) {
    report.add("DATA.IN", rows.line,
               "the row count is " + std::to_string(nrow) + ": a run writes only the wavelengths");
  }
  const std::int32_t known_nw = wavelengths.value.value_or(0);
  const std::int32_t reached = check_wavelengths(
      readable(wave, "WAVE.DAT", known_nw > 0 ? "a run fails at wavelength 1" : std::string(), report), known_nw,
      report);
  // Without two positive counts a run reads no row (the counts' own lines say so).
  const std::int32_t known_nrow = rows.value.value_or(0);
  if (known_nw > 0 && known_nrow > 0) {
    check_particles(readable(particles, particle_table_name, "", report), known_nw, known_nrow, strict, report);
  } else if (!particles.refusal.empty()) {
    report.add(particles.refusal + run_fails);  // a run opens it all the same
  }
  // A run that fails at a header reaches no wavelength.
  check_outputs(rows.value ? reached : 0, known_nrow > 0, report);
  return report.finish(files_checked);
}

}  // namespace polydisperse
