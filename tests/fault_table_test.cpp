// SPDX-License-Identifier: MIT
// Real faults, each in a child process: what the machine does to a run (limits,
// closed descriptors, full or read-only devices, signals, links and FIFOs) and how the
// run must end. In every row: the exit status or the signal, the diagnostic, every
// output file ending on a whole record, and every input file as it was. One test per
// row; a row the machine cannot run shows as skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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

using testsupport::address_sanitizer;
using testsupport::skip_under_address_sanitizer;

// The lengths used here, 18 bytes for a record of one Real, 35 for two and 120 for seven, all fit
// 17 bytes per Real and one newline: 2 * 17 + 1 = 35 and 7 * 17 + 1 = 120. The row check takes a
// file's size modulo this number, so a change in the output format must be made here too.
constexpr std::size_t curve_record = 35;  // two Reals
constexpr std::size_t row_record = 120;   // seven Reals

// Five knots, one per line, with the abscissa first and the ordinate third. Five is also the
// number a run of knotcurve without options needs, as the row with the short knot FIFO shows
// ("read 2 knots, this run needs 5").
const std::string curve_knots = "0 0 1\n1 0 2\n2.5 0 0.5\n3 0 1.5\n4.5 0 3\n";
const std::string particle_row = "0.10 0.0 0.0 0.0 1.5 0.0 1.0\n";

// A count of zero or less gives the empty string.
std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

void polydisperse_inputs(const scratch_dir& dir, int wavelengths, int rows, bool with_particles = true) {
  dir.write("wavein.dat", "1.0 1.0 " + std::to_string(wavelengths) + "\n");
  dir.write("DATA.IN", "1.0 " + std::to_string(rows) + "\n");
  dir.write("WAVE.DAT", repeated("0.5\n", wavelengths));
  if (with_particles) dir.write("ml.usrstruct", repeated(particle_row, rows));
}

// A run that hangs ends by SIGALRM, which no row expects. The limit is wall time, and
// under a heavy load a row's run of a second of CPU time takes half a minute: the limit
// leaves room for that many times more.
constexpr unsigned longest_run_seconds = 300;

// How the row running now runs its tool: some rows run a second time with the output
// handed over in blocks (see block_output_rows).
struct run_setting {
  bool blocks = false;                            // --output-blocks, or the library's setting for library code
  std::optional<testsupport::pipe_reader> piped;  // standard output a pipe, read so
  bool threads = false;                           // knotcurve --threads=4
};
// Shared by every row in this process. The parent reads it for the arguments, the child for its
// prepare step through the copy that fork gives it. A row that changes it must put it back to the
// default after its run, or the rows after it would run with the same options.
run_setting setting;

// prepare runs in the child before the program takes over, so what it does to limits, descriptors
// and ignored signals still holds in the tool. The alarm set ahead of it also survives exec, which
// is why it can end a tool that hangs.
child_result tool_program(const char* program, const scratch_dir& dir, const std::function<void()>& prepare) {
  return testsupport::run_program(
      program, dir.path(),
      [&] {
        ::alarm(longest_run_seconds);
        // Before prepare, so that a row which puts its own pipe or device on standard output
        // replaces this one.
        if (setting.piped) testsupport::pipe_standard_output(*setting.piped);
        // Rows without a fault to arrange pass an empty function, and calling that would throw
        // std::bad_function_call.
        if (prepare) prepare();
      },
      [&] {
        std::vector<std::string> arguments;
        if (setting.blocks) arguments.emplace_back("--output-blocks");
        // The string_view makes this a comparison of the text; two const char pointers would be
        // compared by address. Only knotcurve is given the option, so a threaded setting leaves
        // polydisperse rows as they are.
        if (setting.threads && std::string_view(program) == KNOTCURVE_PROGRAM) arguments.emplace_back("--threads=4");
        return arguments;
      }());
}

child_result knotcurve_program(const scratch_dir& dir, const std::function<void()>& prepare = {}) {
  return tool_program(KNOTCURVE_PROGRAM, dir, prepare);
}

child_result polydisperse_program(const scratch_dir& dir, const std::function<void()>& prepare = {}) {
  return tool_program(POLYDISPERSE_PROGRAM, dir, prepare);
}

// Library code in a child, with the process policies a tool's main takes on.
child_result tool_child(const scratch_dir& dir, const std::function<void()>& body) {
  // body runs in a forked copy of this test program, without exec, so it can call the library
  // directly and stop at any point by a failure that ends the process. What it changes in the
  // process is gone when the child ends.
  return testsupport::run_in_child(dir.path(), [&] {
    // First, because the bodies count on it: one raises SIGTERM and expects to run on to the next
    // statement, and another writes to a pipe without a reader and expects an error instead of
    // death by SIGPIPE.
    textrec::adopt_process_policies();
    if (setting.blocks) textrec::set_output_handover(textrec::output_handover::blocks);
    body();
  });
}

// Where `pid` stands against `signal_number`: ended (no process, or one that has exited
// and waits to be reaped), not yet catching it, or with a handler of its own (its status's
// SigCgt mask).
enum class handler_state { ended, not_yet, caught };

handler_state handler_of(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  handler_state state = handler_state::ended;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return handler_state::ended;
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    state = ((mask >> (signal_number - 1)) & 1U) != 0 ? handler_state::caught : handler_state::not_yet;
  }
  return state;
}

// Sends `signal_number` to this process (or the program it becomes) `milliseconds` after
// the program has installed its handler for it: on a loaded machine, or under a
// sanitizer, a program may take longer than the delay to start, and a signal before its
// handler would test the default action instead of the run's end. A program that never
// installs one (the signal ignored) gets it after ten seconds; one that has ended gets
// nothing.
void signal_after(int milliseconds, int signal_number) {
  const pid_t target = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) testsupport::skip_child("fork failed");
  if (pid > 0) return;
  handler_state state = handler_of(target, signal_number);
  for (int waited = 0; waited < 10'000 && state == handler_state::not_yet; ++waited) {
    ::usleep(1000);
    state = handler_of(target, signal_number);
  }
  if (state == handler_state::ended) ::_exit(0);
  ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
  ::kill(target, signal_number);
  ::_exit(0);
}

