// SPDX-License-Identifier: MIT
#include "knotcurve/curve_sampler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "curve_engine/spline.h"
#include "random_abscissae.h"
#include "testsupport.h"
#include "textrec/number_parse.h"

namespace {

using knotcurve::run_knotcurve;
using knotcurve::spline_value;
using testsupport::child_result;
using testsupport::scratch_dir;

// One record of the curve file read back. The file writes nine significant digits, enough to tell
// any two floats apart, so the tests may compare these fields for exact equality.
struct sample {
  float abscissa;
  float value;
};

// Takes the first two blank-separated fields of each line, so the further columns of a run with
// derivatives or an integral would be passed over. A field that does not parse fails the test
// without ending it, and its sample is added all the same: the result keeps one entry per line,
// and index s stays record s + 1.
std::vector<sample> samples_of(const std::string& content) {
  std::vector<sample> samples;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string a;
    std::string b;
    fields >> a >> b;
    sample s{};
    EXPECT_EQ(textrec::parse_real(a, s.abscissa), textrec::parse_result::ok) << line;
    EXPECT_EQ(textrec::parse_real(b, s.value), textrec::parse_result::ok) << line;
    samples.push_back(s);
  }
  return samples;
}

// Runs the tool in a child process, because a refused run ends its process with status 2 and would
// take the test program with it. The child works in `dir`, where the default names cd.data and
// pq.data are looked up. `n` counts intervals, so the run needs n + 1 knots.
child_result run(const scratch_dir& dir, std::int32_t n) {
  return testsupport::run_in_child(dir.path(), [n] {
    knotcurve::run_options options;
    options.knot_intervals = n;
    run_knotcurve(options);
  });
}

// The running abscissae the tool must write.
std::vector<float> running_sum(float first, float last) {
  // The range is divided by the 9999 samples plus one, so in exact arithmetic the last sample
  // falls one step short of the last knot.
  const float step = (last - first) / 10000.0f;
  std::vector<float> abscissae;
  float x = first;
  // The sum is rounded to a float at every addition, and that drift is part of what is expected.
  // Computing first + s * step here would give other values: from 0 to 1 the last sum is
  // 0.999953568, where the product form gives about 0.9999.
  for (int s = 0; s < 9999; ++s) abscissae.push_back(x = x + step);
  return abscissae;
}

// With one interval there are no interior knots, so cubic_spline solves nothing and leaves both
// second derivatives zero. The middle numbers 5 and 7 differ from the ordinates, so a reader that
// kept the wrong column would show up here.
TEST(Knotcurve, TwoKnotsGiveTheStraightLine) {
  scratch_dir dir;
  dir.write("cd.data", "0 5 0\n1 7 1\n");
  const child_result result = run(dir, 1);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "") << "nothing reaches the terminal";
  EXPECT_EQ(result.err, "");
  const std::string content = dir.read("pq.data");
  const std::vector<sample> samples = samples_of(content);
  ASSERT_EQ(samples.size(), 9999u);
  // A record is two columns of 17 characters and a newline, 2 * 17 + 1 = 35 bytes.
  EXPECT_EQ(content.size(), 9999u * 35);
  const std::vector<float> abscissae = running_sum(0.0f, 1.0f);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    ASSERT_EQ(samples[s].abscissa, abscissae[s]) << "sample " << s + 1;
    // Exact equality holds because the formula loses nothing here: with w = 1 and p = 0, c3 is 1
    // and c1, c2 and c4 are zeros, so the value is 1 * (abscissa - 0).
    ASSERT_EQ(samples[s].value, samples[s].abscissa) << "sample " << s + 1;
  }
  EXPECT_EQ(samples.front().abscissa, 0.0001f);
  // Starting 35 bytes before the end, the 17 characters are the abscissa column of the last
  // record.
  EXPECT_EQ(content.substr(content.size() - 35, 17), "  0.999953568    ") << "a running sum, not 0.9999";
}

