#include "knotcurve/curve_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "knotcurve/spline.h"
#include "testsupport.h"
#include "textrec/number_parse.h"

namespace {

using knotcurve::run_knotcurve;
using knotcurve::spline_value;
using testsupport::child_result;
using testsupport::scratch_dir;

struct sample {
  float abscissa;
  float value;
};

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

child_result run(const scratch_dir& dir, std::int32_t n) {
  return testsupport::run_in_child(dir.path(), [n] {
    knotcurve::run_options options;
    options.knot_intervals = n;
    run_knotcurve(options);
  });
}

// The running abscissae the tool must write.
std::vector<float> running_sum(float first, float last) {
  const float step = (last - first) / 10000.0f;
  std::vector<float> abscissae;
  float x = first;
  for (int s = 0; s < 9999; ++s) abscissae.push_back(x = x + step);
  return abscissae;
}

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
  EXPECT_EQ(content.size(), 9999u * 35);
  const std::vector<float> abscissae = running_sum(0.0f, 1.0f);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    ASSERT_EQ(samples[s].abscissa, abscissae[s]) << "sample " << s + 1;
    ASSERT_EQ(samples[s].value, samples[s].abscissa) << "sample " << s + 1;
  }
  EXPECT_EQ(samples.front().abscissa, 0.0001f);
  EXPECT_EQ(content.substr(content.size() - 35, 17), "  0.999953568    ") << "a running sum, not 0.9999";
}

TEST(Knotcurve, ThreeKnotsFollowTheCubic) {
  scratch_dir dir;
  dir.write("cd.data", "0 0 0\n1 0 1\n2 0 0\n");
  const child_result result = run(dir, 2);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  for (const sample& s : samples_of(dir.read("pq.data"))) {
    const double u = s.abscissa <= 1.0f ? s.abscissa : 2.0 - s.abscissa;
    ASSERT_NEAR(s.value, 1.5 * u - 0.5 * u * u * u, 1e-6) << s.abscissa;
  }
}

TEST(Knotcurve, UnitStepWritesTheIntegersAndSamplesOnAKnotUseTheIntervalStartingThere) {
  scratch_dir dir;
  const std::vector<float> x = {0, 3000, 5000, 10000};
  const std::vector<float> y = {2.63f, -6.87f, -5.09f, -6.59f};
  dir.write("cd.data", "0 0 2.63\n3000 0 -6.87\n5000 0 -5.09\n10000 0 -6.59\n");
  std::vector<float> p(4);
  knotcurve::cubic_spline(3, x.data(), y.data(), p.data());
  const float ending_there = spline_value(1, 5000, x.data(), y.data(), p.data());
  const float starting_there = spline_value(2, 5000, x.data(), y.data(), p.data());
  ASSERT_NE(ending_there, starting_there) << "the fixture must tell the two intervals apart";

  const child_result result = run(dir, 3);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  for (std::size_t s = 0; s < samples.size(); ++s) ASSERT_EQ(samples[s].abscissa, static_cast<float>(s + 1));
  EXPECT_EQ(samples[2999].value, spline_value(1, 3000, x.data(), y.data(), p.data()));
  EXPECT_EQ(samples[4999].value, starting_there);
}

// The curves written from two knot files that must mean the same knots.
void expect_same_curve(const char* knots, const char* same_knots, std::int32_t n) {
  scratch_dir first;
  first.write("cd.data", knots);
  scratch_dir second;
  second.write("cd.data", same_knots);
  ASSERT_EQ(run(first, n).exit_status, 0);
  ASSERT_EQ(run(second, n).exit_status, 0);
  EXPECT_EQ(second.read("pq.data"), first.read("pq.data"));
}

TEST(Knotcurve, ExtraColumnsEntriesAndTheIgnoredNumberChangeNothing) {
  expect_same_curve("0 0 0\n1 0 1\n2 0 0\n", "0 123 0 9 9 9\n1,-4e7,1\n\n2\n 5 0 99\n3 3 3\n", 2);
}

TEST(Knotcurve, UnassignedKnotValuesAreZero) { expect_same_curve("0 0 1\n1 0 0\n", ", 0 1\n1 0 /\n", 1); }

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
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 30);
    std::vector<float> x;
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    while (x.size() < static_cast<std::size_t>(n) + 1) {
      x.push_back(position(random));
      std::sort(x.begin(), x.end());
      x.erase(std::unique(x.begin(), x.end()), x.end());
    }
    // non-decreasing abscissae, landing on knots, between them and past the last one
    std::vector<float> abscissae(x.begin(), x.end());
    for (int i = 0; i < 300; ++i) abscissae.push_back(std::uniform_real_distribution<float>(x.front(), 120.0f)(random));
    std::sort(abscissae.begin(), abscissae.end());

    knotcurve::interval_cursor cursor(n, x.data());
    for (const float a : abscissae) {
      std::int32_t k = 1;  // the scan, numbering knots from 1
      float t = a - x[0];
      while (t >= 0.0f && k <= n) {
        ++k;
        t = a - x[static_cast<std::size_t>(k) - 1];
      }
      const std::int32_t scanned = (t >= 0.0f ? n + 1 : k) - 1;
      ASSERT_EQ(cursor.interval_of(a), std::min(scanned, n) - 1) << "abscissa " << a << ", trial " << trial;
    }
  }
}