// What a clean run of the program leaves in a fresh directory prepared by fixture.
std::map<std::string, std::string> clean_run(const char* program,
                                             const std::function<void(const scratch_dir&)>& fixture) {
  // A directory of its own, so the reference run cannot touch the files of the row being checked.
  // The program is started directly and not through tool_program, so `setting` has no effect here:
  // rows with blocks or threads are compared with the output of a plain run.
  scratch_dir dir;
  fixture(dir);
  const child_result result = testsupport::run_program(program, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Standard output is kept among the files under a name with a space, which no output file of the
  // two tools has here.
  std::map<std::string, std::string> files{{"standard output", result.out}};
  // Takes in the inputs as well as the outputs. Each entry is read whole, so a fixture for a clean
  // run must leave plain files only; a FIFO here would block the test.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
  }
  return files;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  // compare cuts the count to the text's length, so a text shorter than the prefix is unequal and
  // gives false. An empty prefix matches any text, which is why callers that need data also check
  // that the size is above zero.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Equality of two file contents, reported by size and first difference rather than in full.
testing::AssertionResult same_content(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  // Counts from zero. When one content is the beginning of the other, the loop stops at the
  // shorter one's size and that size is reported.
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                     << " were wanted, differing from byte " << at;
}

// One output to be checked for whole records. Being listed also takes the file out of the check
// that nothing existing changed, so a file that must stay as it was has to be left out of the
// list.
struct output_file {
  std::string name;           // in the run's directory; "" for the child's standard output
  std::size_t record_length;  // 0 when records of several lengths mix
};

// One fault and its expected end. The test calls fixture in a fresh directory, notes the regular
// files, calls run, checks the fields below and calls more last. The functions are called long
// after the row was built, so they must capture by value whatever does not live as long as the
// program.
struct fault_row {
  std::string name;
  std::function<void(const scratch_dir&)> fixture;
  std::function<child_result(const scratch_dir&)> run;
  int exit_status;  // -1 when the run must end by want_signal
  int want_signal;
  std::string message;  // must appear on standard error; "" when nothing may
  std::vector<output_file> outputs;
  std::function<void(const scratch_dir&, const child_result&)> more = {};  // checks of this row only
};

// The signal rows: polydisperse reads its particles from a FIFO fed with rows, and the
// feeder sends the signals once the tool has taken every row it was given.
constexpr int fed_rows = 5000;

// DATA.IN promises 100000 rows while the feeder writes 5000, so after the last fed row the tool is
// still waiting for row 5001 when the signal arrives. The run cannot finish on its own before it.
void signal_fixture(const scratch_dir& dir) { polydisperse_inputs(dir, 1, 100000, false); }

// The outer lambda copies both arguments, because the row keeps it after this call has returned.
// The inner one may capture by reference: it is used only while polydisperse_program is running.
std::function<child_result(const scratch_dir&)> signalled(std::vector<int> signals, bool ignore_hangup = false) {
  return [signals, ignore_hangup](const scratch_dir& dir) {
    return polydisperse_program(dir, [&] {
      // An ignored signal stays ignored across exec, whereas a handler would be reset to the
      // default. This puts the tool in the state nohup starts it in; the SIGTERM that follows in
      // that row is then the signal that must end the run.
      if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
      // The signals go out after the feeder has done its writing, in the order given. An empty
      // list, as other rows pass, makes it a plain feeder.
      testsupport::feed_fifo_then_signal(
          "ml.usrstruct", [](int fd) { testsupport::write_fully(fd, repeated(particle_row, fed_rows)); }, signals);
    });
  };
}

// Every record completed before the signal is in its output, none torn: the table
// holds the rows echoed, or all but the last when the signal came between the two.
void check_signalled_run(const scratch_dir& dir, const child_result& result) {
  // Made at the first call and kept for the other signal rows in this process. It runs to the end
  // on exactly the 5000 fed rows, so what an interrupted run wrote must be a beginning of it.
  static const std::map<std::string, std::string> clean =
      clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) { polydisperse_inputs(d, 1, fed_rows); });
  const std::string table = dir.read("1struct.dat");
  EXPECT_TRUE(starts_with(clean.at("1struct.dat"), table));
  EXPECT_TRUE(starts_with(clean.at("standard output"), result.out));
  // The echo starts with the wavelength, a record of one Real, before the first particle row.
  const std::size_t wavelength_record = 18;
  // The echo of a row comes before its line in the table, so the echo may be one row ahead and
  // never behind. With 4999 rows in the table (599880 bytes) the echo holds 18 + 599880 = 599898
  // bytes, or 600018 when row 5000 was echoed and the signal came before its table line.
  EXPECT_TRUE(result.out.size() == wavelength_record + table.size() ||
              result.out.size() == wavelength_record + table.size() + row_record)
      << result.out.size() << " bytes echoed, " << table.size() << " in the table";
  // An empty table would pass both prefix checks above.
  EXPECT_GT(table.size(), 0u);
}

void knotcurve_example(const scratch_dir& dir) { dir.write("cd.data", curve_knots); }
// Three wavelengths give three tables, 1struct.dat to 3struct.dat, of four rows each.
void polydisperse_example(const scratch_dir& dir) { polydisperse_inputs(dir, 3, 4); }

// knotcurve's curve under a file-size limit of `limit` bytes: every record that fits
// under it, and no part of the next.
fault_row file_size_limit_row(std::string name, rlim_t limit) {
  return {std::move(name),
          knotcurve_example,
          [limit](const scratch_dir& dir) {
            return knotcurve_program(dir, [limit] { testsupport::limit_resource(RLIMIT_FSIZE, limit); });
          },
          2,
          0,
          "textrec: pq.data: File too large\n",
          {{"pq.data", curve_record}},
          [limit](const scratch_dir& dir, const child_result&) {
            const auto clean =
                clean_run(KNOTCURVE_PROGRAM, [](const scratch_dir& d) { d.write("cd.data", curve_knots); });
            EXPECT_TRUE(same_content(dir.read("pq.data"), clean.at("pq.data").substr(0, limit - limit % curve_record)))
                << "every record that fits under the limit, and no part of the next";
          }};
}