// The single equation is 2 (1 + 1) p = 6 (-1 - 1), so the second derivative at the middle knot is
// -3. On the first interval that gives c1 = -3/6 = -0.5 and c3 = 1 + 3/6 = 1.5, the curve 1.5 u -
// 0.5 u^3.
TEST(Knotcurve, ThreeKnotsFollowTheCubic) {
  scratch_dir dir;
  dir.write("cd.data", "0 0 0\n1 0 1\n2 0 0\n");
  const child_result result = run(dir, 2);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  for (const sample& s : samples_of(dir.read("pq.data"))) {
    // The knots are symmetric about 1, so the second interval is the first one mirrored: u is the
    // distance to the nearer end knot.
    const double u = s.abscissa <= 1.0f ? s.abscissa : 2.0 - s.abscissa;
    ASSERT_NEAR(s.value, 1.5 * u - 0.5 * u * u * u, 1e-6) << s.abscissa;
  }
}

// The range 10000 over 10000 is a step of exactly 1, and whole numbers of this size add without
// rounding in a float. The running sum therefore lands exactly on the knots 3000 and 5000, which
// shows which interval a sample on a knot is given to.
TEST(Knotcurve, UnitStepWritesTheIntegersAndSamplesOnAKnotUseTheIntervalStartingThere) {
  scratch_dir dir;
  const std::vector<float> x = {0, 3000, 5000, 10000};
  const std::vector<float> y = {2.63f, -6.87f, -5.09f, -6.59f};
  dir.write("cd.data", "0 0 2.63\n3000 0 -6.87\n5000 0 -5.09\n10000 0 -6.59\n");
  std::vector<float> p(4);
  knotcurve::cubic_spline(3, x.data(), y.data(), p.data());
  // Both calls stand for the ordinate -5.09 at the shared knot, but they round differently:
  // interval 1 is evaluated at its right end, where d2 is 0, and interval 2 at its left end, where
  // d1 is 0. If other ordinates made the two agree, the check on sample 5000 would prove nothing,
  // hence the ASSERT_NE.
  const float ending_there = spline_value(1, 5000.0f, x.data(), y.data(), p.data());
  const float starting_there = spline_value(2, 5000.0f, x.data(), y.data(), p.data());
  ASSERT_NE(ending_there, starting_there) << "the fixture must tell the two intervals apart";

  const child_result result = run(dir, 3);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  for (std::size_t s = 0; s < samples.size(); ++s) ASSERT_EQ(samples[s].abscissa, static_cast<float>(s + 1));
  // Index s holds the abscissa s + 1, so 2999 is the sample at 3000 and 4999 the one at 5000.
  EXPECT_EQ(samples[2999].value, spline_value(1, 3000.0f, x.data(), y.data(), p.data()));
  EXPECT_EQ(samples[4999].value, starting_there);
}

// The curves written from two knot files that must mean the same knots.
void expect_same_curve(const char* knots, const char* same_knots, std::int32_t n) {
  scratch_dir first;
  first.write("cd.data", knots);
  scratch_dir second;
  second.write("cd.data", same_knots);
  // A failed ASSERT returns from this helper and not from the test that called it, so anything a
  // test adds after the call still runs.
  ASSERT_EQ(run(first, n).exit_status, 0);
  ASSERT_EQ(run(second, n).exit_status, 0);
  EXPECT_EQ(second.read("pq.data"), first.read("pq.data"));
}

TEST(Knotcurve, ExtraColumnsEntriesAndTheIgnoredNumberChangeNothing) {
  // The second text spells the same three knots with trailing fields, commas, a blank line and a
  // record spread over two lines: 2, then 5 and 0, with 99 left over. Its last line would be a
  // fourth knot, which two intervals never reach.
  expect_same_curve("0 0 0\n1 0 1\n2 0 0\n", "0 123 0 9 9 9\n1,-4e7,1\n\n2\n 5 0 99\n3 3 3\n", 2);
}

// A null value before a comma leaves the abscissa 0, and a slash ends the record with the ordinate
// still 0, so both texts mean the knots (0, 1) and (1, 0).
TEST(Knotcurve, UnassignedKnotValuesAreZero) { expect_same_curve("0 0 1\n1 0 0\n", ", 0 1\n1 0 /\n", 1); }

// Between 512 and 1024 neighbouring floats lie 2^-14 apart. The step 0.0001 is about 1.64 of
// these, so each addition is rounded to two of them, 2^-13. After 8192 steps the sum is exactly
// 1001, and the remaining 1807 samples lie past the last knot.
TEST(Knotcurve, SamplesThatReachTheLastKnotContinueTheLastInterval) {
  scratch_dir dir;
  dir.write("cd.data", "1000 0 1\n1001 0 3\n");
  const child_result result = run(dir, 1);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  EXPECT_EQ(samples[8191].abscissa, 1001.0f) << "each step adds 2^-13";
  EXPECT_EQ(samples[8191].value, 3.0f);
  EXPECT_GT(samples.back().abscissa, 1001.0f);
  EXPECT_GT(samples.back().value, 3.0f) << "the straight line continues past the last knot";
}

