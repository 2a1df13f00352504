// SPDX-License-Identifier: MIT
#include "polydisperse/input_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "cli/problem_report.h"
#include "polydisperse/wavelength_tables.h"
#include "textrec/textrec.h"

namespace polydisperse {
namespace {

// Goes through the four input files and gathers what a run would stumble over, without making the
// run. The two headers come first, because their counts, nw and nrow, say how much of WAVE.DAT and
// of the particle table is to be read. All findings go into one problem_report, and a bad file
// does not keep the next from being checked. Only a read that the system refuses ends the check
// early; the helpers return false for that alone, so true does not mean that a file is in order.
const std::string decimal_comma_hint = " (a decimal comma splits a number in two)";

// A missing input is reported, not created as a run would create it; `then` says what
// a run does next.
std::optional<textrec::text_file> open_input(const char* name, const std::string& then, cli::problem_report& report) {
  struct stat status {};
  // Only a file that is not there is dealt with here; after any other failure of stat the open
  // below is still tried.
  if (::stat(name, &status) != 0 && errno == ENOENT) {
    report.add(name, 0, "missing; a run creates it empty" + then);
    return std::nullopt;
  }
  return textrec::open_existing_read_only(name);
}

// Tells three outcomes apart: a count with its line, no count because the file is missing or its
// text is bad, and no count because the system failed to read. Only the last stops the whole
// check.
struct header_count {
  std::optional<std::int32_t> value;  // none when the header cannot be read
  bool read_failed = false;           // the system failed to read it
  std::int64_t line = 0;              // the line of the count
};

// Reads a header record whose last item is a count.
header_count check_header(const char* name, std::initializer_list<textrec::record_item> items, std::int32_t& count,
                          const char* holds, cli::problem_report& report) {
  std::optional<textrec::text_file> file = open_input(name, " and fails reading it", report);
  if (!file) return {};
  std::string message;
  textrec::read_extent extent;
  const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
  // Asked before the status is judged as content, since a refused read says nothing about what the
  // file holds.
  if (report.add_if_refused(status, message)) return {std::nullopt, true};
  if (status != textrec::read_status::ok) {
    // Reached for a file that ends too early as well as for a bad value; `message` already says
    // which.
    report.add(message + ": it must hold " + holds + "; a run fails here");
    return {};
  }
  // The count is still used after this report. With decimal commas "0,5 1,0 3" reads as 0, 5 and a
  // count of 1, with two values left over.
  if (extent.skipped_values) {
    report.add(name, extent.last_line, std::string("more values on the line than ") + holds + decimal_comma_hint);
  }
  // `count` is the variable the last item refers to, so the read above has filled it.
  return {count, false, extent.last_line};
}

// Reads the nw wavelengths; false when the system failed to read.
bool check_wavelengths(std::int32_t nw, cli::problem_report& report) {
  // Opened even for a count of zero or less: a missing file is reported then too, but without the
  // failure, as no wavelength would be read.
  std::optional<textrec::text_file> file =
      open_input("WAVE.DAT", nw > 0 ? " and fails at wavelength 1" : std::string(), report);
  if (!file) return true;
  std::string message;
  textrec::read_extent extent;
  for (std::int32_t i = 1; i <= nw; ++i) {
    // Starts from zero each time, so that the wavelength before cannot be judged a second time.
    float wavelength = 0.0f;
    const textrec::read_status status = textrec::read_record_with_extent(*file, {wavelength}, message, extent);
    if (report.add_if_refused(status, message)) return false;
    // With nw = 5 and three records in the file, this is reached at i = 4, and 5 - 4 + 1 = 2
    // wavelengths are missing. One report covers them all.
    if (status == textrec::read_status::end_of_file) {
      report.add("WAVE.DAT", extent.last_line,
                 "the file ends before wavelength " + std::to_string(i) + ": " +
                     cli::counted(nw - i + 1, "wavelength", "wavelengths") + " of " + std::to_string(nw) +
                     " missing; a run fails at wavelength " + std::to_string(i));
      return true;
    }
    if (status != textrec::read_status::ok) {
      // The loop goes on after a bad value, so later bad wavelengths are reported as well,
      // although a run would stop at this one.
      report.add(message + "; a run fails at wavelength " + std::to_string(i));
    } else if (wavelength == 0.0f || !std::isfinite(wavelength)) {
      // Only the first value of a line is a wavelength, so "0,5" reads as 0.
      report.add("WAVE.DAT", extent.last_line,
                 "wavelength " + std::to_string(i) + " is " + (wavelength == 0.0f ? "zero" : "not finite") +
                     ", so every size parameter of its table is not finite" +
                     (wavelength == 0.0f ? decimal_comma_hint : std::string()));
    }
  }
  return true;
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
// after them; false when the system failed to read.
bool check_particles(std::int32_t nw, std::int32_t nrow, cli::problem_report& report) {
  std::optional<textrec::text_file> file = open_input(particle_table_name, ", and every row holds zeros", report);
  if (!file) return true;
  // Widened before multiplying: two counts of 100000 each fit in 32 bits, but their product does
  // not.
  const std::int64_t wanted = static_cast<std::int64_t>(nw) * nrow;
  // One set of slots serves every row. The values themselves are not used; what matters is the
  // status and the extent of each read.
  float slot[7] = {};
  const textrec::record_item items[] = {slot[0], slot[1], slot[2], slot[3], slot[4], slot[5], slot[6]};
  std::string message;
  textrec::read_extent extent;
  for (std::int64_t n = 0; n < wanted; ++n) {
    const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
    if (report.add_if_refused(status, message)) return false;
    if (status == textrec::read_status::ok) {
      // An empty text means a regular row. Any other row is reported, but it still counts as one
      // of the rows wanted.
      const std::string irregular = irregular_row_text(extent.first_line, extent.last_line, extent.skipped_values);
      if (!irregular.empty()) report.add(particle_table_name, extent.first_line, row_place(n, nrow) + " " + irregular);
      continue;
    }
    if (status == textrec::read_status::end_of_file) {
      // Item 1 failing means the file ended between two rows; a later item means it ended inside
      // one, whose first items were still read.
      const std::string cut =
          extent.failed_item == 1 ? "" : ", the first from item " + std::to_string(extent.failed_item) + " on";
      // With nw = 3, nrow = 4 and six rows in the file, n is 6: 12 - 6 = 6 rows keep earlier
      // values, and 6 / 4 + 1 = 2 puts them in wavelengths 2 to 3.
      report.add(particle_table_name, extent.last_line,
                 "the table ends after " + std::to_string(n) + " of the " + std::to_string(wanted) +
                     " rows a run reads (" + cli::counted(nw, "wavelength", "wavelengths") + " of " +
                     cli::counted(nrow, "row", "rows") + "): " + cli::counted(wanted - n, "row keeps", "rows keep") +
                     " earlier values (zeros where none)" + cut + ", in " + wavelength_range(n / nrow + 1, nw));
      return true;
    }
    const std::string kept = extent.failed_item == 1
                                 ? "keeps all its earlier values"
                                 : "keeps its earlier values from item " + std::to_string(extent.failed_item) + " on";
    // Earlier values are those of the same row at the wavelength before. The first nrow rows have
    // none before them, so theirs are zeros. Reading then goes on with the next record.
    report.add(message + "; " + row_place(n, nrow) + " " + kept + (n < nrow ? " (zeros)" : ""));
  }
  // Rows past the last a run reads, counted as records of seven values.
  std::int64_t unread = 0;
  std::int64_t first_unread_line = 0;
  for (;;) {
    const textrec::read_status status = textrec::read_record_with_extent(*file, items, message, extent);
    if (report.add_if_refused(status, message)) return false;
    // The end of the file before a first item means that no further row was begun, so there is
    // nothing to count.
    if (status == textrec::read_status::end_of_file && extent.failed_item == 1) break;
    // A row with a bad value counts too, and so does one cut short by the end of the file, which
    // is why that end is tested again only after counting. The old value of `unread` is compared,
    // so the line is kept for the first such row alone.
    if (unread++ == 0) first_unread_line = extent.first_line;
    if (status == textrec::read_status::end_of_file) break;
  }
  if (unread > 0) {
    report.add(particle_table_name, first_unread_line,
               cli::counted(unread, "row", "rows") + " after the " + std::to_string(wanted) +
                   " a run reads; no run reaches them");
  }
  return true;
}

}  // namespace

int check_inputs() {
  cli::problem_report report("polydisperse");
  // Takes the reals of both headers, which play no part in the check.
  float unused = 0.0f;
  std::int32_t nw = 0;
  std::int32_t nrow = 0;
  const header_count wavelengths =
      check_header("wavein.dat", {unused, unused, nw}, nw, "two reals and the wavelength count", report);
  const header_count rows = check_header("DATA.IN", {unused, nrow}, nrow, "a real and the row count", report);
  // Tested only after both headers, so that the findings on the second are reported even when the
  // first could not be read.
  if (wavelengths.read_failed || rows.read_failed) return cli::check_failed_status;
  // A missing or unreadable count has had its report already and is passed over here.
  if (wavelengths.value && *wavelengths.value <= 0) {
    report.add("wavein.dat", wavelengths.line,
               "the wavelength count is " + std::to_string(nw) + ": a run writes nothing");
  }
  if (rows.value && *rows.value <= 0) {
    report.add("DATA.IN", rows.line,
               "the row count is " + std::to_string(nrow) + ": a run writes only the wavelengths");
  }
  // An unknown count is taken as 0: WAVE.DAT is still looked for, but no wavelength is read from
  // it.
  const std::int32_t known_nw = wavelengths.value.value_or(0);
  if (!check_wavelengths(known_nw, report)) return cli::check_failed_status;
  // Without two positive counts a run reads no row (the counts' own lines say so).
  if (known_nw > 0 && rows.value.value_or(0) > 0 && !check_particles(known_nw, *rows.value, report)) {
    return cli::check_failed_status;
  }
  // The status returned comes from the report, which by now holds the findings on every file that
  // was checked.
  return report.finish("wavein.dat, DATA.IN, WAVE.DAT and ml.usrstruct");
}

}  // namespace polydisperse