std::vector<fault_row> machine_rows() {
  return {
      // ---- memory
      {"a value that never ends: cd.data is /dev/zero, under an address-space limit",
       [](const scratch_dir& dir) { std::filesystem::create_symlink("/dev/zero", dir / "cd.data"); },
       [](const scratch_dir& dir) {
         return knotcurve_program(dir, [] {
           skip_under_address_sanitizer();
           testsupport::limit_resource(RLIMIT_AS, 2000000000);
         });
       },
       2,
       0,
       "textrec: cd.data:1: value longer than 1048576 characters '\\0\\0",
       {{"pq.data", curve_record}}},
      {"a run of 200 MB of digits read with status is a bad value, ridden over",
       [](const scratch_dir& dir) { polydisperse_inputs(dir, 1, 2, false); },
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           testsupport::feed_fifo_then_signal("ml.usrstruct",
                                              [](int fd) {
                                                const std::string digits(1 << 20, '1');
                                                for (int i = 0; i < 200; ++i) testsupport::write_fully(fd, digits);
                                                testsupport::write_fully(fd, " 2 3\n" + particle_row);
                                              },
                                              {});
           // Under AddressSanitizer without the limit: the value is still passed over.
           if (!address_sanitizer) testsupport::limit_resource(RLIMIT_AS, 256u << 20);
         });
       },
       0,
       0,
       "",
       {{"1struct.dat", row_record}},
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
         for (int i = 0; i <= 1000000; ++i) knots += std::to_string(i) + " 0 1\n";
         dir.write("cd.data", knots);
       },
       [](const scratch_dir& dir) {
         return tool_child(dir, [] {
           skip_under_address_sanitizer();
           // Room for the knots and their second derivatives (12 MB, mapped in a multiple
           // of 2 MB) but not for the spline's scratch (4 MB) as well.
           testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (14u << 20));
           knotcurve::run_knotcurve(1000000);
         });
       },
       2,
       0,
       "textrec: not enough memory for 999998 Reals of the spline's scratch\n",
       {{"pq.data", curve_record}}},
      {"an allocation nobody names fails through the library all the same",
       knotcurve_example,
       [](const scratch_dir& dir) {
         return tool_child(dir, [] {
           skip_under_address_sanitizer();
           textrec::text_file out = textrec::open_or_create("out.dat");
           textrec::write_record(out, {1.0f});
           testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (64u << 20));
           unnamed_allocation = ::operator new (std::size_t{1} << 30);
           textrec::write_record(out, {2.0f});
         });
       },
       2,
       0,
       ": at a memory allocation\ntextrec: not enough memory\n",
       {{"out.dat", 18}},
       [](const scratch_dir& dir, const child_result&) {
         EXPECT_EQ(dir.read("out.dat").size(), 18u) << "the record written before is kept";
       }},

      // ---- limits and devices
      file_size_limit_row("file-size limit", 100000),
      {"full device while writing a table",
       [](const scratch_dir& dir) {
         polydisperse_inputs(dir, 3, 1000);
         std::filesystem::create_directory(dir / "full");
         std::filesystem::create_directory(dir / "kept");
         for (const char* name : {"1struct.dat", "2struct.dat", "3struct.dat"}) {
           std::filesystem::create_symlink(std::string("full/") + name, dir / name);
         }
       },
       [](const scratch_dir& dir) {
         return polydisperse_program(
             dir, [&] { testsupport::mount_private_tmpfs_kept(dir / "full", "size=64k", dir / "kept"); });
       },
       2,
       0,
       "textrec: 1struct.dat: No space left on device\n",
       {{"kept/1struct.dat", row_record}, {"", 0}},
       [](const scratch_dir& dir, const child_result&) {
         const auto clean =
             clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) { polydisperse_inputs(d, 3, 1000); });
         const std::string kept = dir.read("kept/1struct.dat");
         EXPECT_GT(kept.size(), 0u);
         EXPECT_TRUE(starts_with(clean.at("1struct.dat"), kept));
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
         return knotcurve_program(
             dir, [&] { testsupport::mount_private_tmpfs_kept(dir / "full", "size=324k", dir / "kept"); });
       },
       2,
       0,
       ": at the library's automatic close\ntextrec: pq.data: No space left on device\n",
       {{"kept/pq.data", curve_record}}},
      {"read-only file system",
       [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "mounted"); },
       [](const scratch_dir& dir) {
         return tool_child(dir, [&] {
           testsupport::mount_private_tmpfs(dir / "mounted", "size=64k");
           if (::chdir((dir / "mounted").c_str()) != 0) std::_Exit(3);
           {
             textrec::text_file file = textrec::open_or_create("old.dat");
             textrec::write_record(file, {1.0f});
           }
           testsupport::remount_read_only(dir / "mounted");
           textrec::text_file old = textrec::open_or_create("old.dat");
           float value = 0.0f;
           textrec::read_record(old, {value});
           std::fprintf(stderr, "%d %g\n", static_cast<int>(old.access()), static_cast<double>(value));
           textrec::text_file missing = textrec::open_or_create("missing.dat");
         });
       },
       2,
       0,
       "0 1\nreal_fault_tests: at fault_table_test.cpp:",
       {},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_NE(result.err.find("textrec: missing.dat: cannot open or create: Read-only file system\n"),
                   std::string::npos);
       }},
      {"standard output that refuses data (/dev/full)",
       polydisperse_example,
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           const int full = ::open("/dev/full", O_WRONLY);
           if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) testsupport::skip_child("no /dev/full");
         });
       },
       2,
       0,
       "textrec: standard output: No space left on device\n",
       {}},
      {"pipe without a reader is a failure, not a signal",
       knotcurve_example,
       [](const scratch_dir& dir) {
         return tool_child(dir, [] {
           textrec::text_file out = textrec::open_or_create("out.dat");
           textrec::write_record(out, {1.0f});
           int ends[2];
           if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
           ::close(ends[0]);
           textrec::write_record(textrec::standard_output(), {1.0f});
         });
       },
       2,
       0,
       "textrec: standard output: Broken pipe\n",
       {{"out.dat", 18}},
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
         return tool_child(dir, [] {
           testsupport::drop_privileges();
           textrec::text_file read_only = textrec::open_or_create("read-only.dat");
           textrec::text_file write_only = textrec::open_or_create("write-only.dat");
           float value = 0.0f;
           std::fprintf(stderr, "%d %d %d\n", static_cast<int>(read_only.access()),
                        static_cast<int>(write_only.access()),
                        static_cast<int>(textrec::read_record_with_status(write_only, {value})));
           textrec::write_record(read_only, {1.0f});
         });
       },
       2,
       0,
       "textrec: read-only.dat: cannot write: it could not be opened for writing: Permission denied\n",
       {},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                   std::to_string(static_cast<int>(textrec::file_access::read)) + " " +
                       std::to_string(static_cast<int>(textrec::file_access::write)) + " " +
                       std::to_string(static_cast<int>(textrec::read_status::not_readable)));
       }},
      {"missing file in a directory without write permission",
       [](const scratch_dir& dir) { ::chmod(dir.path().c_str(), 0555); },
       [](const scratch_dir& dir) {
         const child_result result = tool_child(dir, [] {
           testsupport::drop_privileges();
           textrec::text_file file = textrec::open_or_create("new.dat");
         });
         ::chmod(dir.path().c_str(), 0700);
         return result;
       },
       2,
       0,
       "textrec: new.dat: cannot open or create: Permission denied\n",
       {},
       [](const scratch_dir& dir, const child_result&) { EXPECT_FALSE(dir.exists("new.dat")); }},

      // ---- closed standard descriptors
      {"closed standard input and output: the echo fails, WAVE.DAT is not written",
       polydisperse_example,
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           ::close(STDIN_FILENO);
           ::close(STDOUT_FILENO);
         });
       },
       2,
       0,
       "textrec: standard output: Bad file descriptor\n",
       {},
       [](const scratch_dir& dir, const child_result&) {
         EXPECT_FALSE(dir.exists("1struct.dat")) << "the first echo fails, before the first table is opened";
       }},
      {"closed standard output and error: the diagnostic goes nowhere, never into pq.data",
       [](const scratch_dir& dir) { dir.write("cd.data", "0 0 x\n"); },
       [](const scratch_dir& dir) {
         return knotcurve_program(dir, [] {
           ::close(STDOUT_FILENO);
           ::close(STDERR_FILENO);
         });
       },
       2,
       0,
       "",
       {{"pq.data", curve_record}},
       [](const scratch_dir& dir, const child_result&) { EXPECT_TRUE(same_content(dir.read("pq.data"), "")); }},

      // ---- signals
      {"SIGTERM during a large run",
       signal_fixture,
       signalled({SIGTERM}),
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {{"1struct.dat", row_record}, {"", 0}},
       check_signalled_run},
      {"SIGINT during a large run",
       signal_fixture,
       signalled({SIGINT}),
       -1,
       SIGINT,
       "interrupted by SIGINT\n",
       {{"1struct.dat", row_record}, {"", 0}},
       check_signalled_run},
      {"SIGHUP during a large run",
       signal_fixture,
       signalled({SIGHUP}),
       -1,
       SIGHUP,
       "interrupted by SIGHUP\n",
       {{"1struct.dat", row_record}, {"", 0}},
       check_signalled_run},
      {"SIGHUP ignored by the parent (nohup) stays ignored",
       signal_fixture,
       signalled({SIGHUP, SIGTERM}, true),
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {{"1struct.dat", row_record}, {"", 0}},
       check_signalled_run},
      {"a signal noted before a failure decides the end",
       knotcurve_example,
       [](const scratch_dir& dir) {
         return tool_child(dir, [] {
           ::raise(SIGTERM);  // noted by the handler, acted on by the library
           textrec::fatal_failure("a failure after the signal");
         });
       },
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_EQ(result.err.find("a failure after the signal"), std::string::npos) << result.err;
       }},
  };
}

