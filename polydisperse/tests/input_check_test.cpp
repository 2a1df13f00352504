// SPDX-License-Identifier: MIT
// polydisperse --check against the run it describes, over a table of faults: the check
// exits 1 naming "a run fails" exactly when the run exits 2, and 0 only when the run
// writes every table with status 0; the check creates and changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::child_result;
using testsupport::scratch_dir;

// Runs the program twice in one scratch directory for each row of a fault table, first with
// --check and then without, and compares the two outcomes. Each test starts from clean_inputs,
// lets the row's fixture spoil something, and repeats the row's prepare step in both children. The
// check must leave the directory's files as they were, and its verdict must agree with the run's
// exit status. A new fault needs only a new entry in rows(), because the suite takes its size from
// there.
const std::string row = "0.10 0.0 0.0 0.0 1.5 0.0 1.0\n";

// Two wavelengths of two rows each.
void clean_inputs(const scratch_dir& dir) {
  // The counts here fix the rest: 2 wavelengths of 2 rows use all 4 rows of the particle table, so
  // no slot is left without a row of its own.
  dir.write("wavein.dat", "1.0 1.0 2\n");
  dir.write("DATA.IN", "1.0 2\n");
  dir.write("WAVE.DAT", "0.5\n0.6\n");
  dir.write("ml.usrstruct", row + row + row + row);
}

// One fault and what both programs must make of it. An empty `prepare` means nothing is done in
// the child, and `check_words` is looked for as a substring, so it may be just part of a line.
struct check_row {
  const char* name;
  std::function<void(const scratch_dir&)> fixture;  // after clean_inputs
  std::function<void()> prepare;                    // in the child, before the program (check and run alike)
  int run_status;                                   // 0 or 2
  std::string check_words;                          // a line of the check's standard error
  std::vector<std::string> arguments = {};          // of the run and of the check
};

// Permission bits do not hold root back, so the rows that rely on a mode run their children
// through this.
void unprivileged() { testsupport::drop_privileges(); }

// WAVE.DAT (removed by the fixture) made a FIFO fed with `content` by a writer that then
// closes it.
void no_wavelength_file(const scratch_dir& dir) { fs::remove(dir / "WAVE.DAT"); }
// The returned function keeps its own copy of `content`, as it is called long after this one has
// returned, once in the check's child and once in the run's.
std::function<void()> wavelengths_from_a_fifo(std::string content) {
  return [content] {
    ::unlink("WAVE.DAT");  // the check's FIFO, before the run's
    testsupport::feed_fifo_then_signal("WAVE.DAT", [&](int fd) { testsupport::write_fully(fd, content); }, {});
  };
}

