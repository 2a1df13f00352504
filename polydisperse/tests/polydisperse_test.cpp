// SPDX-License-Identifier: MIT
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "polydisperse/wavelength_tables.h"
#include "testsupport.h"
#include "textrec/real_field.h"

namespace {

using testsupport::child_result;
using testsupport::scratch_dir;

// Runs the program on small input files in a scratch directory and compares its tables, standard
// output and messages byte for byte with text built here. The expected text comes from particles
// through scaled() and table(), which use the library's own formatter and the program's own scale
// factor; a few literal fields pin the format itself. The first tests cover how particle rows are
// shared out among wavelengths and what a slot holds when no row reaches it. The later ones cover
// failures, and check what was already written when the run stopped. The last compares thread
// counts.
const float inf = std::numeric_limits<float>::infinity();

// Builds an output record: a blank before each field, then a newline. One value takes 18
// characters, a blank, 16 for the field and the newline; seven take 7 * 17 + 1 = 120.
std::string record(std::initializer_list<float> values) {
  std::string text;
  for (const float value : values) {
    char field[textrec::real_field_width];
    textrec::format_real_field(value, field);
    // The field is appended by its size, as the array has no room set aside for a terminating
    // zero.
    text += ' ';
    text.append(field, sizeof field);
  }
  return text + '\n';
}

// The members stand in the order of the values in a row, which the braced lists below depend on.
// particle{} is all zeros, the content of a slot no row has filled.
struct particle {
  float size, x, y, z, pt1, pt2, pt3;
};

// The record a particle gives at a wavelength.
std::string scaled(const particle& p, float wavelength) {
  // The grouping matters: multiplying first and dividing second, in float, can round differently
  // from size_scale / wavelength * size, and the comparison is on the printed digits.
  return record({(polydisperse::size_scale * p.size) / wavelength, p.x, p.y, p.z, p.pt1, p.pt2, p.pt3});
}

std::string table(const std::vector<particle>& rows, float wavelength) {
  std::string text;
  for (const particle& p : rows) text += scaled(p, wavelength);
  return text;
}

std::string rows_text(const std::vector<particle>& rows) {
  std::string text;
  for (const particle& p : rows) {
    // std::to_string prints six decimals, so only values that survive this come back unchanged:
    // 0.01 is written "0.010000" and reads back as the same float, while 0.0000001 would turn into
    // 0.
    for (const float v : {p.size, p.x, p.y, p.z, p.pt1, p.pt2, p.pt3}) text += std::to_string(v) + " ";
    text += "\n";
  }
  return text;
}

// Writes the four input files.
void inputs(const scratch_dir& dir, const std::string& wavein, const std::string& data_in, const std::string& wave,
            const std::string& particles) {
  dir.write("wavein.dat", wavein);
  dir.write("DATA.IN", data_in);
  dir.write("WAVE.DAT", wave);
  dir.write("ml.usrstruct", particles);
}

child_result run(const scratch_dir& dir, const std::function<void()>& prepare = {}) {
  return testsupport::run_program(POLYDISPERSE_PROGRAM, dir.path(), prepare);
}

// No two rows are alike, so a row put in the wrong slot or block changes the expected text.
const std::vector<particle> six_rows = {
    {1.0f, 0.1f, 0.2f, 0.3f, 1.5f, 0.0f, 1.0f},   {2.0f, 1.0f, 2.0f, 3.0f, 1.5f, 0.01f, 1.0f},
    {0.25f, -1.0f, 0.0f, 7.5f, 1.6f, 0.0f, 2.0f}, {3.0f, 4.0f, 5.0f, 6.0f, 1.33f, 0.1f, 1.0f},
    {0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},   {1.5f, 9.0f, 8.0f, 7.0f, 2.0f, 0.5f, 3.0f},
};

// Two wavelengths of 3 rows use up the six: the first table gets rows 1 to 3, the second rows 4 to
// 6, each scaled by its own wavelength.
TEST(Polydisperse, EachWavelengthTakesTheNextBlockOfRows) {
  scratch_dir dir;
  inputs(dir, "1.0 2.0 2\n", "1.0 3\n", "1.0\n0.633\n", rows_text(six_rows));
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<particle> first(six_rows.begin(), six_rows.begin() + 3);
  const std::vector<particle> second(six_rows.begin() + 3, six_rows.end());
  EXPECT_EQ(dir.read("1struct.dat"), table(first, 1.0f));
  EXPECT_EQ(dir.read("2struct.dat"), table(second, 0.633f));
  // Standard output interleaves the two: a wavelength, its table, then the next wavelength and its
  // table.
  EXPECT_EQ(result.out, record({1.0f}) + table(first, 1.0f) + record({0.633f}) + table(second, 0.633f));
  EXPECT_EQ(result.err, "");
  // a particle of size 1 at wavelength 1 has the Real nearest 6.284
  EXPECT_EQ(dir.read("1struct.dat").substr(0, 17), "   6.28399992    ");
  EXPECT_FALSE(dir.exists("3struct.dat"));
}

// The rows run out after the first wavelength, so the later ones use what the slots hold. This
// also shows that slots keep the unscaled size: size 1 gives 12.568 at 0.5 and must give 6.284 at
// 1.0, not a multiple of the earlier result.
TEST(Polydisperse, OneWavelengthOfRowsServesEveryWavelength) {
  scratch_dir dir;
  const std::vector<particle> rows(six_rows.begin(), six_rows.begin() + 2);
  inputs(dir, "0 0 3\n", "0 2\n", "0.5\n1.0\n2.0\n", rows_text(rows));
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("1struct.dat"), table(rows, 0.5f));
  EXPECT_EQ(dir.read("2struct.dat"), table(rows, 1.0f));
  EXPECT_EQ(dir.read("3struct.dat"), table(rows, 2.0f));
}