TEST(Knotcurve, ForwardCursorFindsTheSameIntervalAsAScanFromTheFirstKnot) {
  // The fixed seed makes a failing trial come back on the next run, so the trial number in the
  // message is enough to find it.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 30);
    const std::vector<float> x = knotcurve_tests::increasing_abscissae(random, n);
    // non-decreasing abscissae, landing on knots, between them and past the last one
    std::vector<float> abscissae(x.begin(), x.end());
    // The lower bound is the first knot, so the scan below always starts with t >= 0 and never has
    // to place an abscissa left of the knots.
    for (int i = 0; i < 300; ++i) abscissae.push_back(std::uniform_real_distribution<float>(x.front(), 120.0f)(random));
    std::sort(abscissae.begin(), abscissae.end());

    knotcurve::interval_cursor cursor(n, x.data());
    for (const float a : abscissae) {
      std::int32_t k = 1;  // the scan, numbering knots from 1
      float t = a - x[0];
      // Stops at the first knot to the right of `a`, so the knot before it starts the interval.
      // With knots 0, 1, 2 and a = 1, t is 1, then 0 at knot 2, then -1 at knot 3: k = 3, scanned
      // = 2, and the cursor must answer 1, counting from 0. The test k <= n keeps the index within
      // the last knot, x[n].
      while (t >= 0.0f && k <= n) {
        ++k;
        t = a - x[static_cast<std::size_t>(k) - 1];
      }
      // When t is still not negative, the scan ran out of knots and `a` lies on or past the last
      // one. This gives scanned = n, hence interval n - 1, the last.
      const std::int32_t scanned = (t >= 0.0f ? n + 1 : k) - 1;
      ASSERT_EQ(cursor.interval_of(a), std::min(scanned, n) - 1) << "abscissa " << a << ", trial " << trial;
    }
  }
}

// ---- failures

TEST(Knotcurve, MissingKnotFileLeavesTheCurveFileUntouched) {
  // The knots are opened before the curve file: when they are missing, pq.data is neither created
  // nor, if it was there, changed.
  scratch_dir dir;
  const child_result missing_both = run(dir, 1);
  EXPECT_EQ(missing_both.exit_status, 2);
  EXPECT_NE(missing_both.err.find("textrec: cd.data: cannot open for reading: No such file or directory\n"),
            std::string::npos)
      << missing_both.err;
  EXPECT_FALSE(dir.exists("pq.data"));
  EXPECT_FALSE(dir.exists("cd.data"));

  dir.write("pq.data", "earlier curve\n");
  EXPECT_EQ(run(dir, 1).exit_status, 2);
  EXPECT_EQ(dir.read("pq.data"), "earlier curve\n");
}