// ---- links: every output linked to every input, symbolically either way and hard.
// The output is refused at its first record, before anything is cut, naming both.

enum class link_form { output_to_input, input_to_output, hard };

// One output and one input that are made the same file. link_rows turns each pair into three rows,
// one for each link_form.
struct linked_pair {
  const char* tool;
  std::function<void(const scratch_dir&)> fixture;
  std::string output;
  std::string input;
  // The output under test is not listed here. Where it exists as a regular file before the run, it
  // is then compared like an input, which shows that the refusal came before anything was cut.
  std::vector<output_file> other_outputs;  // which must still end on whole records
};

std::vector<fault_row> link_rows() {
  // Two wavelengths, so that there is a second table whose refusal comes in the middle of a run.
  const auto polydisperse_two = [](const scratch_dir& dir) { polydisperse_inputs(dir, 2, 3); };
  std::vector<linked_pair> pairs = {{"knotcurve", knotcurve_example, "pq.data", "cd.data", {}}};
  // Four inputs with two outputs each are eight pairs, nine with the one of knotcurve, so the
  // three link forms give 27 rows.
  for (const char* input : {"ml.usrstruct", "WAVE.DAT", "wavein.dat", "DATA.IN"}) {
    pairs.push_back({"polydisperse", polydisperse_two, "1struct.dat", input, {{"", 0}}});
    // The second table: the first is written whole before the second is refused.
    pairs.push_back({"polydisperse", polydisperse_two, "2struct.dat", input, {{"1struct.dat", row_record}, {"", 0}}});
  }
  std::vector<fault_row> rows;
  for (const linked_pair& pair : pairs) {
    for (const link_form form : {link_form::output_to_input, link_form::input_to_output, link_form::hard}) {
      const std::string how = form == link_form::output_to_input   ? pair.output + " links to " + pair.input
                              : form == link_form::input_to_output ? pair.input + " links to " + pair.output
                                                                   : pair.output + " is a hard link of " + pair.input;
      const char* program = std::string(pair.tool) == "knotcurve" ? KNOTCURVE_PROGRAM : POLYDISPERSE_PROGRAM;
      // The row's functions copy pair, since the vector it comes from ends with this function.
      // program may be captured as a pointer: it points to one of two string constants.
      rows.push_back({std::string(pair.tool) + ": " + how,
                      [pair, form](const scratch_dir& dir) {
                        pair.fixture(dir);
                        if (form == link_form::output_to_input) {
                          // The link's target is a bare name and is looked up in the directory the
                          // link lies in, which is the run's directory.
                          std::filesystem::create_symlink(pair.input, dir / pair.output);
                        } else if (form == link_form::input_to_output) {
                          // The input's content moves to the output's name and the input becomes a
                          // link to it. Both names still give the content the tool expects to
                          // read, so nothing fails before the output is written.
                          std::filesystem::rename(dir / pair.input, dir / pair.output);
                          std::filesystem::create_symlink(pair.output, dir / pair.input);
                        } else {
                          // Neither name is a link that could be followed here. The tool can tell
                          // only from the identity of the two files that they are one.
                          std::filesystem::create_hard_link(dir / pair.input, dir / pair.output);
                        }
                      },
                      [program](const scratch_dir& dir) {
                        return testsupport::run_program(program, dir.path(), [] { ::alarm(longest_run_seconds); });
                      },
                      2, 0, "'" + pair.output + "' is the same file as '" + pair.input + "', which this run reads\n",
                      pair.other_outputs});
    }
  }
  return rows;
}

// ---- the standard output channel on an input or an output, and the location line after -C

// Standard output opened for appending to `name` in the run's directory.
void append_standard_output_to(const std::string& name) {
  // Without O_CREAT: the file must be there already, and a mistyped name ends the child with
  // status 3 instead of making a new file. O_APPEND matches the shell's ">>".
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
  ::close(fd);
}

std::vector<fault_row> standard_output_rows() {
  std::vector<fault_row> rows;
  // Each name is copied into its row's function. The rows list no outputs, so the input that
  // standard output was opened on is compared with its content from before the run.
  for (const std::string input : {"ml.usrstruct", "WAVE.DAT", "wavein.dat", "DATA.IN"}) {
    rows.push_back({"polydisperse >> " + input,
                    polydisperse_example,
                    [input](const scratch_dir& dir) {
                      return polydisperse_program(dir, [&] { append_standard_output_to(input); });
                    },
                    2,
                    0,
                    "standard output is the same file as '" + input + "', which this run reads\n",
                    {}});
  }
  rows.push_back({"a failure after -C names the directory in the location line",
                  [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "run 1"); },
                  [](const scratch_dir& dir) {
                    // Replaces the child with the tool directly; execl returns only if it fails.
                    // The directory name has a space in it to show how the location line quotes
                    // it.
                    return testsupport::run_in_child(dir.path(), [] {
                      ::execl(KNOTCURVE_PROGRAM, "knotcurve", "-C", "run 1", static_cast<char*>(nullptr));
                    });
                  },
                  2,
                  0,
                  "knotcurve: at run_decision.cpp:",
                  {},
                  [](const scratch_dir&, const child_result& result) {
                    // cd.data is missing in "run 1", which gives the failure. The search starts
                    // after the source line number in the location line, so edits of
                    // run_decision.cpp do not break the row.
                    EXPECT_NE(result.err.find(", running in 'run 1'\ntextrec: cd.data: cannot open for reading: "
                                              "No such file or directory\n"),
                              std::string::npos)
                        << result.err;
                  }});
  // The standard output channel is held to the same-file rule from the start, before
  // its first record: another output that is its very file is refused at its own first
  // record, before the shell's file loses anything.
  rows.push_back({"knotcurve --output=- --used-knots=/dev/stdout >> log",
                  [](const scratch_dir& dir) {
                    knotcurve_example(dir);
                    // log is not listed among the outputs, so the test requires exactly this
                    // content after the run.
                    dir.write("log", "an earlier log\n");
                  },
                  [](const scratch_dir& dir) {
                    // Two outputs reach one file by different names: the curve through "-" and the
                    // knots used through /dev/stdout, which leads to the log that standard output
                    // was opened on.
                    return testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(),
                                                    [] { append_standard_output_to("log"); },
                                                    {"--output=-", "--used-knots=/dev/stdout"});
                  },
                  2,
                  0,
                  "'/dev/stdout' is the same file as standard output, which this run writes\n",
                  {}});
  rows.push_back({"the library alone: an output that is standard output's file, before its first record",
                  [](const scratch_dir& dir) { dir.write("log", "an earlier log\n"); },
                  [](const scratch_dir& dir) {
                    // Standard output is the log from the start, as a shell makes it.
                    return testsupport::run_in_child(dir.path(), [] {
                      append_standard_output_to("log");
                      // After standard output has been put on the log, as it would be for a tool
                      // that a shell starts.
                      textrec::adopt_process_policies();
                      textrec::text_file other = textrec::open_or_create("/dev/stdout");
                      // Opening the second name is allowed and its first record is refused.
                      // Nothing has been written to standard output by then, so the rule cannot
                      // depend on a record having gone there.
                      textrec::write_record(other, {1.0f});
                    });
                  },
                  2,
                  0,
                  "'/dev/stdout' is the same file as standard output, which this run writes\n",
                  {}});
  // An input on standard output does no harm when nothing is written there: knotcurve puts its
  // curve in pq.data, so the run succeeds and cd.data is compared as unchanged.
  rows.push_back(
      {"knotcurve >> cd.data writes nothing to cd.data",
       knotcurve_example,
       [](const scratch_dir& dir) { return knotcurve_program(dir, [] { append_standard_output_to("cd.data"); }); },
       0,
       0,
       "",
       {{"pq.data", curve_record}}});
  rows.push_back(
      {"knotcurve >> pq.data appends, as the channel writes on its own destination uncut",
       [](const scratch_dir& dir) {
         knotcurve_example(dir);
         // These 17 bytes stay in front of the curve, so the size is no multiple of 35. The row
         // gives a record length of 0 for that reason and compares the whole content instead.
         dir.write("pq.data", "an earlier curve\n");
       },
       [](const scratch_dir& dir) { return knotcurve_program(dir, [] { append_standard_output_to("pq.data"); }); },
       0,
       0,
       "",
       {{"pq.data", 0}},
       [](const scratch_dir& dir, const child_result&) {
         const auto clean = clean_run(KNOTCURVE_PROGRAM, knotcurve_example);
         EXPECT_TRUE(same_content(dir.read("pq.data"), "an earlier curve\n" + clean.at("pq.data")));
       }});
  return rows;
}