// Builds the table afresh at each call. Tests pick their row by index, so the order has to be the
// same every time.
std::vector<check_row> rows() {
  // Lets the unprivileged child use the scratch directory and create tables in it, so that a
  // refusal comes from the one file whose mode the fixture changes.
  const auto open_to_nobody = [](const scratch_dir& dir) { ::chmod(dir.path().c_str(), 0777); };
  return {
      {"clean inputs", [](const scratch_dir&) {}, {}, 0, "polydisperse: no problems in"},
      {"a missing header",
       [](const scratch_dir& dir) { fs::remove(dir / "wavein.dat"); },
       {},
       2,
       "polydisperse: wavein.dat: missing; a run fails reading it, having created it empty"},
      {"a missing particle table: every row holds zeros",
       [](const scratch_dir& dir) { fs::remove(dir / "ml.usrstruct"); },
       {},
       0,
       "polydisperse: ml.usrstruct: missing; a run creates it empty"},
      {"a header nobody may read or write",
       [open_to_nobody](const scratch_dir& dir) {
         open_to_nobody(dir);
         ::chmod((dir / "DATA.IN").c_str(), 0);
       },
       unprivileged, 2, "polydisperse: DATA.IN: cannot open or create: Permission denied; a run fails here"},
      {"a particle table that may only be written",
       [open_to_nobody](const scratch_dir& dir) {
         // Mode 0222 still lets the file be opened for writing, so the failure expected is about
         // reading it, not about opening it.
         open_to_nobody(dir);
         ::chmod((dir / "ml.usrstruct").c_str(), 0222);
       },
       unprivileged, 2, "polydisperse: ml.usrstruct: file opened for writing only; a run fails here"},
      {"a directory for the wavelengths",
       [](const scratch_dir& dir) {
         // The file has to go first: a directory cannot be made under a name that a file holds.
         fs::remove(dir / "WAVE.DAT");
         fs::create_directory(dir / "WAVE.DAT");
       },
       {},
       2,
       "polydisperse: WAVE.DAT: cannot open or create: Is a directory; a run fails here"},
      {"a missing input in a directory nobody may write",
       [](const scratch_dir& dir) {
         // Removed before the chmod, because a directory of mode 0555 no longer lets its ordinary
         // owner delete entries.
         fs::remove(dir / "ml.usrstruct");
         ::chmod(dir.path().c_str(), 0555);
       },
       unprivileged, 2, "polydisperse: ml.usrstruct: cannot open or create: Permission denied; a run fails here"},
      {"a bad value in the header",
       [](const scratch_dir& dir) { dir.write("DATA.IN", "1.0 x\n"); },
       {},
       2,
       "polydisperse: DATA.IN:1: bad integer 'x' in item 2 of the record: it must hold a real and the row count; "
       "a run fails here"},
      {"a bad value in a row is ridden over",
       [](const scratch_dir& dir) { dir.write("ml.usrstruct", row + "0.1 O.5 0 0 0 0 0\n" + row + row); },
       {},
       0,
       "polydisperse: ml.usrstruct:2: bad real number 'O.5'"},
      {"wavelengths from a FIFO", no_wavelength_file, wavelengths_from_a_fifo("0.5\n0.6\n"), 0,
       "polydisperse: no problems in"},
      {"wavelengths from a FIFO whose writer closes after one", no_wavelength_file, wavelengths_from_a_fifo("0.5\n"), 2,
       "a run fails at wavelength 2"},
      {"a table that is an input, by a link",
       [](const scratch_dir& dir) { fs::create_symlink("WAVE.DAT", dir / "2struct.dat"); },
       {},
       2,
       "polydisperse: '2struct.dat' is the same file as 'WAVE.DAT', which this run reads; a run fails at "
       "wavelength 2"},
      {"a table linked to an input that gets no row",
       [](const scratch_dir& dir) {
         // With a row count of 0 the table is opened and closed but not written, so a link to an
         // input does no harm and the run ends with 0.
         dir.write("DATA.IN", "1.0 0\n");
         fs::create_symlink("WAVE.DAT", dir / "1struct.dat");
       },
       {},
       0,
       "polydisperse: DATA.IN:1: the row count is 0: a run writes only the wavelengths"},
      {"standard output appended to an input", [](const scratch_dir&) {},
       [] {
         // Relative name, so this relies on the child already being in the scratch directory.
         // O_APPEND without O_TRUNC leaves the particle rows in place, and exit status 3 matches
         // none of the statuses the test accepts.
         const int fd = ::open("ml.usrstruct", O_WRONLY | O_APPEND);
         if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
       },
       2,
       "polydisperse: standard output is the same file as 'ml.usrstruct', which this run reads; a run fails at "
       "wavelength 1"},
      {"a table that may only be read",
       [open_to_nobody](const scratch_dir& dir) {
         open_to_nobody(dir);
         // The old content gives the before-and-after comparison something to lose if the check
         // were to cut the file.
         dir.write("1struct.dat", "earlier\n");
         ::chmod((dir / "1struct.dat").c_str(), 0444);
       },
       unprivileged, 2,
       "polydisperse: 1struct.dat: cannot write: it could not be opened for writing: Permission denied; a run fails "
       "at wavelength 1"},
      {"a directory for a table",
       [](const scratch_dir& dir) { fs::create_directory(dir / "2struct.dat"); },
       {},
       2,
       "polydisperse: 2struct.dat: cannot open or create: Is a directory; a run fails at wavelength 2"},
      {"a bad value in a row under --strict",
       [](const scratch_dir& dir) { dir.write("ml.usrstruct", row + "0.1 O.5 0 0 0 0 0\n" + row + row); },
       {},
       2,
       "row 2 of wavelength 1 keeps its earlier values from item 2 on (zeros); a run fails here under --strict",
       {"--strict"}},
      {"a row across two lines under --strict",
       [](const scratch_dir& dir) { dir.write("ml.usrstruct", row + "0.1 0 0\n0 0 0 0\n" + row + row); },
       {},
       2,
       "row 2 of wavelength 1 is read from lines 2 to 3 (line 2 holds fewer than seven values); a run fails here "
       "under --strict",
       {"--strict"}},
      {"clean rows under --strict", [](const scratch_dir&) {}, {}, 0, "polydisperse: no problems in", {"--strict"}},
      {"a missing table in a directory nobody may write",
       [](const scratch_dir& dir) { ::chmod(dir.path().c_str(), 0555); }, unprivileged, 2,
       "polydisperse: 1struct.dat: cannot open or create: Permission denied; a run fails at wavelength 1"},
  };
}

