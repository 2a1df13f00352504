// SPDX-License-Identifier: MIT
// knotcurve --threads=N against the one-thread run of the same command: the same bytes
// on random knots of every line shape the reader takes, and the same first failure
// (status and message) for a bad record on either side of each place where the input
// is cut among the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::child_result;
using testsupport::scratch_dir;

const unsigned thread_counts[] = {2, 3, 8};

struct run_outcome {
  child_result result;
  std::string curve;  // pq.data, or empty when the run wrote none
};

run_outcome run_knotcurve(const scratch_dir& dir, std::vector<std::string> arguments, unsigned threads) {
  if (dir.exists("pq.data")) std::remove((dir / "pq.data").c_str());
  arguments.push_back("--threads=" + std::to_string(threads));
  run_outcome run{testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(), {}, arguments), {}};
  if (dir.exists("pq.data")) run.curve = dir.read("pq.data");
  return run;
}

// The one-thread run, which each other count must match.
run_outcome expect_same_run(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  run_outcome one = run_knotcurve(dir, arguments, 1);
  for (const unsigned threads : thread_counts) {
    SCOPED_TRACE("--threads=" + std::to_string(threads));
    const run_outcome many = run_knotcurve(dir, arguments, threads);
    EXPECT_EQ(many.result.exit_status, one.result.exit_status);
    EXPECT_EQ(many.result.signal, 0);
    EXPECT_EQ(many.result.err, one.result.err);
    EXPECT_TRUE(many.curve == one.curve) << "the curve differs from the one-thread run's";
  }
  return one;
}

std::string shortest(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Knots whose widths use every bit of the significand, most on plain lines, some in
// every other shape the reader takes: a record over two lines, separators, a value
// passed over after the record, blank lines, a slash ending a record early; one line
// in `odd_every` (0: none) is of another shape.
std::string random_knot_text(std::mt19937& random, std::size_t knots, int odd_every) {
  std::uniform_real_distribution<float> width(0.001f, 1.0f);
  std::uniform_real_distribution<float> ordinate(-1000.0f, 1000.0f);
  std::uniform_int_distribution<int> shape(0, odd_every == 0 ? 0 : 5 * odd_every - 1);
  std::string text;
  float x = -1.0f;
  for (std::size_t k = 0; k < knots; ++k) {
    const float next = x + width(random);
    x = next > x ? next : std::nextafter(x, 2.0f * x + 1.0f);
    const std::string a = shortest(x);
    const std::string y = shortest(ordinate(random));
    switch (odd_every == 0 ? -1 : shape(random)) {
      case 0:
        text += a + " 0\n" + y + "\n";
        break;
      case 1:
        text += a + ", 0, " + y + "\n";
        break;
      case 2:
        text += a + " 0 " + y + " 12.5\n";
        break;
      case 3:
        text += "\n  \n" + a + "\t0\t" + y + "\n";
        break;
      case 4:
        text += a + " 7 " + y + " /\n";
        break;
      default:
        text += a + " 0 " + y + "\n";
        break;
    }
  }
  return text;
}

TEST(Threads, GiveTheOneThreadBytesOnRandomKnots) {
  std::mt19937 random(20261219);
  // Large enough for several stretches of input a thread, and for many blocks of records.
  const std::string plain_knots = random_knot_text(random, 180000, 0);
  const std::string mixed_knots = random_knot_text(random, 180000, 200);
  scratch_dir dir;
  std::string at;
  std::uniform_real_distribution<float> abscissa(-1.5f, 40000.0f);
  for (int i = 0; i < 70000; ++i) at += shortest(abscissa(random)) + (i % 97 == 0 ? ",\n" : "\n");
  dir.write("at.data", at);
  const std::vector<std::string> cases[] = {
      {"--knot-intervals=all", "--samples=70001"},
      {"--knot-intervals=all", "--samples=70001", "--derivatives", "--integral"},
      {"--knot-intervals=all", "--samples=9999", "--grid=exact", "--method=pchip"},
      {"--knot-intervals=all", "--at=at.data", "--derivatives"},
      {"--knot-intervals=all", "--at=at.data", "--integral", "--method=makima"},
      {"--knot-intervals=123456", "--samples=5000"},  // the last knot read lies inside a stretch
      {"--knot-intervals=all", "--samples=100", "--outside=error", "--at=at.data"},
      {"--knot-intervals=all", "--samples=70001", "--derivatives", "--integral", "--precision=double"},
      {"--knot-intervals=all", "--at=at.data", "--integral", "--method=makima", "--precision=double"},
      {"--knot-intervals=123456", "--samples=5000", "--method=steffen", "--precision=double"},
  };
  for (const std::string* knots : {&plain_knots, &mixed_knots}) {
    SCOPED_TRACE(knots == &plain_knots ? "plain lines" : "lines of every shape");
    dir.write("cd.data", *knots);
    for (const std::vector<std::string>& arguments : cases) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      expect_same_run(dir, arguments);
    }
  }
}