// ---- FIFOs and pipes: a run that waits on one still ends

// Standard input made a FIFO whose writer wrote `content` and went: a reader that opened
// its name again would wait for a new writer for ever.
void standard_input_from_a_finished_fifo(const std::string& content) {
  if (::mkfifo("stdin.fifo", 0600) != 0) std::_Exit(3);
  // Opened first and without blocking, which succeeds with no writer present. The open for writing
  // that follows then finds a reader and returns; in the other order, or without O_NONBLOCK, this
  // process would wait for itself.
  const int reader = ::open("stdin.fifo", O_RDONLY | O_NONBLOCK);
  const int writer = ::open("stdin.fifo", O_WRONLY);
  if (reader < 0 || writer < 0) std::_Exit(3);
  // Nobody reads yet, so the content has to fit in the pipe's buffer. The knots used here take 38
  // bytes.
  testsupport::write_fully(writer, content);
  ::close(writer);
  // Turns off O_NONBLOCK, so the tool gets a descriptor with ordinary blocking reads. The flag
  // belongs to the open file and not to the number, so the copy on standard input has it cleared
  // too. With the writer closed, reads give the content and then end of file.
  if (::fcntl(reader, F_SETFL, 0) != 0 || ::dup2(reader, STDIN_FILENO) < 0) std::_Exit(3);
  ::close(reader);
  ::unlink("stdin.fifo");
}

// Forks a reader of the FIFO `name` that copies everything it reads into `copy` once
// the FIFO ends (written under another name first, so that a copy seen is whole).
void read_fifo_into(const std::string& name, const std::string& copy) {
  const pid_t pid = ::fork();
  if (pid < 0) testsupport::skip_child("fork failed");
  if (pid > 0) return;
  ::alarm(longest_run_seconds);
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) ::_exit(125);
  std::string got;
  char buffer[65536];
  for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  const std::string part = copy + ".part";
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) ::_exit(125);
  testsupport::write_fully(out, got);
  ::close(out);
  ::_exit(std::rename(part.c_str(), copy.c_str()) == 0 ? 0 : 125);
}

// Makes the FIFO `name` already holding `content` when this process goes on: a feeder
// holds it open, its data waiting, until a reader has taken all of it, and then closes.
void fill_fifo_before_its_reader(const std::string& name, const std::string& content) {
  int ready[2];
  if (::mkfifo(name.c_str(), 0600) != 0 || ::pipe(ready) != 0) testsupport::skip_child("cannot make a FIFO");
  const pid_t pid = ::fork();
  if (pid < 0) testsupport::skip_child("fork failed");
  if (pid == 0) {
    ::alarm(longest_run_seconds);
    const int fd = ::open(name.c_str(), O_RDWR);  // waits for no reader
    if (fd < 0) ::_exit(125);
    testsupport::write_fully(fd, content);
    testsupport::write_fully(ready[1], "+");
    for (int unread = 1; unread > 0;) {
      if (::ioctl(fd, FIONREAD, &unread) != 0) ::_exit(125);
      if (unread > 0) ::usleep(1000);
    }
    ::_exit(0);
  }
  char done = 0;
  if (::read(ready[0], &done, 1) != 1) testsupport::skip_child("the FIFO's feeder failed");
  ::close(ready[0]);
  ::close(ready[1]);
}

// The copy read_fifo_into makes, once it is there (its reader outlives the run a little).
std::string fifo_copy(const scratch_dir& dir, const std::string& copy) {
  for (int waited = 0; !dir.exists(copy) && waited < 10000; ++waited) ::usleep(1000);
  return dir.exists(copy) ? dir.read(copy) : "(no copy)";
}