// ---- failures

TEST(Knotcurve, MissingKnotFileLeavesTheCurveFileUntouched) {
  scratch_dir dir;
  const child_result missing_both = run(dir, 1);
  EXPECT_EQ(missing_both.exit_status, 2);
  EXPECT_NE(missing_both.err.find("textrec error: cannot open file 'cd.data': No such file or directory\n"),
            std::string::npos)
      << missing_both.err;
  EXPECT_FALSE(dir.exists("pq.data"));
  EXPECT_FALSE(dir.exists("cd.data"));

  dir.write("pq.data", "earlier curve\n");
  EXPECT_EQ(run(dir, 1).exit_status, 2);
  EXPECT_EQ(dir.read("pq.data"), "earlier curve\n");
}

TEST(Knotcurve, UnreadableKnotsLeaveTheCurveFileOpenedButUnwritten) {
  struct knots_case {
    const char* name;
    const char* knots;
    std::int32_t n;
    std::string message;  // the message line, after the library's prefix
  };
  const knots_case cases[] = {
      // too few knots: what was read, what the run needs, how to match them
      {"too few knots", "0 0 0\n1 0 1\n", 2,
       "end of file in 'cd.data' after line 2: read 2 knots, this run needs 3 (2 intervals); "
       "run with --knot-intervals=1 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=1"},
      {"a knot cut short is not counted", "0 0 0\n1 0 1\n2 0 1\n3 0\n", 4,
       "end of file in 'cd.data' after line 4: read 3 knots, this run needs 5 (4 intervals); "
       "run with --knot-intervals=2 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=2"},
      {"one knot makes no curve", "0 0 0\n", 1,
       "end of file in 'cd.data' after line 1: read 1 knot, this run needs 2 (1 interval); "
       "a curve needs at least 2 knots"},
      {"empty knot file", "", 2,
       "'cd.data' is empty: read 0 knots, this run needs 3 (2 intervals); a curve needs at least 2 knots"},
      // a bad value keeps the library's message
      {"a bad ordinate", "0 0 0\n1 0 1\n2 0 y\n", 2,
       "bad real number in item 3 of the record, line 3 of 'cd.data'"},
      {"the ignored number must be a number too", "0 0 0\n\n1 z 1\n2 0 0\n", 2,
       "bad real number in item 2 of the record, line 3 of 'cd.data'"},
      // knots that break the rules
      {"equal abscissae", "0 0 0\n1 0 1\n1 0 0\n", 2,
       "knot 3 of 'cd.data' does not lie to the right of the knot before it"},
      {"decreasing abscissae", "2 0 0\n1 0 1\n0 0 0\n", 2,
       "knot 2 of 'cd.data' does not lie to the right of the knot before it"},
      {"infinite abscissa", "0 0 0\ninf 0 1\n2 0 0\n", 2, "knot 2 of 'cd.data' has an abscissa that is not finite"},
      {"NaN abscissa", "nan 0 0\n1 0 1\n2 0 0\n", 2, "knot 1 of 'cd.data' has an abscissa that is not finite"},
      // an infinity at the end lies to the right of every knot before it
      {"infinite last abscissa", "0 0 0\n1 0 1\ninf 0 0\n", 2, "knot 3 of 'cd.data' has an abscissa that is not finite"},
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
  };
  for (const knots_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir existing;
    existing.write("cd.data", c.knots);
    existing.write("pq.data", "earlier curve\n");
    const child_result result = run(existing, c.n);
    EXPECT_EQ(result.exit_status, 2);
    const std::size_t second_line = result.err.find('\n') + 1;
    EXPECT_TRUE(result.err.substr(0, second_line).ends_with(", file 'cd.data'\n")) << result.err;
    EXPECT_EQ(result.err.substr(second_line), "textrec error: " + c.message + "\n");
    EXPECT_EQ(existing.read("pq.data"), "earlier curve\n");

    scratch_dir fresh;
    fresh.write("cd.data", c.knots);
    EXPECT_EQ(run(fresh, c.n).exit_status, 2);
    EXPECT_EQ(fresh.read("pq.data"), "") << "created empty";
  }
}

TEST(Knotcurve, TheBuiltToolReadsItsConfiguredKnotCount) {
  scratch_dir dir;
  std::string knots;
  for (int i = 0; i <= KNOT_INTERVALS; ++i) knots += std::to_string(i) + " 0 " + std::to_string(i % 2) + "\n";
  dir.write("cd.data", knots + "not read\n");
  const child_result result = testsupport::run_program(KNOTCURVE_PROGRAM, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::vector<sample> samples = samples_of(dir.read("pq.data"));
  ASSERT_EQ(samples.size(), 9999u);
  EXPECT_EQ(samples.back().abscissa, running_sum(0.0f, static_cast<float>(KNOT_INTERVALS)).back());
}

}  // namespace