// Lines of one length, so that the lines where the input is cut among T threads are
// known: read in one stretch, it is cut into P = 4T pieces, piece p beginning on the line
// after the one holding byte (size / P) * p.
constexpr std::size_t line_count = 3000;
constexpr std::size_t line_length = 3 * 14;  // three fields of 13 characters and blanks

std::string fixed_line(std::size_t k, const std::string& middle = "+0.000000e+00", const std::string& ordinate = {}) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.6e %s %s\n", static_cast<double>(k) * 0.5, middle.c_str(),
                (ordinate.empty() ? std::string(k % 2 == 0 ? "+1.000000e+00" : "-2.500000e-01") : ordinate).c_str());
  return text;
}

// The lines (from 1) on either side of the cuts among `threads` threads that begin the
// pieces 4, 8, ... (T - 1 of the 4T - 1 cuts: the library's own test meets every cut).
std::vector<std::size_t> lines_at_cuts(unsigned threads) {
  std::vector<std::size_t> lines;
  const std::size_t size = line_count * line_length;
  const std::size_t pieces = 4 * threads;
  for (unsigned t = 1; t < threads; ++t) {
    const std::size_t first = (size / pieces * 4 * t) / line_length + 2;
    lines.push_back(first - 1);
    lines.push_back(first);
  }
  return lines;
}

TEST(Threads, NameTheOneThreadFirstFailureAtEveryCut) {
  ASSERT_EQ(fixed_line(0).size(), line_length);
  // What takes the place of the line at k (and of the next, for a record over two
  // lines): lines of the same length.
  struct fault {
    const char* name;
    std::string (*lines)(std::size_t k);
    std::size_t count;
  };
  const fault faults[] = {
      {"a bad value passed over", [](std::size_t k) { return fixed_line(k, "+0.00000Oe+00"); }, 1},
      {"a bad ordinate", [](std::size_t k) { return fixed_line(k, "+0.000000e+00", "+1.0000O0e+00"); }, 1},
      {"separators inside a value", [](std::size_t k) { return fixed_line(k, "+0.000000e;;0"); }, 1},
      {"a record over two lines, in place of two knots",  // not a failure
       [](std::size_t k) {
         const std::string line = fixed_line(k);
         std::string two = line.substr(0, 27) + std::string(line_length - 28, ' ') + "\n";
         return two + line.substr(28, 13) + std::string(line_length - 14, ' ') + "\n";
       },
       2},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    std::vector<std::size_t> places = {1, 2, line_count - 1};
    for (const unsigned threads : thread_counts) {
      for (const std::size_t line : lines_at_cuts(threads)) places.push_back(line);
    }
    for (const std::size_t place : places) {
      SCOPED_TRACE("line " + std::to_string(place));
      std::string text;
      for (std::size_t k = 1; k <= line_count; ++k) {
        if (k == place) {
          text += f.lines(k);
          k += f.count - 1;
        } else {
          text += fixed_line(k);
        }
      }
      ASSERT_EQ(text.size(), line_count * line_length);
      scratch_dir dir;
      dir.write("cd.data", text);
      expect_same_run(dir, {"--knot-intervals=all", "--samples=50"});
    }
  }
}