std::vector<fault_row> waiting_rows() {
  const auto two_of_three_wavelengths = [](int fd) { testsupport::write_fully(fd, "0.5\n0.5\n"); };
  const std::string early_end = "WAVE.DAT:2: end of file before item 1 of the record: wavelength 3 of 3 is missing\n";
  return {
      {"--input=- on a standard input that is a FIFO whose writer has gone",
       [](const scratch_dir&) {},
       [](const scratch_dir& dir) {
         return testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(),
                                         [] {
                                           ::alarm(longest_run_seconds);
                                           standard_input_from_a_finished_fifo(curve_knots);
                                         },
                                         {"--input=-", "--knot-intervals=all"});
       },
       0,
       0,
       "",
       {{"pq.data", curve_record}},
       [](const scratch_dir& dir, const child_result&) { EXPECT_EQ(dir.read("pq.data").size(), 9999 * curve_record); }},
      {"--check --input=- on the same",
       [](const scratch_dir&) {},
       [](const scratch_dir& dir) {
         return testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(),
                                         [] {
                                           ::alarm(longest_run_seconds);
                                           standard_input_from_a_finished_fifo(curve_knots);
                                         },
                                         {"--input=-", "--knot-intervals=all", "--check"});
       },
       0,
       0,
       "knotcurve: no problems in standard input\n",
       {}},
      {"a FIFO output nobody reads, under SIGTERM",
       [](const scratch_dir& dir) {
         knotcurve_example(dir);
         if (::mkfifo((dir / "pq.data").c_str(), 0600) != 0) std::perror("mkfifo");
       },
       [](const scratch_dir& dir) { return knotcurve_program(dir, [] { signal_after(300, SIGTERM); }); },
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {}},
      {"a FIFO output with a reader gets the curve",
       [](const scratch_dir& dir) {
         knotcurve_example(dir);
         if (::mkfifo((dir / "pq.data").c_str(), 0600) != 0) std::perror("mkfifo");
       },
       [](const scratch_dir& dir) { return knotcurve_program(dir, [] { read_fifo_into("pq.data", "pq.copy"); }); },
       0,
       0,
       "",
       {},
       [](const scratch_dir& dir, const child_result&) {
         static const std::map<std::string, std::string> clean = clean_run(KNOTCURVE_PROGRAM, knotcurve_example);
         EXPECT_TRUE(same_content(fifo_copy(dir, "pq.copy"), clean.at("pq.data")));
       }},
      // A table that fits in the FIFO's buffer: the output waits for a reader to open it
      // rather than leaving the records in a FIFO nobody will read.
      {"a small FIFO output nobody reads, under SIGTERM",
       [](const scratch_dir& dir) {
         polydisperse_inputs(dir, 1, 4);
         if (::mkfifo((dir / "1struct.dat").c_str(), 0600) != 0) std::perror("mkfifo");
       },
       [](const scratch_dir& dir) { return polydisperse_program(dir, [] { signal_after(300, SIGTERM); }); },
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {{"", 0}},
       [](const scratch_dir&, const child_result& result) { EXPECT_EQ(result.err, "interrupted by SIGTERM\n"); }},
      {"a stalled pipe on standard output, under SIGTERM",
       [](const scratch_dir& dir) { polydisperse_inputs(dir, 3, 1000); },
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           int ends[2];  // the read end stays open in the tool, which never reads it
           if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
           signal_after(300, SIGTERM);
         });
       },
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {{"1struct.dat", row_record}}},
      {"a FIFO input no writer opens, under SIGTERM",
       [](const scratch_dir& dir) {
         polydisperse_inputs(dir, 3, 4);
         std::filesystem::remove(dir / "WAVE.DAT");
         if (::mkfifo((dir / "WAVE.DAT").c_str(), 0600) != 0) std::perror("mkfifo");
       },
       [](const scratch_dir& dir) { return polydisperse_program(dir, [] { signal_after(300, SIGTERM); }); },
       -1,
       SIGTERM,
       "interrupted by SIGTERM\n",
       {},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_EQ(result.err, "interrupted by SIGTERM\n") << "the wait for a writer leaves nothing to report";
       }},
      {"a FIFO input whose writer closes after two of three wavelengths",
       [](const scratch_dir& dir) {
         polydisperse_inputs(dir, 3, 4);
         std::filesystem::remove(dir / "WAVE.DAT");
       },
       [two_of_three_wavelengths](const scratch_dir& dir) {
         return polydisperse_program(
             dir, [&] { testsupport::feed_fifo_then_signal("WAVE.DAT", two_of_three_wavelengths, {}); });
       },
       2,
       0,
       early_end,
       {{"1struct.dat", row_record}, {"2struct.dat", row_record}, {"", 0}}},
      // Without /proc an input FIFO could not be opened again through its descriptor:
      // opened for reading alone, it needs no second open.
      {"a particle FIFO whose writer closes after two of four rows, without /proc",
       [](const scratch_dir& dir) { polydisperse_inputs(dir, 1, 4, false); },
       [](const scratch_dir& dir) {
         return testsupport::run_program(POLYDISPERSE_PROGRAM, dir.path(),
                                         [] {
                                           ::alarm(longest_run_seconds);
                                           skip_under_address_sanitizer();  // which reads /proc/self/maps
                                           testsupport::mount_private_tmpfs("/proc", "size=64k");
                                           fill_fifo_before_its_reader("ml.usrstruct", repeated(particle_row, 2));
                                         },
                                         {"--strict"});
       },
       2,
       0,
       "ml.usrstruct:2: end of file before item 1 of the record: row 3 of wavelength 1 is missing\n",
       {{"1struct.dat", row_record}, {"", 0}}},
      {"a knot FIFO whose writer closes after two of five knots",
       [](const scratch_dir&) {},
       [](const scratch_dir& dir) {
         return knotcurve_program(dir, [] {
           testsupport::feed_fifo_then_signal("cd.data", [](int fd) { testsupport::write_fully(fd, "0 0 0\n1 0 1\n"); },
                                              {});
         });
       },
       2,
       0,
       "cd.data:2: end of file before item 1 of the record: read 2 knots, this run needs 5",
       {{"pq.data", 0}}},
      {"/dev/stdin as an input: a pipe whose writer closes after two of three wavelengths",
       [](const scratch_dir& dir) {
         polydisperse_inputs(dir, 3, 4);
         std::filesystem::remove(dir / "WAVE.DAT");
         std::filesystem::create_symlink("/dev/stdin", dir / "WAVE.DAT");
       },
       [](const scratch_dir& dir) {
         return polydisperse_program(dir, [] {
           int ends[2];
           if (::pipe(ends) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0) std::_Exit(3);
           testsupport::write_fully(ends[1], "0.5\n0.5\n");
           ::close(ends[1]);
         });
       },
       2,
       0,
       early_end,
       {{"1struct.dat", row_record}, {"2struct.dat", row_record}, {"", 0}}},
      // The end waits for another thread's record, not for a write that waits for ever.
      {"a fatal failure while another thread waits to write to a FIFO nobody reads",
       [](const scratch_dir& dir) {
         if (::mkfifo((dir / "out.fifo").c_str(), 0600) != 0) std::perror("mkfifo");
       },
       [](const scratch_dir& dir) {
         return tool_child(dir, [] {
           textrec::text_file log = textrec::open_or_create("log.dat");
           textrec::write_record(log, {1.0f});
           std::thread([] {
             // Opened read-write, the FIFO takes records until its buffer is full.
             textrec::text_file fifo = textrec::open_or_create("out.fifo");
             for (;;) textrec::write_record(fifo, {1.0f});
           }).detach();
           ::usleep(300'000);
           textrec::fatal_failure("the failure");
         });
       },
       2,
       0,
       "textrec: the failure\n",
       {{"log.dat", 18}},
       [](const scratch_dir&, const child_result& result) {
         EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
       }},
  };
}