// Here the knots can be opened but not used, and by then the curve file is open too. Opening must
// therefore create a missing file without truncating one that exists, which is why every case runs
// in two directories.
TEST(Knotcurve, UnreadableKnotsLeaveTheCurveFileOpenedButUnwritten) {
  struct knots_case {
    const char* name;
    const char* knots;
    std::int32_t n;
    std::string message;  // the message line, after the library's prefix and the file's name
  };
  const knots_case cases[] = {
      // too few knots: what was read, what the run needs, how to match them
      {"too few knots", "0 0 0\n1 0 1\n", 2,
       "cd.data:2: end of file before item 1 of the record: read 2 knots, this run needs 3 (2 intervals); "
       "run with --knot-intervals=1 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=1"},
      {"a knot cut short is not counted", "0 0 0\n1 0 1\n2 0 1\n3 0\n", 4,
       "cd.data:4: end of file before item 3 of the record: read 3 knots, this run needs 5 (4 intervals); "
       "run with --knot-intervals=2 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=2"},
      {"one knot makes no curve", "0 0 0\n", 1,
       "cd.data:1: end of file before item 1 of the record: read 1 knot, this run needs 2 (1 interval); "
       "a curve needs at least 2 knots"},
      {"empty knot file", "", 2,
       "cd.data: the file is empty: read 0 knots, this run needs 3 (2 intervals); a curve needs at least 2 knots"},
      // a bad value keeps the library's message
      {"a bad ordinate", "0 0 0\n1 0 1\n2 0 y\n", 2, "cd.data:3: bad real number 'y' in item 3 of the record"},
      {"the ignored number must be a number too", "0 0 0\n\n1 z 1\n2 0 0\n", 2,
       "cd.data:3: bad real number 'z' in item 2 of the record"},
      // knots that break the rules
      {"equal abscissae", "0 0 0\n1 0 1\n1 0 0\n", 2,
       "knot 3 of 'cd.data' does not lie to the right of the knot before it"},
      {"decreasing abscissae", "2 0 0\n1 0 1\n0 0 0\n", 2,
       "knot 2 of 'cd.data' does not lie to the right of the knot before it"},
      {"infinite abscissa", "0 0 0\ninf 0 1\n2 0 0\n", 2, "knot 2 of 'cd.data' has an abscissa that is not finite"},
      {"NaN abscissa", "nan 0 0\n1 0 1\n2 0 0\n", 2, "knot 1 of 'cd.data' has an abscissa that is not finite"},
      // an infinity at the end lies to the right of every knot before it
      {"infinite last abscissa", "0 0 0\n1 0 1\ninf 0 0\n", 2,
       "knot 3 of 'cd.data' has an abscissa that is not finite"},
      {"range beyond the Reals", "-3e38 0 0\n0 0 1\n3e38 0 0\n", 2,
       "knot 3 of 'cd.data' ends a knot range too wide for a Real"},
      // 1e40 is beyond the Reals and reads as an infinity
      {"infinite ordinate", "0 0 0\n1 0 1e40\n2 0 0\n", 2, "knot 2 of 'cd.data' has an ordinate that is not finite"},
      {"NaN ordinate", "0 0 0\n1 0 1\n2 0 nan\n", 2, "knot 3 of 'cd.data' has an ordinate that is not finite"},
      // finite knots whose spline overflows: every sample would be NaN
      {"a width near zero under a rise", "0 0 0\n1e-40 0 1\n1 0 0\n", 2,
       "knots 1 to 3 of 'cd.data' overflow single precision: the curve's second derivative at knot 2 is not finite"},
      {"ordinates near the largest Real", "0 0 1e38\n1 0 -1e38\n2 0 1e38\n3 0 -1e38\n", 3,
       "knots 1 to 3 of 'cd.data' overflow single precision: the curve's second derivative at knot 2 is not finite"},
      // a finite curve whose value formula divides ordinates of 1e34 by a width of 1e-5
      {"large ordinates a tiny width apart", "0 0 0\n1 0 0\n2 0 1e34\n2.00001 0 1e34\n", 3,
       "knots 3 to 4 of 'cd.data' overflow single precision: the natural spline's value formula, which divides their "
       "ordinates by the interval's width, leaves the reals there"},
  };
  for (const knots_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir existing;
    existing.write("cd.data", c.knots);
    existing.write("pq.data", "earlier curve\n");
    const child_result result = run(existing, c.n);
    EXPECT_EQ(result.exit_status, 2);
    // The first line of the error output names the place in the program that failed, and the
    // message follows on the second. Without a newline, npos + 1 wraps to 0, the whole text is
    // compared, and the check fails as it should.
    const std::size_t second_line = result.err.find('\n') + 1;
    EXPECT_TRUE(result.err.starts_with("knotcurve_tests: at ")) << result.err;
    // The reader's messages begin with the file and line; the others get the file's name.
    const std::string located = c.message.starts_with("cd.data") ? c.message : "cd.data: " + c.message;
    // The comparison runs to the end of the output, so the message must also be the last thing
    // written.
    EXPECT_EQ(result.err.substr(second_line), "textrec: " + located + "\n");
    EXPECT_EQ(existing.read("pq.data"), "earlier curve\n");

    scratch_dir fresh;
    fresh.write("cd.data", c.knots);
    EXPECT_EQ(run(fresh, c.n).exit_status, 2);
    EXPECT_EQ(fresh.read("pq.data"), "") << "created empty";
  }
}

// ---- the options of a run

