// Real faults, each in a child process: what the machine does to a run (limits,
// closed descriptors, full or read-only devices, signals) and how the run must end.
// In every row: the exit status or the signal, the diagnostic, every output file ending
// on a whole record, and every input file as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "knotcurve/curve_sampler.h"
#include "polydisperse/wavelength_tables.h"
#include "testsupport.h"
#include "textrec/textrec.h"

namespace {

// Where an allocation no caller names is kept: the compiler must assume it is used,
// while Clang drops an allocation whose memory is never looked at.
void* volatile unnamed_allocation = nullptr;

using testsupport::child_result;
using testsupport::scratch_dir;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, Clang through __has_feature. That query
// sits in a nested #if because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test on the same line.
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// For a child that limits its address space: AddressSanitizer reserves far more.
void skip_under_address_sanitizer() {
  // The row loop prints the reason given here and goes on to the next row, so an unsuitable build
  // counts as a skip rather than a failure.
  if (address_sanitizer) testsupport::skip_child("AddressSanitizer reserves more address space than the limit");
}

// These lengths fit 17 characters for each Real and one for the newline: 2 * 17 + 1 = 35 and 7 *
// 17 + 1 = 120. A record of one Real is likewise 18 bytes, the figure used further down. A file
// whose size is a multiple of its record length holds no torn record.
constexpr std::size_t curve_record = 35;  // two Reals
constexpr std::size_t row_record = 120;   // seven Reals

const std::string curve_knots = "0 0 1\n1 0 2\n2.5 0 0.5\n3 0 1.5\n4.5 0 3\n";
// Seven numbers, one for each Real of row_record.
const std::string particle_row = "0.10 0.0 0.0 0.0 1.5 0.0 1.0\n";

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// The counts announced in wavein.dat and DATA.IN match the lines written to WAVE.DAT and
// ml.usrstruct. Without with_particles the row count is still announced but ml.usrstruct is not
// created, which leaves the name free for a FIFO or for content of the caller's own.
void polydisperse_inputs(const scratch_dir& dir, int wavelengths, int rows, bool with_particles = true) {
  dir.write("wavein.dat", "1.0 1.0 " + std::to_string(wavelengths) + "\n");
  dir.write("DATA.IN", "1.0 " + std::to_string(rows) + "\n");
  dir.write("WAVE.DAT", repeated("0.5\n", wavelengths));
  if (with_particles) dir.write("ml.usrstruct", repeated(particle_row, rows));
}

// A row uses prepare to change the process the program will run in: its limits, its descriptors,
// its mounts. Left empty, the program runs undisturbed.
child_result knotcurve_program(const scratch_dir& dir, const std::function<void()>& prepare = {}) {
  return testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(), prepare);
}

child_result polydisperse_program(const scratch_dir& dir, const std::function<void()>& prepare = {}) {
  return testsupport::run_program(POLYDISPERSE_PROGRAM, dir.path(), prepare);
}

// What a clean run of the program leaves in a fresh directory prepared by fixture.
std::map<std::string, std::string> clean_run(const char* program, const std::function<void(const scratch_dir&)>& fixture) {
  scratch_dir dir;
  fixture(dir);
  const child_result result = testsupport::run_program(program, dir.path());
  // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns a map. After a failure here the map is still returned, and a caller's at() throws
  // for a file that was not produced.
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::map<std::string, std::string> files{{"standard output", result.out}};
  // The fixture's inputs are collected along with the outputs; callers pick the names they want to
  // compare.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
  }
  return files;
}

// compare() clamps the count to the text's length, so a text shorter than the prefix compares
// unequal: "ab" does not start with "abc". An empty prefix matches every text, so callers that
// need some output check the size as well.
bool starts_with(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Equality of two file contents, reported by size and first difference rather than in full.
testing::AssertionResult same_content(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // When one content is the beginning of the other, the difference is reported at the shorter
  // one's end: "ab" against "abc" gives 2 bytes where 3 were wanted, differing from byte 2.
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size() << " were wanted, differing from byte "
                                     << at;
}

// Every regular file in dir, by name.
std::map<std::string, std::string> regular_files(const scratch_dir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // is_regular_file() follows links, so a link to a regular file needs the second test to be
    // left out. Devices and FIFOs fail the first, which matters because reading /dev/zero to its
    // end would never finish.
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
  }
  return files;
}