// Two rows for three slots: the third slot stays at its initial zeros, and the second wavelength,
// finding no rows left, repeats all three slots with its own scaling.
TEST(Polydisperse, SlotsBeyondTheLastRowHoldZerosThenRepeat) {
  scratch_dir dir;
  const std::vector<particle> rows(six_rows.begin(), six_rows.begin() + 2);
  inputs(dir, "0 0 2\n", "0 3\n", "1.0\n2.0\n", rows_text(rows));
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<particle> slots = {rows[0], rows[1], particle{}};
  EXPECT_EQ(dir.read("1struct.dat"), table(slots, 1.0f));
  EXPECT_EQ(dir.read("2struct.dat"), table(slots, 2.0f));
}

// Five rows for 2 * 3 slots. The bad row stores 8 and 9 and leaves zeros, as its slot was still
// untouched; at the second wavelength the rows of fives and sixes replace slots 1 and 2, and slot
// 3 keeps its threes.
TEST(Polydisperse, RowsAreFreeFormatAndABadRowKeepsWhatItsSlotHeld) {
  scratch_dir dir;
  inputs(dir, "0 0 2\n", "0 3\n", "1.0 99\n2.0\n",
         "1 2 3\n4 5 6 7 99 99\n"  // a row over two lines; values after the seventh are skipped
         "8 9 x 1 1 1 1\n"         // a bad value: the first two values are stored, the rest of the line skipped
         "3 3 3 3 3 3 3\n"
         "5 5 5 5 5 5 5\n"
         "6 6 6 6 6 6 6\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("1struct.dat"),
            table({{1, 2, 3, 4, 5, 6, 7}, {8, 9, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3}}, 1.0f));
  EXPECT_EQ(dir.read("2struct.dat"), table({{5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6}, {3, 3, 3, 3, 3, 3, 3}}, 2.0f))
      << "the table ends after two rows; the third slot keeps its value";
  // 18 characters are exactly one echoed wavelength with its newline.
  EXPECT_EQ(result.out.substr(0, 18), record({1.0f})) << "the 99 after the first wavelength is never read";
}

// Division follows IEEE rules instead of failing: at wavelength 0, sizes 1, -1 and 0 give
// infinity, minus infinity and NaN.
TEST(Polydisperse, ZeroAndNegativeWavelengthsAreNotRejected) {
  scratch_dir dir;
  inputs(dir, "0 0 2\n", "0 3\n", "0\n-1\n", "1 0 0 0 0 0 0\n-1 0 0 0 0 0 0\n0 0 0 0 0 0 0\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("1struct.dat"), record({inf, 0, 0, 0, 0, 0, 0}) + record({-inf, 0, 0, 0, 0, 0, 0}) +
                                         record({std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 0, 0}));
  // the slots now repeat; size 0 at a negative wavelength is a negative zero
  EXPECT_NE(dir.read("2struct.dat").find("  -0.00000000    "), std::string::npos);
  // The first slot still holds size 1, so at wavelength -1 its field is 6.284 / -1.
  EXPECT_EQ(dir.read("2struct.dat").substr(0, 17), "  -6.28399992    ");
}

// The table exists but has no row, so both slots stay zero, and 0 / 2.5 prints as 0 as well.
TEST(Polydisperse, EmptyParticleTableGivesZeroRows) {
  scratch_dir dir;
  inputs(dir, "0 0 1\n", "0 2\n", "2.5\n", "");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("1struct.dat"), table({particle{}, particle{}}, 2.5f));
}