child_result run(const scratch_dir& dir, const knotcurve::run_options& options) {
  // The options may be captured by reference: run_in_child returns the exit status, so the child
  // is done before the caller's object can go away.
  return testsupport::run_in_child(dir.path(), [&options] { run_knotcurve(options); });
}

// The same run with its standard input read from the file `name` in the directory.
child_result run_with_input(const scratch_dir& dir, const char* name, const knotcurve::run_options& options) {
  return testsupport::run_in_child(dir.path(), [&] {
    // Opened in the child, where `name` is relative to the run's directory. Replacing descriptor 0
    // there leaves the standard input of the test program alone.
    const int fd = ::open(name, O_RDONLY);
    // Status 99 is neither success nor the 2 of a refusal, so a failed set-up cannot pass for a
    // result of the run.
    if (fd < 0 || ::dup2(fd, 0) < 0) std::_Exit(99);
    run_knotcurve(options);
  });
}

// An empty optional asks for every knot to the end of the file, in place of a fixed count of
// intervals.
knotcurve::run_options every_knot() {
  knotcurve::run_options options;
  options.knot_intervals = std::nullopt;
  return options;
}

// Uneven widths, a flat stretch, a steep step.
const char* const awkward_knots = "0 0 1\n0.3 0 1\n1.1 0 1\n1.2 0 4.5\n2.9 0 5\n3 0 4.8\n5.5 0 0.7\n6.25 0 2\n";

// The file holds eight knots, hence the explicit count of seven intervals. The two runs must agree
// byte for byte.
TEST(KnotcurveOptions, EveryKnotOfTheFileIsTheCountOfTheFile) {
  scratch_dir all;
  all.write("cd.data", awkward_knots);
  ASSERT_EQ(run(all, every_knot()).exit_status, 0);
  scratch_dir counted;
  counted.write("cd.data", awkward_knots);
  ASSERT_EQ(run(counted, 7).exit_status, 0);
  EXPECT_EQ(all.read("pq.data"), counted.read("pq.data"));
}

TEST(KnotcurveOptions, FilesByNameAndTheStandardStreams) {
  scratch_dir dir;
  dir.write("knots.txt", awkward_knots);
  knotcurve::run_options named = every_knot();
  named.input = "knots.txt";
  named.output = "curve.txt";
  ASSERT_EQ(run(dir, named).exit_status, 0);
  EXPECT_FALSE(dir.exists("pq.data"));
  const std::string curve = dir.read("curve.txt");
  EXPECT_EQ(curve.size(), 9999u * 35);

  // A single "-" names standard input for the knots and standard output for the curve. The same
  // knots must give the same bytes as the named files did, and pq.data must not appear beside
  // them.
  knotcurve::run_options streams = every_knot();
  streams.input = "-";
  streams.output = "-";
  const child_result piped = run_with_input(dir, "knots.txt", streams);
  ASSERT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_EQ(piped.out, curve);
  EXPECT_FALSE(dir.exists("pq.data"));
}

TEST(KnotcurveOptions, SamplesAndGrids) {
  scratch_dir dir;
  dir.write("cd.data", "1000 0 1\n1001 0 3\n");
  knotcurve::run_options options = every_knot();
  options.samples = 3;
  ASSERT_EQ(run(dir, options).exit_status, 0);
  // the step is the range over samples + 1: 0.25, exact here
  EXPECT_EQ(
      dir.read("pq.data"),
      "   1000.25000       1.50000000    \n   1000.50000       2.00000000    \n   1000.75000       2.50000000    \n");

  // The running sum passes the last knot (see SamplesThatReachTheLastKnot...); the exact
  // grid ends one step short of it.
  options.samples = 9999;
  // The exact grid computes each abscissa anew from the first knot, so rounding does not add up:
  // sample 9999 lies near 1000.9999, while the running sum is already near 1001.22.
  options.grid = knotcurve::grid_kind::exact;
  ASSERT_EQ(run(dir, options).exit_status, 0);
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  const float step = knotcurve::sample_step(1000.0f, 1001.0f, 9999);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    ASSERT_EQ(samples[s].abscissa, 1000.0f + static_cast<float>(s + 1) * step) << "sample " << s + 1;
  }
  EXPECT_LT(samples.back().abscissa, 1001.0f);

  // From 16777216 samples on, the count + 1 is no Real: it rounds to the count, and the
  // exact grid's last sample is the last knot itself.
  options.samples = 16777216;
  // The grid is driven directly, without writing more than sixteen million records. The count is
  // 2^24 and 2^24 + 1 rounds back to it, so dividing the range by it and multiplying again by
  // sample number 2^24 only shifts the exponent: the last offset is the whole range.
  knotcurve::sample_grid grid(0.1f, 0.7f, options);
  float last = 0.0f;
  for (std::int64_t s = 1; s <= options.samples; ++s) last = grid.next();
  EXPECT_EQ(last, 0.7f);
}