struct output_file {
  std::string name;           // in the run's directory; "" for the child's standard output
  std::size_t record_length;  // 0 when records of several lengths mix
};

// One fault and its expected end. The row loop calls fixture, takes a copy of the inputs, calls
// run, applies the checks common to all rows and calls more last. A row fills either exit_status
// or want_signal; the other is -1 or 0.
struct fault_row {
  const char* name;
  std::function<void(const scratch_dir&)> fixture;
  // A function rather than a program name, because some rows start one of the two programs while
  // others call the library directly in a child.
  std::function<child_result(const scratch_dir&)> run;
  int exit_status;              // -1 when the run must end by want_signal
  int want_signal;
  std::string message;          // must appear on standard error; "" when nothing may
  // An output that turns out empty passes the common checks, so a row that needs data in it must
  // say so in more.
  std::vector<output_file> outputs;
  std::function<void(const scratch_dir&, const child_result&)> more = {};  // checks of this row only
};

// The signal rows: polydisperse reads its particles from a FIFO fed with rows, and the
// feeder sends the signals once the tool has taken every row it was given.
constexpr int fed_rows = 5000;

// DATA.IN announces 100000 rows while the feeder supplies only fed_rows, 5000. The tool therefore
// still expects input when the signal arrives and cannot have finished by itself.
void signal_fixture(const scratch_dir& dir) { polydisperse_inputs(dir, 1, 100000, false); }

std::function<child_result(const scratch_dir&)> signalled(std::vector<int> signals, bool ignore_hangup = false) {
  // The signals are captured by value because the returned function is stored in a row and called
  // long after signalled() has returned. The inner lambda can capture by reference, since it is
  // used only during this call.
  return [signals, ignore_hangup](const scratch_dir& dir) {
    return polydisperse_program(dir, [&] {
      // An ignored signal stays ignored across exec, which is how nohup works. The row that sets
      // this sends SIGHUP and then SIGTERM, and expects SIGTERM to be the one that ends the run.
      if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
      testsupport::feed_fifo_then_signal(
          "ml.usrstruct", [](int fd) { testsupport::write_fully(fd, repeated(particle_row, fed_rows)); }, signals);
    });
  };
}

// Every record completed before the signal is in its output, none torn: the table
// holds the rows echoed, or all but the last when the signal came between the two.
void check_signalled_run(const scratch_dir& dir, const child_result& result) {
  // Static, so the four signal rows share one clean run. It reads exactly fed_rows rows from an
  // ordinary file, the same rows the FIFO delivers, so an interrupted run must have produced a
  // prefix of its output.
  static const std::map<std::string, std::string> clean =
      clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) { polydisperse_inputs(d, 1, fed_rows); });
  const std::string table = dir.read("1struct.dat");
  EXPECT_TRUE(starts_with(clean.at("1struct.dat"), table));
  EXPECT_TRUE(starts_with(clean.at("standard output"), result.out));
  const std::size_t wavelength_record = 18;
  // Standard output begins with one wavelength record and then echoes each row before the table
  // receives it. With 4999 rows in the table (599880 bytes) it holds 599898 bytes, or 600018 when
  // the signal came after the echo of row 5000.
  EXPECT_TRUE(result.out.size() == wavelength_record + table.size() ||
              result.out.size() == wavelength_record + table.size() + row_record)
      << result.out.size() << " bytes echoed, " << table.size() << " in the table";
  // An empty table would satisfy the prefix checks above without showing that anything was kept.
  EXPECT_GT(table.size(), 0u);
}