// The check of every value runs in blocks of 65536 abscissae taken by the threads as
// each finishes one, into a ring of two slots a thread that is emptied in order: bad
// values on either side of each block's edge, in a block after the ring wrapped (at two
// and three threads), and two at once, where the later block may finish first.
TEST(Threads, NameTheOneThreadFirstBadValueAtEveryBlockEdge) {
  constexpr std::size_t block = 65536;
  constexpr std::size_t count = 7 * block + 100;  // the ring of three threads wraps
  scratch_dir dir;
  // The integral passes the largest single-precision value after 3.4: an abscissa of
  // 3.9 makes a value the run may not write, one of 0.5 a good one.
  dir.write("cd.data", "0 0 1e38\n1 0 1e38\n2 0 1e38\n3 0 1e38\n4 0 1e38\n");
  const std::vector<std::size_t> bad_sets[] = {
      {},
      {1},
      {block},
      {block + 1},
      {2 * block},
      {2 * block + 1},
      {4 * block + 1},  // the first block after two threads' ring wrapped
      {6 * block + 1},  // after three threads' ring wrapped
      {count},
      {3 * block + 2, 5 * block + 7},
      {block + 5, 1 * block + 6, 6 * block + 100},
  };
  for (const std::vector<std::size_t>& bad : bad_sets) {
    SCOPED_TRACE("bad abscissae " + testing::PrintToString(bad));
    std::string at;
    at.reserve(4 * count);
    for (std::size_t i = 1; i <= count; ++i) {
      at += std::find(bad.begin(), bad.end(), i) != bad.end() ? "3.9\n" : "0.5\n";
    }
    dir.write("at.data", at);
    const run_outcome one = expect_same_run(dir, {"--knot-intervals=all", "--at=at.data", "--integral"});
    if (bad.empty()) {
      EXPECT_EQ(one.result.exit_status, 0) << one.result.err;
    } else {
      EXPECT_NE(one.result.err.find("integral at abscissa " + std::to_string(bad.front()) + " of 'at.data' (3.9"),
                std::string::npos)
          << one.result.err;
    }
  }
}

TEST(Threads, AreAUsageErrorOutsideOneTo256) {
  scratch_dir dir;
  for (const char* value : {"0", "-1", "257", "x", "", "2.5"}) {
    SCOPED_TRACE(value);
    const child_result result =
        testsupport::run_program(KNOTCURVE_PROGRAM, dir.path(), {}, {std::string("--threads=") + value});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("--threads"), std::string::npos) << result.err;
    EXPECT_FALSE(dir.exists("pq.data"));
  }
}

TEST(Threads, NoneStartsWithoutTheOption) {
  std::mt19937 random(20270104);
  scratch_dir dir;
  dir.write("cd.data", random_knot_text(random, 40000, 0));
  dir.write("at.data", "0.5\n1.5\n2.5\n");
  // What the program starts before main (a sanitizer's own thread) is in every count.
  const testsupport::thread_count bare =
      testsupport::count_threads_started(KNOTCURVE_PROGRAM, dir.path(), {"--version"});
  SKIP_IF_CHILD_SKIPPED(bare.run);
  ASSERT_EQ(bare.run.exit_status, 0) << bare.run.err;
  const std::vector<std::string> runs[] = {
      {"--knot-intervals=all"},
      {"--knot-intervals=all", "--output-blocks"},
      {"--knot-intervals=all", "--output=-", "--output-blocks"},
      {"--knot-intervals=all", "--at=at.data", "--derivatives", "--integral"},
      {"--knot-intervals=all", "--threads=1", "--output-blocks"},
      {"--knot-intervals=all", "--check"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const testsupport::thread_count counted =
        testsupport::count_threads_started(KNOTCURVE_PROGRAM, dir.path(), arguments);
    EXPECT_EQ(counted.run.exit_status, 0) << counted.run.err;
    EXPECT_EQ(counted.threads, bare.threads);
  }
  // The count sees the threads of a run that starts them.
  const testsupport::thread_count threaded =
      testsupport::count_threads_started(KNOTCURVE_PROGRAM, dir.path(), {"--knot-intervals=all", "--threads=3"});
  EXPECT_EQ(threaded.run.exit_status, 0) << threaded.run.err;
  EXPECT_GE(threaded.threads, bare.threads + 3);
}

}  // namespace