// Given abscissae in any order give the very records the grid gives at the same abscissae.
TEST(KnotcurveOptions, GivenAbscissaeInAnyOrderMatchTheGrid) {
  scratch_dir dir;
  dir.write("cd.data", awkward_knots);
  knotcurve::run_options grid = every_knot();
  // The further columns make the comparison stricter. The integral in particular is measured from
  // the first knot, so it must not depend on which abscissa was asked for before.
  grid.derivatives = true;
  grid.integral = true;
  ASSERT_EQ(run(dir, grid).exit_status, 0);
  std::vector<std::string> records;
  std::istringstream lines(dir.read("pq.data"));
  for (std::string line; std::getline(lines, line);) records.push_back(line);
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The shuffled order makes the abscissae go back as well as forward, which the grid never does.
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  std::string at;
  std::string want;
  for (const std::size_t i : order) {
    // The first 17 characters are the abscissa column. Its nine digits read back as the very float
    // the grid used, so the other columns can be expected to match to the last character.
    at += records[i].substr(0, 17) + "\n";
    want += records[i] + "\n";
  }
  dir.write("at.data", at);
  knotcurve::run_options given = grid;
  given.at = "at.data";
  ASSERT_EQ(run(dir, given).exit_status, 0);
  EXPECT_EQ(dir.read("pq.data"), want);
}

// The abscissae -1 and 3 lie outside the knots, while 0 and 2 are the end knots and count as
// inside: their records are the same under all three rules. The columns are abscissa, value,
// slope, second derivative and integral from the first knot. Extending to -1, for example, gives
// the value 1 - 2.75 + 0.75 = -1, the slope 2.75 - 2.25 = 0.5 and the second derivative 4.5.
// Holding to 3 adds one unit of the end value 2 to the integral, 4.875 + 2 = 6.875.
TEST(KnotcurveOptions, OutsideTheKnots) {
  scratch_dir dir;
  dir.write("cd.data", "0 0 1\n1 0 3\n2 0 2\n");
  dir.write("at.data", "-1\n0\n2\n3\n");
  struct outside_case {
    knotcurve::outside_rule rule;
    const char* want;
  };
  // Natural spline: p = (0, -4.5, 0), so the first interval is 1 + 2.75 x - 0.75 x^3.
  const outside_case cases[] = {
      // the end value, no slope or curvature, the integral growing by the end value
      {knotcurve::outside_rule::hold,
       "  -1.00000000       1.00000000       0.00000000       0.00000000      -1.00000000    \n"
       "   0.00000000       1.00000000       2.75000000       0.00000000       0.00000000    \n"
       "   2.00000000       2.00000000      -1.75000000       0.00000000       4.87500000    \n"
       "   3.00000000       2.00000000       0.00000000       0.00000000       6.87500000    \n"},
      {knotcurve::outside_rule::nan,
       "  -1.00000000                  NaN              NaN              NaN              NaN\n"
       "   0.00000000       1.00000000       2.75000000       0.00000000       0.00000000    \n"
       "   2.00000000       2.00000000      -1.75000000       0.00000000       4.87500000    \n"
       "   3.00000000                  NaN              NaN              NaN              NaN\n"},
      // the end intervals' cubics continued
      {knotcurve::outside_rule::extend,
       "  -1.00000000      -1.00000000      0.500000000       4.50000000      0.187500000    \n"
       "   0.00000000       1.00000000       2.75000000       0.00000000       0.00000000    \n"
       "   2.00000000       2.00000000      -1.75000000       0.00000000       4.87500000    \n"
       "   3.00000000       1.00000000      0.500000000       4.50000000       6.18750000    \n"},
  };
  for (const outside_case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    knotcurve::run_options options = every_knot();
    options.at = "at.data";
    options.outside = c.rule;
    options.derivatives = true;
    options.integral = true;
    const child_result result = run(dir, options);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(dir.read("pq.data"), c.want);
  }
}