// The rows differ only in data and lambdas; the loop at the end runs them. Its checks are EXPECTs,
// so a failing row does not stop the later ones, and SCOPED_TRACE puts the row's name on each
// failure.
TEST(RealFaults, EveryRunEndsWithWholeRecordsAndSaysWhy) {
  const auto knotcurve_example = [](const scratch_dir& dir) { dir.write("cd.data", curve_knots); };
  const auto polydisperse_example = [](const scratch_dir& dir) { polydisperse_inputs(dir, 3, 4); };
  const fault_row rows[] = {
      // ---- memory
      {"a value that never ends: cd.data is /dev/zero, under an address-space limit",
       [](const scratch_dir& dir) { std::filesystem::create_symlink("/dev/zero", dir / "cd.data"); },
       [](const scratch_dir& dir) {
         return knotcurve_program(dir, [] {
           skip_under_address_sanitizer();
           // The expected message is the one about the value's length. The reader has to give up
           // at its own bound, 1048576 characters, before the endless value uses up the address
           // space.
           testsupport::limit_resource(RLIMIT_AS, 2000000000);
         });
       },
       2, 0, "textrec error: value longer than 1048576 characters in item 1 of the record", {{"pq.data", curve_record}}},
      {"a run of 200 MB of digits read with status is a bad value, ridden over",
       [](const scratch_dir& dir) { polydisperse_inputs(dir, 1, 2, false); },
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           testsupport::feed_fifo_then_signal(
               "ml.usrstruct",
               [](int fd) {
                 const std::string digits(1 << 20, '1');
                 // 200 blocks of 1048576 digits make one value of 209715200 characters, two
                 // hundred times the longest the reader accepts.
                 for (int i = 0; i < 200; ++i) testsupport::write_fully(fd, digits);
                 // The blank ends the overlong value and the newline its line. The good row after
                 // it shows that reading goes on at the right place; together they are the two
                 // rows DATA.IN announces.
                 testsupport::write_fully(fd, " 2 3\n" + particle_row);
               },
               {});
           // Under AddressSanitizer without the limit: the value is still passed over.
           if (!address_sanitizer) testsupport::limit_resource(RLIMIT_AS, 256u << 20);
         });
       },
       0, 0, "", {{"1struct.dat", row_record}},
       [](const scratch_dir& dir, const child_result& result) {
         // A slash leaves the row's slots as they are, as the overlong value does.
         const auto clean = clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) {
           polydisperse_inputs(d, 1, 2, false);
           d.write("ml.usrstruct", "/\n" + particle_row);
         });
         EXPECT_TRUE(same_content(dir.read("1struct.dat"), clean.at("1struct.dat")));
         EXPECT_TRUE(same_content(result.out, clean.at("standard output")));
       }},
      {"spline scratch beyond the address-space limit",
       [](const scratch_dir& dir) {
         std::string knots;
         // The bound is inclusive: 1000000 intervals need 1000001 knots.
         for (int i = 0; i <= 1000000; ++i) knots += std::to_string(i) + " 0 1\n";
         dir.write("cd.data", knots);
       },
       [](const scratch_dir& dir) {
         // Run in a child of the test itself rather than as the program, because the limit is set
         // relative to the address space this very process already uses.
         return testsupport::run_in_child(dir.path(), [] {
           skip_under_address_sanitizer();
           // Room for the knots (12 MB, mapped in a multiple of 2 MB) but not for the
           // spline's scratch (8 MB) as well.
           testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (16u << 20));
           // At 4 bytes a Real, the knots take 3 * 1000001 * 4 = 12000012 bytes and the scratch
           // 1999998 * 4 = 7999992. The limit leaves 16777216, enough for the first but not for
           // their sum of 20000004.
           knotcurve::run_knotcurve(1000000);
         });
       },
       2, 0, "textrec error: not enough memory for 1999998 Reals of the spline's scratch\n", {{"pq.data", curve_record}}},
      {"an allocation nobody names fails through the library all the same", knotcurve_example,
       [](const scratch_dir& dir) {
         return testsupport::run_in_child(dir.path(), [] {
           skip_under_address_sanitizer();
           textrec::text_file out = textrec::open_or_create("out.dat");
           textrec::write_record(out, {1.0f});
           testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (64u << 20));
           // 1 GiB against 64 MiB of room, so the request fails whatever the allocator still has
           // in hand.
           unnamed_allocation = ::operator new(std::size_t{1} << 30);
           // Must not be reached: a second record would make out.dat 36 bytes long instead of the
           // 18 checked below.
           textrec::write_record(out, {2.0f});
         });
       },
       2, 0, "At a memory allocation\ntextrec error: not enough memory\n", {{"out.dat", 18}},
       [](const scratch_dir& dir, const child_result&) {
         EXPECT_EQ(dir.read("out.dat").size(), 18u) << "the record written before is kept";
       }},

      // ---- limits and devices
      {"file-size limit", knotcurve_example,
       [](const scratch_dir& dir) {
         // By default, growing a file past this limit raises SIGXFSZ, which kills the process. The
         // row wants exit status 2 and no signal, so the limit has to surface as an ordinary write
         // error.
         return knotcurve_program(dir, [] { testsupport::limit_resource(RLIMIT_FSIZE, 100000); });
       },
       2, 0, ", file 'pq.data'\ntextrec error: File too large\n", {{"pq.data", curve_record}},
       [](const scratch_dir& dir, const child_result&) {
         const auto clean = clean_run(KNOTCURVE_PROGRAM, [](const scratch_dir& d) { d.write("cd.data", curve_knots); });
         // 100000 % 35 is 5, so the file must hold 99995 bytes, which is 2857 whole records.
         EXPECT_TRUE(same_content(dir.read("pq.data"), clean.at("pq.data").substr(0, 100000 - 100000 % curve_record)))
             << "every record that fits under the limit, and no part of the next";
       }},
      {"full device while writing a table",
       [](const scratch_dir& dir) {
         // Each table would take 1000 * 120 = 120000 bytes, more than the 65536 of the file system
         // mounted below, so the first one already overflows it.
         polydisperse_inputs(dir, 3, 1000);
         std::filesystem::create_directory(dir / "full");
         std::filesystem::create_directory(dir / "kept");
         for (const char* name : {"1struct.dat", "2struct.dat", "3struct.dat"}) {
           // The links dangle for now. They are resolved when the program opens its tables, by
           // which time the small file system is mounted on full.
           std::filesystem::create_symlink(std::string("full/") + name, dir / name);
         }
       },
       [](const scratch_dir& dir) {
         // The checks read the tables from kept, not from full, because what is written to the
         // private mount is not visible there to the parent.
         return polydisperse_program(dir, [&] { testsupport::mount_private_tmpfs_kept(dir / "full", "size=64k", dir / "kept"); });
       },
       2, 0, ", file '1struct.dat'\ntextrec error: No space left on device\n",
       {{"kept/1struct.dat", row_record}, {"", 0}},
       [](const scratch_dir& dir, const child_result&) {
         const auto clean = clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) { polydisperse_inputs(d, 3, 1000); });
         const std::string kept = dir.read("kept/1struct.dat");
         EXPECT_GT(kept.size(), 0u);
         EXPECT_TRUE(starts_with(clean.at("1struct.dat"), kept));
         // The run must stop at the first table that fails, without starting the next.
         EXPECT_FALSE(dir.exists("kept/2struct.dat"));
       }},
      {"full device at the final hand-over",
       [](const scratch_dir& dir) {
         dir.write("cd.data", curve_knots);
         std::filesystem::create_directory(dir / "full");
         std::filesystem::create_directory(dir / "kept");
         std::filesystem::create_symlink("full/pq.data", dir / "pq.data");
       },
       [](const scratch_dir& dir) {
         // Room for the five full hand-overs (327 760 bytes) but not for the 12 206 bytes
         // handed over at process end.
         return knotcurve_program(dir, [&] { testsupport::mount_private_tmpfs_kept(dir / "full", "size=324k", dir / "kept"); });
       },
       2, 0, "At the library's automatic close, file 'pq.data'\ntextrec error: No space left on device\n",
       {{"kept/pq.data", curve_record}}},
      {"read-only file system",
       [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "mounted"); },
       [](const scratch_dir& dir) {
         return testsupport::run_in_child(dir.path(), [&] {
           testsupport::mount_private_tmpfs(dir / "mounted", "size=64k");
           // Status 3 tells a failed preparation apart from the status 2 this row expects. The
           // change of directory comes after the mount, so that the plain file names below land on
           // it.
           if (::chdir((dir / "mounted").c_str()) != 0) std::_Exit(3);
           {
             // The inner block closes the file before the remount: a file system with a file open
             // for writing cannot be made read-only.
             textrec::text_file file = textrec::open_or_create("old.dat");
             textrec::write_record(file, {1.0f});
           }
           testsupport::remount_read_only(dir / "mounted");
           // An existing file must still open here, for reading only, although open_or_create
           // would normally allow writing too.
           textrec::text_file old = textrec::open_or_create("old.dat");
           float value = 0.0f;
           textrec::read_record(old, {value});
           // Printed to standard error, where the parent finds it as "0 1": the access of the
           // reopened file and the value read back from it.
           std::fprintf(stderr, "%d %g\n", static_cast<int>(old.access()), static_cast<double>(value));
           textrec::text_file missing = textrec::open_or_create("missing.dat");
         });
       },
       2, 0, "0 1\nAt ", {},
       [](const scratch_dir&, const child_result& result) {
         // Looked for separately because a location line, of which the row's message gives only
         // the start, stands between the printed values and this text.
         EXPECT_NE(result.err.find("textrec error: cannot open file 'missing.dat': Read-only file system\n"),
                   std::string::npos);
       }},
      {"standard output that refuses data (/dev/full)", polydisperse_example,
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           // Opening /dev/full succeeds and each write to it fails with "No space left on device",
           // so the fault appears only when standard output is handed over.
           const int full = ::open("/dev/full", O_WRONLY);
           if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) testsupport::skip_child("no /dev/full");
         });
       },
       2, 0, "textrec error: No space left on device\n", {}},
      {"pipe without a reader is a failure, not a signal", knotcurve_example,
       [](const scratch_dir& dir) {
         return testsupport::run_in_child(dir.path(), [] {
           textrec::text_file out = textrec::open_or_create("out.dat");
           textrec::write_record(out, {1.0f});
           int ends[2];
           if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
           ::close(ends[0]);
           // The read end is closed by now. While this process held it, the pipe would still have
           // a reader and the record would simply go into its buffer. Without one, SIGPIPE would
           // kill the process by default, but the row expects a write error and an intact out.dat.
           textrec::write_record(textrec::standard_output(), {1.0f});
         });
       },
       2, 0, "textrec error: Broken pipe\n", {{"out.dat", 18}},
       [](const scratch_dir& dir, const child_result&) { EXPECT_EQ(dir.read("out.dat").size(), 18u); }},

      // ---- permissions
      {"existing files that may only be read or only be written",
       [](const scratch_dir& dir) {
         dir.write("read-only.dat", "1\n");
         dir.write("write-only.dat", "1\n");
         ::chmod(dir.path().c_str(), 0777);
         ::chmod((dir / "read-only.dat").c_str(), 0444);
         ::chmod((dir / "write-only.dat").c_str(), 0222);
       },
       [](const scratch_dir& dir) {
         return testsupport::run_in_child(dir.path(), [] {
           // Root passes over permission bits, so without this step both files would open for
           // reading and writing.
           testsupport::drop_privileges();
           textrec::text_file read_only = textrec::open_or_create("read-only.dat");
           textrec::text_file write_only = textrec::open_or_create("write-only.dat");
           float value = 0.0f;
           // Reading the write-only file with status returns not_readable and lets the run go on,
           // so the line gets printed. The plain write after it takes the fatal path.
           std::fprintf(stderr, "%d %d %d\n", static_cast<int>(read_only.access()),
                        static_cast<int>(write_only.access()),
                        static_cast<int>(textrec::read_record_with_status(write_only, {value})));
           textrec::write_record(read_only, {1.0f});
         });
       },
       2, 0, "file 'read-only.dat'\ntextrec error: file opened for reading only\n", {},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                   std::to_string(static_cast<int>(textrec::file_access::read)) + " " +
                       std::to_string(static_cast<int>(textrec::file_access::write)) + " " +
                       std::to_string(static_cast<int>(textrec::read_status::not_readable)));
       }},
      {"missing file in a directory without write permission",
       [](const scratch_dir& dir) { ::chmod(dir.path().c_str(), 0555); },
       [](const scratch_dir& dir) {
         // The result is held in a variable so that the directory's mode can be restored before
         // returning; the parent can then create and delete entries there again.
         const child_result result = testsupport::run_in_child(dir.path(), [] {
           testsupport::drop_privileges();
           textrec::text_file file = textrec::open_or_create("new.dat");
         });
         ::chmod(dir.path().c_str(), 0700);
         return result;
       },
       2, 0, "textrec error: cannot open file 'new.dat': Permission denied\n", {},
       [](const scratch_dir& dir, const child_result&) { EXPECT_FALSE(dir.exists("new.dat")); }},

      // ---- closed standard descriptors
      {"closed standard input and output: the echo fails, WAVE.DAT is not written", polydisperse_example,
       [](const scratch_dir& dir) {
         // A newly opened file takes the lowest free descriptor number. With 0 and 1 closed, a
         // data file could become descriptor 1 and receive the echo, so the expected error also
         // shows that this does not happen.
         return polydisperse_program(dir, [] {
           ::close(STDIN_FILENO);
           ::close(STDOUT_FILENO);
         });
       },
       2, 0, "textrec error: Bad file descriptor\n", {},
       [](const scratch_dir& dir, const child_result&) {
         EXPECT_FALSE(dir.exists("1struct.dat")) << "the first echo fails, before the first table is opened";
       }},
      {"closed standard output and error: the diagnostic goes nowhere, never into pq.data",
       [](const scratch_dir& dir) { dir.write("cd.data", "0 0 x\n"); },
       [](const scratch_dir& dir) {
         // With 1 and 2 free, pq.data could be given the number of standard error. The bad value
         // "x" in cd.data provokes a diagnostic, and pq.data must stay empty.
         return knotcurve_program(dir, [] {
           ::close(STDOUT_FILENO);
           ::close(STDERR_FILENO);
         });
       },
       2, 0, "", {{"pq.data", curve_record}},
       [](const scratch_dir& dir, const child_result&) { EXPECT_TRUE(same_content(dir.read("pq.data"), "")); }},

      // ---- signals
      {"SIGTERM during a large run", signal_fixture, signalled({SIGTERM}), -1, SIGTERM, "interrupted by SIGTERM\n",
       {{"1struct.dat", row_record}, {"", 0}}, check_signalled_run},
      {"SIGINT during a large run", signal_fixture, signalled({SIGINT}), -1, SIGINT, "interrupted by SIGINT\n",
       {{"1struct.dat", row_record}, {"", 0}}, check_signalled_run},
      {"SIGHUP during a large run", signal_fixture, signalled({SIGHUP}), -1, SIGHUP, "interrupted by SIGHUP\n",
       {{"1struct.dat", row_record}, {"", 0}}, check_signalled_run},
      {"SIGHUP ignored by the parent (nohup) stays ignored", signal_fixture, signalled({SIGHUP, SIGTERM}, true), -1,
       SIGTERM, "interrupted by SIGTERM\n", {{"1struct.dat", row_record}, {"", 0}}, check_signalled_run},
  };
  for (const fault_row& row : rows) {
    SCOPED_TRACE(row.name);
    scratch_dir dir;
    row.fixture(dir);
    // Taken after the fixture and before the run, so it holds the inputs alone. Links are not in
    // it.
    const auto inputs_before = regular_files(dir);
    const child_result result = row.run(dir);
    if (result.skipped()) {
      std::printf("skipped '%s': %s", row.name, result.err.c_str());
      continue;
    }
    // A run ends either by exit or by signal. Exit rows also require that no signal ended the
    // child, since exit_status alone would not show how it ended.
    if (row.exit_status >= 0) {
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_status, row.exit_status) << result.err;
    } else {
      EXPECT_EQ(result.signal, row.want_signal) << result.err;
    }
    if (row.message.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    for (const output_file& output : row.outputs) {
      SCOPED_TRACE(output.name.empty() ? "standard output" : output.name);
      const std::string content = output.name.empty() ? result.out : dir.read(output.name);
      // Nothing written counts as a whole number of records, and back() on an empty string is
      // undefined.
      if (content.empty()) continue;
      EXPECT_EQ(content.back(), '\n');
      // A length of 0 marks mixed records, such as standard output with its 18-byte and 120-byte
      // ones. There only the final newline can be checked, and a remainder by 0 would be
      // undefined.
      if (output.record_length > 0) {
        EXPECT_EQ(content.size() % output.record_length, 0u);
      }
    }
    for (const auto& [name, content] : inputs_before) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(same_content(dir.read(name), content)) << "an input changed";
    }
    // Calling an empty std::function throws, and many rows leave this one out.
    if (row.more) row.more(dir, result);
  }
}

}  // namespace