// Knots that would make a curve of NaN: refused before the first sample, "pq.data"
// (which held an earlier curve) left as it was.
std::vector<fault_row> knot_rows() {
  // Capturing the bare pointer is enough, because the contents passed below are string literals
  // and live as long as the program.
  const auto knots = [](const char* content) {
    return [content](const scratch_dir& dir) {
      dir.write("cd.data", content);
      // Not listed among the outputs of these rows, so the test requires it unchanged.
      dir.write("pq.data", "an earlier curve\n");
    };
  };
  // The argument counts intervals: two of them need three knots.
  const auto three_knots = [](const scratch_dir& dir) { return tool_child(dir, [] { knotcurve::run_knotcurve(2); }); };
  // The largest single-precision value is about 3.4e38, so 1e40 reads as infinite. In the third
  // row the ordinates are fine but the slope over a width of 1e-40 is 1 / 1e-40 = 1e40. In the
  // fourth the slopes -2e38 and 2e38 are finite and their difference, 4e38, is not. Knot 2 is the
  // only inner knot, so it is the one named.
  return {
      {"an ordinate beyond the Reals",
       knots("0 0 0\n1 0 1e40\n2 0 0\n"),
       three_knots,
       2,
       0,
       "knot 2 of 'cd.data' has an ordinate that is not finite",
       {}},
      {"a NaN ordinate",
       knots("0 0 nan\n1 0 1\n2 0 0\n"),
       three_knots,
       2,
       0,
       "knot 1 of 'cd.data' has an ordinate that is not finite",
       {}},
      {"a spline overflowing under a width near zero",
       knots("0 0 0\n1e-40 0 1\n1 0 0\n"),
       three_knots,
       2,
       0,
       "knots 1 to 3 of 'cd.data' overflow single precision: the curve's second derivative at knot 2 is not finite",
       {}},
      {"a spline overflowing on ordinates near the largest Real",
       knots("0 0 1e38\n1 0 -1e38\n2 0 1e38\n"),
       three_knots,
       2,
       0,
       "knots 1 to 3 of 'cd.data' overflow single precision: the curve's second derivative at knot 2 is not finite",
       {}},
  };
}

// ---- output in blocks: the pipe, device and signal rows again with --output-blocks (or
// the library's setting), the signal rows with standard output a pipe read as it fills;
// then the faults only blocks meet.

std::vector<fault_row> block_output_rows() {
  using testsupport::pipe_reader;
  // The names must match rows of machine_rows or waiting_rows exactly. The second member says how
  // standard output is read when it is made a pipe; nullopt leaves it to the row's own run.
  const std::pair<const char*, std::optional<pipe_reader>> twins[] = {
      {"standard output that refuses data (/dev/full)", std::nullopt},
      {"pipe without a reader is a failure, not a signal", std::nullopt},
      {"SIGTERM during a large run", pipe_reader::follows},
      {"SIGINT during a large run", pipe_reader::follows},
      {"SIGHUP during a large run", pipe_reader::follows},
      {"SIGHUP ignored by the parent (nohup) stays ignored", pipe_reader::follows},
      {"a FIFO output nobody reads, under SIGTERM", std::nullopt},
      {"a stalled pipe on standard output, under SIGTERM", std::nullopt},
  };
  std::vector<fault_row> originals = machine_rows();
  for (fault_row& row : waiting_rows()) originals.push_back(std::move(row));
  std::vector<fault_row> rows;
  for (const auto& [name, piped] : twins) {
    const auto original =
        std::find_if(originals.begin(), originals.end(), [&](const fault_row& r) { return r.name == name; });
    // A renamed or removed row stops the whole table here, so that its twin cannot disappear
    // unnoticed.
    if (original == originals.end()) throw std::logic_error(std::string("no fault row named ") + name);
    // Fixture, expected end and checks are taken over unchanged: output in blocks has to meet the
    // same demands as the row it is copied from.
    fault_row twin = *original;
    twin.name += piped ? ", output in blocks into a pipe" : ", output in blocks";
    // Holds its own copy of the run function, since the vector that row lies in is gone when this
    // function returns.
    twin.run = [run = original->run, piped](const scratch_dir& dir) {
      setting = {true, piped};
      const child_result result = run(dir);
      // Back to the defaults, so that the rows run after this one in the same process are not
      // given blocks or a pipe.
      setting = {};
      return result;
    };
    rows.push_back(std::move(twin));
  }

  // already_there is kept as a view, so the text behind it must live as long as the rows. The two
  // fillings below are static for that reason.
  const auto in_blocks_into = [](pipe_reader reader, std::string_view already_there = {}) {
    return [reader, already_there](const scratch_dir& dir) {
      return testsupport::run_program(POLYDISPERSE_PROGRAM, dir.path(),
                                      [&] {
                                        ::alarm(longest_run_seconds);
                                        testsupport::pipe_standard_output(reader, already_there);
                                        signal_after(300, SIGTERM);  // the run that ends on its own has ended by then
                                      },
                                      {"--output-blocks"});
    };
  };
  // A pipe that already holds 64 536 bytes has room for 1000 more, which a block handed over
  // in one write would fill with part of a record before it waits.
  static const std::string nearly_full = std::string(64535, '#') + "\n";
  // Full: a block waits for room at once.
  static const std::string full = std::string(65535, '#') + "\n";
  rows.push_back({"a large run into a pipe in blocks writes the bytes of the default",
                  [](const scratch_dir& dir) { polydisperse_inputs(dir, 2, 1000); },
                  [](const scratch_dir& dir) {
                    return testsupport::run_program(POLYDISPERSE_PROGRAM, dir.path(),
                                                    [] { testsupport::pipe_standard_output(pipe_reader::follows); },
                                                    {"--output-blocks"});
                  },
                  0,
                  0,
                  "",
                  {{"1struct.dat", row_record}, {"2struct.dat", row_record}, {"", 0}},
                  [](const scratch_dir& dir, const child_result& result) {
                    // The reference runs without --output-blocks, so equal bytes show that blocks
                    // change only how the output is handed over.
                    const auto clean =
                        clean_run(POLYDISPERSE_PROGRAM, [](const scratch_dir& d) { polydisperse_inputs(d, 2, 1000); });
                    EXPECT_TRUE(same_content(result.out, clean.at("standard output")));
                    EXPECT_TRUE(same_content(dir.read("2struct.dat"), clean.at("2struct.dat")));
                  }});
  rows.push_back({"a block waiting on a nearly full pipe, under SIGTERM, leaves no part of a record in it",
                  [](const scratch_dir& dir) { polydisperse_inputs(dir, 3, 1000); },
                  in_blocks_into(pipe_reader::after_the_end, nearly_full),
                  -1,
                  SIGTERM,
                  "interrupted by SIGTERM\n",
                  {{"1struct.dat", row_record}, {"", 0}},
                  [](const scratch_dir&, const child_result& result) {
                    // An assertion that stops here, because the size below means nothing if the
                    // pipe's first bytes are not the filling. With room for 1000 bytes, one
                    // undivided write would leave the wavelength's 18 bytes, eight rows of 120 and
                    // 22 bytes of a ninth.
                    ASSERT_TRUE(starts_with(result.out, nearly_full));
                    EXPECT_EQ(result.out.size(), nearly_full.size()) << "the block's first piece does not fit";
                  }});
  rows.push_back({"SIGTERM between records while the block at the end waits on a full pipe says only that",
                  knotcurve_example,
                  [](const scratch_dir& dir) {
                    return testsupport::run_in_child(dir.path(), [] {
                      ::alarm(longest_run_seconds);
                      // First, so that the process that writes makes the wake-up timer
                      // itself: a child inherits no timer.
                      testsupport::pipe_standard_output(pipe_reader::after_the_end, full);
                      textrec::adopt_process_policies();
                      textrec::set_output_handover(textrec::output_handover::blocks);
                      // Stays in the block. The pipe is already full, so a record written at once
                      // would wait here and the signal below would never be raised.
                      textrec::write_record(textrec::standard_output(), {1.0f});
                      ::raise(SIGTERM);
                      // The signal has been noted and no write is under way, so the library acts
                      // on it around this call. The block then cannot be delivered to the full
                      // pipe, and this must not add a second message.
                      textrec::write_record(textrec::standard_output(), {2.0f});
                    });
                  },
                  -1,
                  SIGTERM,
                  "interrupted by SIGTERM\n",
                  {{"", 0}},
                  [](const scratch_dir&, const child_result& result) {
                    EXPECT_EQ(result.err, "interrupted by SIGTERM\n");
                    // Neither record reached the pipe, not even in part.
                    EXPECT_TRUE(same_content(result.out, full));
                  }});
  return rows;
}