// Each refusal must come before the first byte is written to either output: an earlier curve
// survives, and the file for the used knots is not even created.
TEST(KnotcurveOptions, RefusedRunsWriteNothing) {
  struct refused_case {
    const char* name;
    const char* knots;
    const char* at;  // null: the grid
    // A plain function pointer is enough because the lambdas below capture nothing; each changes
    // the common options into those of its case.
    void (*adjust)(knotcurve::run_options&);
    std::string message;
  };
  const refused_case cases[] = {
      {"one knot is no curve", "0 0 1\n", nullptr, [](knotcurve::run_options&) {},
       "cd.data:1: end of file before item 1 of the record: read 1 knot; a curve needs at least 2 knots"},
      {"a last knot cut short", "0 0 1\n1 0 2\n2 0\n", nullptr, [](knotcurve::run_options&) {},
       "cd.data:3: end of file before item 3 of the record: the file ends inside knot 3"},
      {"a last knot cut short by null values", "0 0 1\n1 0 2\n2 0 2\n,,\n", nullptr, [](knotcurve::run_options&) {},
       "cd.data:4: end of file before item 3 of the record: the file ends inside knot 4"},
      {"periodic with unequal ends", "0 0 1\n1 0 3\n2 0 2\n", nullptr,
       [](knotcurve::run_options& o) { o.ends.kind = knotcurve::end_kind::periodic; },
       "the periodic spline needs equal end ordinates, and knots 1 and 3 of 'cd.data' have 1.00000000 and "
       "2.00000000"},
      // the running sum reaches 1001 at sample 8192 and passes it at the next
      {"a sample outside under error", "1000 0 1\n1001 0 3\n", nullptr,
       [](knotcurve::run_options& o) { o.outside = knotcurve::outside_rule::error; },
       "sample 8193 (1001.00012) lies outside the knots of 'cd.data', from 1000.00000 to 1001.00000 "
       "(--outside=error)"},
      {"an abscissa outside under error", "0 0 1\n1 0 3\n", "0.5\n1\n1.5\n0\n",
       [](knotcurve::run_options& o) { o.outside = knotcurve::outside_rule::error; },
       "abscissa 3 of 'at.data' (1.50000000) lies outside the knots of 'cd.data', from 0.00000000 to 1.00000000 "
       "(--outside=error)"},
      {"an abscissa that is not finite", "0 0 1\n1 0 3\n", "0.5\nnan\n", [](knotcurve::run_options&) {},
       "abscissa 2 of 'at.data' is not finite"},
      {"a bad abscissa", "0 0 1\n1 0 3\n", "0.5\nx\n", [](knotcurve::run_options&) {},
       "at.data:2: bad real number 'x' in item 1 of the record"},
      {"a pchip slope beyond the Reals", "0 0 0\n1e-40 0 1\n1 0 0\n", nullptr,
       [](knotcurve::run_options& o) { o.method = knotcurve::method_kind::pchip; },
       "overflow single precision: the curve's slope at knot"},
      {"an end condition for a method without one", "0 0 1\n1 0 3\n", nullptr,
       [](knotcurve::run_options& o) {
         o.method = knotcurve::method_kind::pchip;
         o.ends.kind = knotcurve::end_kind::clamped;
       },
       "--boundary applies to --method=spline only; the other methods set their own end slopes"},
      {"knots and abscissae both from standard input", "0 0 1\n1 0 3\n", nullptr,
       [](knotcurve::run_options& o) {
         // This case has no text for at.data, so `at` is still unset when the lambda names
         // standard input for it.
         o.input = "-";
         o.at = "-";
       },
       "the knots (--input=-) and the abscissae (--at=-) cannot both come from standard input"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    dir.write("cd.data", c.knots);
    dir.write("pq.data", "earlier curve\n");
    knotcurve::run_options options = every_knot();
    options.used_knots = "used.data";
    if (c.at != nullptr) {
      dir.write("at.data", c.at);
      options.at = "at.data";
    }
    // Called after the common settings, so that a case can override any of them.
    c.adjust(options);
    const child_result result = run(dir, options);
    EXPECT_EQ(result.exit_status, 2);
    // Searched for and not compared whole, since a message may be given in part: the pchip case
    // stops before the number of the knot.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(dir.read("pq.data"), "earlier curve\n");
    EXPECT_FALSE(dir.exists("used.data"));
  }
}

// The two columns are the abscissa and the ordinate, in the format of the curve. The ignored
// middle number and the trailing words are dropped, and the ordinate that the slash left
// unassigned is written as the 0 it was read as.
TEST(KnotcurveOptions, TheKnotsUsedAreWrittenAsTheyWereRead) {
  scratch_dir dir;
  dir.write("cd.data", "0 9 1\n0.5, 9, -2 and more\n2 9 /\n");
  knotcurve::run_options options = every_knot();
  options.used_knots = "used.data";
  ASSERT_EQ(run(dir, options).exit_status, 0);
  EXPECT_EQ(
      dir.read("used.data"),
      "   0.00000000       1.00000000    \n  0.500000000      -2.00000000    \n   2.00000000       0.00000000    \n");
}

TEST(Knotcurve, TheBuiltToolReadsItsConfiguredKnotCount) {
  scratch_dir dir;
  std::string knots;
  // The loop includes KNOT_INTERVALS itself, since that many intervals need one knot more.
  for (int i = 0; i <= KNOT_INTERVALS; ++i) knots += std::to_string(i) + " 0 " + std::to_string(i % 2) + "\n";
  // The added line would be refused as a bad number if it were read, so exit status 0 shows that
  // the tool stops after its configured knots.
  dir.write("cd.data", knots + "not read\n");
  const child_result result = testsupport::run_program(KNOTCURVE_PROGRAM, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  EXPECT_EQ(samples.back().abscissa, running_sum(0.0f, static_cast<float>(KNOT_INTERVALS)).back());
}

// Everything a terminal shows of a run whose standard output and error both go to it:
// a pseudo-terminal read to its end after the run.
std::string shown_on_a_terminal(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  int terminal = -1;
  int device = -1;
  // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
  // string returned, in which the caller then finds neither text.
  if (::openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return {};
  }
  // The exit status is known when this returns, so the run is over before the first read below.
  // What it wrote waits in the pseudo-terminal's buffer, so runs shown this way must stay short:
  // 40 records of 35 bytes are 1400.
  const child_result result = testsupport::run_program(
      KNOTCURVE_PROGRAM, dir.path(),
      [device] {
        if (::dup2(device, STDOUT_FILENO) < 0 || ::dup2(device, STDERR_FILENO) < 0) ::_exit(126);
      },
      arguments);
  ::close(device);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    // Two seconds without output also end the reading, so a descriptor of the device left open
    // somewhere cannot hang the test.
    if (::poll(&ready, 1, 2000) <= 0) break;
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the run's side is closed and everything is read
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(terminal);
  return shown;
}

// The file has five knots and two intervals use three, so the notice speaks of 2 more. The curve
// and the notice share the terminal, and the order must hold for each way of handing over the
// output, since a notice written before the last block was out would land inside the curve.
TEST(Knotcurve, TheNoticeOfMoreKnotsFollowsTheWholeCurveOnATerminal) {
  scratch_dir dir;
  dir.write("cd.data", "0 0 0\n1 0 1\n2 0 0\n3 0 1\n4 0 0\n");
  const std::vector<std::string> base = {"--knot-intervals=2", "--samples=40", "--output=-"};
  const std::vector<std::string> handovers[] = {{}, {"--output-blocks"}, {"--output-blocks", "--threads=3"}};
  for (const std::vector<std::string>& handover : handovers) {
    SCOPED_TRACE(testing::PrintToString(handover));
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), handover.begin(), handover.end());
    const std::string shown = shown_on_a_terminal(dir, arguments);
    // The last of the running samples, just before the third knot.
    const std::size_t last_record = shown.find("1.95121872");
    const std::size_t notice = shown.find("knotcurve: 'cd.data' holds 2 more knots");
    ASSERT_NE(last_record, std::string::npos) << shown;
    // Both positions are checked before they are compared: npos is the largest size_t, so a
    // missing notice would otherwise count as coming after the last record.
    ASSERT_NE(notice, std::string::npos) << shown;
    EXPECT_LT(last_record, notice) << shown;
    // The terminal may put a carriage return before each newline, which leaves the number of
    // newlines the same.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 41) << "40 records and the notice:\n" << shown;
  }
}

}  // namespace