TEST(Polydisperse, NoWavelengthsWritesNothing) {
  scratch_dir dir;
  // A count of 0 makes a complete run. WAVE.DAT and the particle table are left out on purpose, to
  // show that they are opened even though nothing is read from them.
  dir.write("wavein.dat", "1 1 0\n");
  dir.write("DATA.IN", "1 5\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(dir.exists("1struct.dat"));
  EXPECT_EQ(dir.read("WAVE.DAT"), "") << "created empty";
  EXPECT_EQ(dir.read("ml.usrstruct"), "") << "created empty";
}

// A row count of -4 acts like 0. The tables are opened without a record being written, so an
// existing one keeps its text and a missing one comes into being empty.
TEST(Polydisperse, NoRowsEchoesWavelengthsAndLeavesTablesAlone) {
  scratch_dir dir;
  inputs(dir, "1 1 2\n", "1 -4\n", "0.5\n0.7\n", "1 1 1 1 1 1 1\n");
  dir.write("1struct.dat", "from an earlier run\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, record({0.5f}) + record({0.7f}));
  EXPECT_EQ(dir.read("1struct.dat"), "from an earlier run\n");
  EXPECT_EQ(dir.read("2struct.dat"), "") << "created empty";
}

TEST(Polydisperse, ASecondRunReplacesEachTable) {
  scratch_dir dir;
  inputs(dir, "0 0 1\n", "0 3\n", "1.0\n", rows_text(six_rows));
  ASSERT_EQ(run(dir).exit_status, 0);
  // The second run writes one row over a table of three; leftovers of the longer table would make
  // the comparison below fail.
  dir.write("DATA.IN", "0 1\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("1struct.dat"), table({six_rows[0]}, 1.0f));
}

// One row serves all 10000 wavelengths, because the slot keeps it once the particle table has
// ended. The last name checks that the number is not cut to four digits.
TEST(Polydisperse, TheTenThousandthWavelengthHasAFiveDigitName) {
  scratch_dir dir;
  std::string wavelengths;
  for (int i = 1; i <= 10000; ++i) wavelengths += "1\n";
  inputs(dir, "0 0 10000\n", "0 1\n", wavelengths, "1 2 3 4 5 6 7\n");
  const child_result result = run(dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.read("10000struct.dat"), scaled({1, 2, 3, 4, 5, 6, 7}, 1.0f));
  EXPECT_FALSE(dir.exists("10001struct.dat"));
}

// ---- failures

TEST(Polydisperse, MissingInputsAreCreatedAndTheRunStopsAtTheRunHeader) {
  // The directory starts empty. The run fails on the first header, yet all four files exist
  // afterwards, so the inputs are opened before any of them is read.
  scratch_dir dir;
  const child_result result = run(dir);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  // The leading newline in the text looked for requires the message to start a line of its own,
  // after other output.
  EXPECT_NE(
      result.err.find("\ntextrec: wavein.dat: the file is empty: it must hold two reals and the wavelength count\n"),
      std::string::npos)
      << result.err;
  for (const char* name : {"WAVE.DAT", "wavein.dat", "DATA.IN", "ml.usrstruct"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(dir.exists(name));
  }
}

TEST(Polydisperse, UnreadableHeadersOrFirstWavelengthStopTheRunBeforeAnythingIsWritten) {
  // The first three members are the contents of the input files; the particle table is good in
  // every case, so it cannot be what stops the run.
  struct input_case {
    const char* wavein;
    const char* data_in;
    const char* wave;
    std::string message;  // the message line
  };
  const input_case cases[] = {
      // at the end, what the file must hold
      {"", "1 1\n", "1\n", "textrec: wavein.dat: the file is empty: it must hold two reals and the wavelength count\n"},
      {"1\n\n1\n", "1 1\n", "1\n",
       "textrec: wavein.dat:3: end of file before item 3 of the record: "
       "it must hold two reals and the wavelength count\n"},
      {"1 1 3\n", "", "1\n", "textrec: DATA.IN: the file is empty: it must hold a real and the row count\n"},
      {"1 1 3\n", "1\n", "1\n",
       "textrec: DATA.IN:1: end of file before item 2 of the record: it must hold a real and the row count\n"},
      {"1 1 3\n", "1 1\n", "", "textrec: WAVE.DAT: the file is empty: wavelength 1 of 3 is missing\n"},
      // a bad value keeps the library's message
      {"1 1 3.5\n", "1 1\n", "1\n", "textrec: wavein.dat:1: bad integer '3.5' in item 3 of the record\n"},
      {"1 1 3\n", "1\nx\n", "1\n", "textrec: DATA.IN:2: bad integer 'x' in item 2 of the record\n"},
      {"1 1 3\n", "1 4294967296\n", "1\n",
       "textrec: DATA.IN:1: integer overflow '4294967296' in item 2 of the record\n"},
      {"1 1 3\n", "1 1\n", "\n1e\n", "textrec: WAVE.DAT:2: bad real number '1e' in item 1 of the record\n"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.message);
    scratch_dir dir;
    inputs(dir, c.wavein, c.data_in, c.wave, rows_text(six_rows));
    const child_result result = run(dir);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // No echo either: the first wavelength has to be read whole before anything is put out.
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir.exists("1struct.dat"));
  }
}

TEST(Polydisperse, TooFewWavelengthsStopsAfterTheLastCompleteOne) {
  scratch_dir dir;
  const std::vector<particle> rows(six_rows.begin(), six_rows.begin() + 2);
  // The particle table holds the same two rows twice, so both complete wavelengths read real rows
  // and expect the same particles.
  inputs(dir, "0 0 3\n", "0 2\n", "1.0\n2.0\n", rows_text(rows) + rows_text(rows));
  const child_result result = run(dir);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("\ntextrec: WAVE.DAT:2: end of file before item 1 of the record: wavelength 3 of 3 is "
                            "missing\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(dir.read("1struct.dat"), table(rows, 1.0f));
  EXPECT_EQ(dir.read("2struct.dat"), table(rows, 2.0f));
  EXPECT_FALSE(dir.exists("3struct.dat"));
  // The output ends with the second table; the missing third wavelength leaves no partial record.
  EXPECT_EQ(result.out, record({1.0f}) + table(rows, 1.0f) + record({2.0f}) + table(rows, 2.0f));
}

TEST(Polydisperse, StandardOutputThatRefusesDataIsFatal) {
  scratch_dir dir;
  inputs(dir, "0 0 1\n", "0 1\n", "1.0\n", rows_text(six_rows));
  const child_result result = run(dir, [] {
    // Writes to /dev/full fail with "no space left on device", which stands for a full disk
    // without filling one.
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) testsupport::skip_child("no /dev/full");
  });
  SKIP_IF_CHILD_SKIPPED(result);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("textrec: standard output: No space left on device\n"), std::string::npos) << result.err;
  EXPECT_FALSE(dir.exists("1struct.dat")) << "the wavelength is echoed before its file is opened";
}

// GCC names AddressSanitizer with a macro, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// __has_feature is tested in an #if of its own, as a preprocessor that lacks it could not parse
// the call even behind a defined() in the same condition.
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

TEST(Polydisperse, RowCountBeyondMemoryIsFatalBeforeAnythingIsWritten) {
#if defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
  scratch_dir dir;
  // Even one byte a row would take 2147483647 bytes, one short of the whole 2 GiB limit set below,
  // so the rows cannot fit beside the program itself.
  inputs(dir, "0 0 1\n", "0 2147483647\n", "1.0\n", rows_text(six_rows));
  const child_result result = run(dir, [] {
    // The shift is done in rlim_t: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
    const rlimit two_gibibytes{rlim_t{2} << 30, rlim_t{2} << 30};
    if (::setrlimit(RLIMIT_AS, &two_gibibytes) != 0) testsupport::skip_child("cannot limit the address space");
  });
  SKIP_IF_CHILD_SKIPPED(result);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("textrec: not enough memory for 2147483647 particle rows\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(dir.exists("1struct.dat"));
}

TEST(Polydisperse, StartsNoThreadWithOrWithoutBlocks) {
  scratch_dir dir;
  std::vector<particle> rows;
  // Repeats the six rows in turn. Row 2000 is six_rows[2000 % 6], the third, while row 0 is the
  // first, so the two blocks of 2000 differ and cannot be mistaken for each other.
  for (int i = 0; i < 4000; ++i) rows.push_back(six_rows[static_cast<std::size_t>(i) % six_rows.size()]);
  inputs(dir, "1.0 2.0 2\n", "1.0 2000\n", "1.0\n0.633\n", rows_text(rows));
  // What the program starts before main (a sanitizer's own thread) is in every count.
  const testsupport::thread_count bare =
      testsupport::count_threads_started(POLYDISPERSE_PROGRAM, dir.path(), {"--version"});
  SKIP_IF_CHILD_SKIPPED(bare.run);
  ASSERT_EQ(bare.run.exit_status, 0) << bare.run.err;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--output-blocks"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const testsupport::thread_count counted =
        testsupport::count_threads_started(POLYDISPERSE_PROGRAM, dir.path(), arguments);
    EXPECT_EQ(counted.run.exit_status, 0) << counted.run.err;
    // Compared with the bare count, not with a fixed number, so the test holds in builds whose
    // runtime adds threads.
    EXPECT_EQ(counted.threads, bare.threads);
    EXPECT_EQ(dir.read("2struct.dat"), table(std::vector<particle>(rows.begin() + 2000, rows.end()), 0.633f));
  }
}

}  // namespace