// Every row; rows added for a new fault go in a group above, or a new one added here.
// ---- knotcurve --threads=4: its signal and pipe rows again, and signals while the threads
// read the knots and while they format a long curve into a pipe read as it fills.

// Knots on plain lines, many stretches of input for the threads.
void many_knots(const scratch_dir& dir) {
  std::string knots;
  // Abscissas rise by one and ordinates run from 0.25 to 6.25; knot 9, for example, is "9 0 2.25".
  for (int k = 0; k < 400000; ++k) knots += std::to_string(k) + " 0 " + std::to_string(k % 7) + ".25\n";
  dir.write("cd.data", knots);
}

// A row's run again with --threads=4.
std::function<child_result(const scratch_dir&)> on_threads(std::function<child_result(const scratch_dir&)> run) {
  return [run = std::move(run)](const scratch_dir& dir) {
    setting.threads = true;
    const child_result result = run(dir);
    setting = {};
    return result;
  };
}

std::vector<fault_row> threaded_rows() {
  const char* const twins[] = {"a FIFO output nobody reads, under SIGTERM"};
  std::vector<fault_row> originals = waiting_rows();
  std::vector<fault_row> rows;
  for (const char* const name : twins) {
    const auto original =
        std::find_if(originals.begin(), originals.end(), [&](const fault_row& r) { return r.name == name; });
    if (original == originals.end()) throw std::logic_error(std::string("no fault row named ") + name);
    fault_row twin = *original;
    twin.name += ", on threads";
    twin.run = on_threads(original->run);
    rows.push_back(std::move(twin));
  }
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "interrupted by SIGTERM\n"}, {SIGINT, "interrupted by SIGINT\n"}, {SIGHUP, "interrupted by SIGHUP\n"}};
  for (const auto& [signal_number, message] : signals) {
    const std::string name = ::sigabbrev_np(signal_number);
    rows.push_back({"SIG" + name + " while threads format a long curve into a pipe read as it fills",
                    many_knots,
                    [signal_number](const scratch_dir& dir) {
                      return testsupport::run_program(
                          KNOTCURVE_PROGRAM, dir.path(),
                          [signal_number] {
                            ::alarm(longest_run_seconds);
                            testsupport::pipe_standard_output(testsupport::pipe_reader::follows);
                            signal_after(1000, signal_number);  // while it writes, or still checks the values
                          },
                          {"--knot-intervals=all", "--samples=40000000", "--output=-", "--threads=4"});
                    },
                    -1,
                    signal_number,
                    message,
                    {{"", curve_record}}});
  }
  // The threads' blocks go to the file straight from their text a buffer's worth at a
  // time: the limit inside the first such piece.
  fault_row limited = file_size_limit_row("file-size limit inside a block written from the threads' text", 50000);
  limited.run = on_threads(limited.run);
  rows.push_back(std::move(limited));
  rows.push_back({"SIGTERM while threads read knots from a FIFO",
                  [](const scratch_dir&) {},
                  [](const scratch_dir& dir) {
                    return testsupport::run_program(
                        KNOTCURVE_PROGRAM, dir.path(),
                        [] {
                          ::alarm(longest_run_seconds);
                          testsupport::feed_fifo_then_signal(
                              "cd.data",
                              [](int fd) { testsupport::write_fully(fd, repeated("1 0 2\n3 0 4\n", 20000)); },
                              {SIGTERM});
                        },
                        {"--knot-intervals=all", "--threads=4"});
                  },
                  -1,
                  SIGTERM,
                  "interrupted by SIGTERM\n",
                  {},
                  [](const scratch_dir& dir, const child_result&) {
                    EXPECT_TRUE(!dir.exists("pq.data") || dir.read("pq.data").empty())
                        << "nothing is written before the knots are read";
                  }});
  return rows;
}

const std::vector<fault_row>& every_row() {
  static const std::vector<fault_row> rows = [] {
    std::vector<fault_row> all;
    for (auto group :
         {machine_rows, link_rows, standard_output_rows, waiting_rows, knot_rows, block_output_rows, threaded_rows}) {
      for (fault_row& row : group()) all.push_back(std::move(row));
    }
    return all;
  }();
  return rows;
}

// The parameter is an index into every_row(), not the row itself.
class RealFaults : public testing::TestWithParam<std::size_t> {};

TEST_P(RealFaults, RunEndsWithWholeRecordsAndSaysWhy) {
  const fault_row& row = every_row()[GetParam()];
  SCOPED_TRACE(row.name);
  scratch_dir dir;
  row.fixture(dir);
  const auto inputs_before = dir.regular_files();
  const child_result result = row.run(dir);
  SKIP_IF_CHILD_SKIPPED(result);
  if (row.exit_status >= 0) {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, row.exit_status) << result.err;
  } else {
    EXPECT_EQ(result.signal, row.want_signal)
        << (result.signal == SIGALRM ? "the run did not end within " + std::to_string(longest_run_seconds) + " s\n"
                                     : std::string())
        << result.err;
  }
  if (row.message.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
  for (const output_file& output : row.outputs) {
    SCOPED_TRACE(output.name.empty() ? "standard output" : output.name);
    const std::string content = output.name.empty() ? result.out : dir.read(output.name);
    if (content.empty()) continue;
    EXPECT_EQ(content.back(), '\n');
    if (output.record_length > 0) {
      EXPECT_EQ(content.size() % output.record_length, 0u);
    }
  }
  for (const auto& [name, content] : inputs_before) {
    SCOPED_TRACE(name);
    if (std::any_of(row.outputs.begin(), row.outputs.end(), [&](const output_file& o) { return o.name == name; })) {
      continue;  // an output that existed before the run
    }
    EXPECT_TRUE(same_content(dir.read(name), content)) << "an input changed";
  }
  if (row.more) row.more(dir, result);
}

// The row's name as a test name: letters and digits, a '_' for each run of anything else.
std::string test_name(const std::string& name) {
  std::string shown;
  for (const char c : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have outside ASCII.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      shown += c;
    } else if (!shown.empty() && shown.back() != '_') {
      // Only after a letter or digit, so a name neither starts with '_' nor has two in a row:
      // "--check --input=- on the same" becomes "check_input_on_the_same".
      shown += '_';
    }
  }
  while (!shown.empty() && shown.back() == '_') shown.pop_back();
  return shown;
}

// GoogleTest requires the names within a suite to be unique. Two rows that differ only in
// punctuation get the same name here, so a new row needs a difference in its letters or digits.
INSTANTIATE_TEST_SUITE_P(Rows, RealFaults, testing::Range<std::size_t>(0, every_row().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return test_name(every_row()[param.param].name);
                         });

}  // namespace