// The alarm outlives the exec, so a program stuck on a FIFO dies of SIGALRM after 60 seconds and
// shows up as a nonzero signal.
child_result polydisperse(const scratch_dir& dir, const std::function<void()>& prepare,
                          const std::vector<std::string>& arguments) {
  return testsupport::run_program(
      POLYDISPERSE_PROGRAM, dir.path(),
      [&] {
        ::alarm(60);
        // Calling an empty std::function throws, and many rows leave `prepare` empty.
        if (prepare) prepare();
      },
      arguments);
}

class CheckAgreesWithRun : public testing::TestWithParam<std::size_t> {};

// The check goes first because the run creates tables and missing inputs, which would change what
// the check finds.
TEST_P(CheckAgreesWithRun, OnTheFaultTable) {
  const std::vector<check_row> all = rows();
  const check_row& r = all[GetParam()];
  SCOPED_TRACE(r.name);
  scratch_dir dir;
  clean_inputs(dir);
  r.fixture(dir);
  // Taken after the fixture, so the comparison covers the spoiled inputs the check is given.
  const auto before = dir.regular_files();
  std::vector<std::string> checking = r.arguments;
  checking.emplace_back("--check");
  const child_result check = polydisperse(dir, r.prepare, checking);
  SKIP_IF_CHILD_SKIPPED(check);
  EXPECT_EQ(dir.regular_files(), before) << "--check changed or created a file";
  const child_result run = polydisperse(dir, r.prepare, r.arguments);
  SKIP_IF_CHILD_SKIPPED(run);
  ::chmod(dir.path().c_str(), 0700);  // for the scratch directory's removal

  EXPECT_EQ(check.signal, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(check.err.find(r.check_words), std::string::npos) << check.err;
  EXPECT_EQ(run.exit_status, r.run_status) << run.err;
  const bool names_a_failure = check.err.find("a run fails") != std::string::npos;
  // An equivalence, so it fails both ways: for a failure the check missed and for one it invented.
  // A row ridden over gives check status 1 without "a run fails" and run status 0, so both sides
  // are false and agree.
  EXPECT_EQ(run.exit_status == 2, check.exit_status == 1 && names_a_failure)
      << "run " << run.exit_status << ": " << run.err << "check " << check.exit_status << ": " << check.err;
  if (check.exit_status == 0) {
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(dir.exists("1struct.dat") && dir.exists("2struct.dat")) << "a clean check, every table written";
  }
  // Rules out 2, the usage error, and 3 from a prepare step that failed.
  EXPECT_TRUE(check.exit_status == 0 || check.exit_status == 1) << check.err;
}

// The end of the range is exclusive, so the indices run from 0 to rows().size() - 1.
INSTANTIATE_TEST_SUITE_P(Faults, CheckAgreesWithRun, testing::Range<std::size_t>(0, rows().size()));

}  // namespace
