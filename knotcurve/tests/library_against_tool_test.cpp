// SPDX-License-Identifier: MIT
// The curve library's public API against knotcurve's bytes: each quantity evaluated on
// its own (values, derivatives, integral) and put together into the tool's records
// must give the very bytes of the examples' expected outputs and of the tool's runs on
// random knots, for every method, end condition and outside rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "knotcurve/curve_sampler.h"
#include "testsupport.h"
#include "textrec/curve.h"
#include "textrec/textrec.h"

namespace {

using testsupport::scratch_dir;

// Element k of x and of y describes the same knot. Nothing in the struct enforces this, so code
// that fills it must push to both vectors together.
template <typename Real>
struct basic_knot_table {
  std::vector<Real> x;
  std::vector<Real> y;
};
using knot_table = basic_knot_table<float>;

// At most `limit` knots (abscissa, a value not used, ordinate) of a file.
knot_table read_knots(const std::string& path, std::size_t limit) {
  textrec::text_file file = textrec::open_existing_read_only(path);
  knot_table knots;
  // The loop stops at `limit` knots or at the first record that does not read as ok. End of file
  // and a malformed record are not told apart here: both simply end the table.
  while (knots.x.size() < limit) {
    float x = 0.0f;
    float y = 0.0f;
    // The three targets consume three fields of the record, and the middle one is discarded. The
    // knot is stored only after the status is known, so a half-read record never enters the table.
    if (textrec::read_record_with_status(file, {x, textrec::ignored_real, y}) != textrec::read_status::ok) break;
    knots.x.push_back(x);
    knots.y.push_back(y);
  }
  return knots;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened yields an empty
// string instead of an error, so it shows up as a mismatch against non-empty output.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> read_abscissae(const std::string& path) {
  textrec::text_file file = textrec::open_existing_read_only(path);
  std::vector<float> at;
  float a = 0.0f;
  while (textrec::read_record_with_status(file, {a}) == textrec::read_status::ok) at.push_back(a);
  return at;
}

// The records of the curve at `at`, each column from an evaluation of its own quantity,
// written to `path` as the tool writes them.
template <typename Real>
void write_library_records(const textrec::basic_curve<Real>& curve, const std::vector<Real>& at, bool derivatives,
                           bool integral, const std::string& path) {
  // Each call evaluates one quantity at all abscissae in a separate pass, so every column tests
  // its own path through the library rather than one combined evaluation.
  const auto column = [&](textrec::curve_quantity quantity) { return curve.evaluate(quantity, at); };
  const std::vector<Real> values = column(textrec::curve_quantity::value);
  // With the flag off, a copy of the values merely fills the variable. It is never written,
  // because the loop below tests the same flag before reading it.
  const std::vector<Real> first = derivatives ? column(textrec::curve_quantity::first_derivative) : values;
  const std::vector<Real> second = derivatives ? column(textrec::curve_quantity::second_derivative) : values;
  const std::vector<Real> integrals = integral ? column(textrec::curve_quantity::integral) : values;
  textrec::text_file out = textrec::open_or_create(path);
  for (std::size_t i = 0; i < at.size(); ++i) {
    // The field order is fixed: abscissa, value, both derivatives, integral. With both flags set a
    // record has five fields; with the integral alone it has three, the integral following the
    // value directly.
    std::vector<Real> record{at[i], values[i]};
    if (derivatives) record.insert(record.end(), {first[i], second[i]});
    if (integral) record.push_back(integrals[i]);
    textrec::write_record(out, record);
  }
  // The callers read the file back as soon as this returns, so it has to be closed here.
  textrec::close_text_file(out);
}

// The table must hold at least one knot, since front() and back() are undefined on an empty
// vector. The grid hands out its abscissae one after another through next(), and zero samples give
// an empty result.
std::vector<float> grid_of(const knot_table& knots, const knotcurve::run_options& options) {
  knotcurve::sample_grid grid(knots.x.front(), knots.x.back(), options);
  std::vector<float> at;
  for (std::int32_t s = 0; s < options.samples; ++s) at.push_back(grid.next());
  return at;
}

struct example {
  const char* directory;
  std::size_t knot_limit;
  // Used only when `at` is null, as the abscissae file sets the number of records otherwise.
  std::int32_t samples;
  textrec::curve_options curve;
  bool derivatives;
  bool integral;
  const char* at;  // the abscissae file, or null for the grid
};

// Empty braces leave the curve options at their defaults, which is what the first and the natural
// entries test. The first entry also caps the table at 5 knots, so later records of its file stay
// unread.
const example examples[] = {
    {"knotcurve", 5, 9999, {}, false, false, nullptr},
    {"knotcurve-clamped", 1000, 199, {.ends = {textrec::curve_end::clamped, 0.5f, -2.0f}}, true, true, nullptr},
    {"knotcurve-not-a-knot", 1000, 199, {.ends = {textrec::curve_end::not_a_knot}}, true, true, nullptr},
    {"knotcurve-periodic", 1000, 199, {.ends = {textrec::curve_end::periodic}}, true, true, nullptr},
    {"knotcurve-natural", 1000, 199, {}, true, true, nullptr},
    {"knotcurve-pchip", 1000, 199, {.method = textrec::curve_method::pchip}, true, true, nullptr},
    {"knotcurve-steffen", 1000, 199, {.method = textrec::curve_method::steffen}, true, true, nullptr},
    {"knotcurve-makima", 1000, 199, {.method = textrec::curve_method::makima}, true, true, nullptr},
    {"knotcurve-at",
     1000,
     0,
     {.method = textrec::curve_method::pchip, .outside = textrec::outside_rule::hold},
     false,
     true,
     "at.data"},
};

TEST(CurveLibrary, GivesTheExamplesExpectedBytes) {
  for (const example& e : examples) {
    SCOPED_TRACE(e.directory);
    const std::string directory = std::string(EXAMPLES_DIR) + "/" + e.directory;
    const knot_table knots = read_knots(directory + "/cd.data", e.knot_limit);
    const textrec::curve curve(knots.x, knots.y, e.curve);
    knotcurve::run_options options;
    options.samples = e.samples;
    // Only one source is touched: when a file is named, no grid is built and options.samples plays
    // no part.
    const std::vector<float> at = e.at ? read_abscissae(directory + "/" + e.at) : grid_of(knots, options);
    const scratch_dir dir;
    write_library_records(curve, at, e.derivatives, e.integral, dir / "pq.data");
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both files, up to
    // 9999 records each. The trace names the example, and the loop goes on to the next one.
    EXPECT_TRUE(dir.read("pq.data") == file_bytes(directory + "/expected/pq.data"));
  }
}

// The two strings go to the tool's command line and `curve` goes to the library, so they must
// describe the same fit.
struct fit {
  const char* method;
  const char* boundary;
  textrec::curve_options curve;  // in double precision with the same (exact) end slopes
};

// The slopes 0.5 and -2 are exact in binary, so the float here and the text parsed in double
// precision agree. A slope such as 0.1 would not do: 0.1f widened to double differs from 0.1 read
// as a double.
const fit fits[] = {
    {"spline", "natural", {}},
    {"spline", "clamped=0.5,-2", {.ends = {textrec::curve_end::clamped, 0.5f, -2.0f}}},
    {"spline", "not-a-knot", {.ends = {textrec::curve_end::not_a_knot}}},
    {"spline", "periodic", {.ends = {textrec::curve_end::periodic}}},
    {"pchip", "natural", {.method = textrec::curve_method::pchip}},
    {"steffen", "natural", {.method = textrec::curve_method::steffen}},
    {"makima", "natural", {.method = textrec::curve_method::makima}},
};

template <typename Real>
std::string records_text(const std::vector<Real>& values) {
  std::string text;
  for (const Real v : values) text += textrec::real_text(v) + "\n";
  return text;
}

// Random knots whose widths and ordinates use every bit of the element type, with
// abscissae in any order inside the knots (and, but for outside_rule::error, beyond
// them); the tool run with --at on them (and `precision`), and the library, must write
// the same bytes.
template <typename Real>
void expect_the_tools_bytes_on_random_knots(std::uint32_t seed, const char* precision) {
  // The fixed seed repeats the same draws on every run with a given standard library. The
  // distributions may differ between libraries, which does no harm, as tool and library code get
  // the same numbers.
  std::mt19937 random(seed);
  std::uniform_real_distribution<Real> width(0.25, 1.0);
  std::uniform_real_distribution<Real> ordinate(-10.0, 10.0);
  const textrec::outside_rule rules[] = {textrec::outside_rule::extend, textrec::outside_rule::hold,
                                         textrec::outside_rule::nan, textrec::outside_rule::error};
  // 3 rounds of 7 fits under 4 rules make 84 runs of the tool for each precision.
  for (int round = 0; round < 3; ++round) {
    basic_knot_table<Real> knots;
    // The remainder is 0 to 29, so there are 2 to 31 knots; two is the least that encloses an
    // interval.
    const std::size_t count = 2 + random() % 30;
    Real x = Real(-3) + width(random);
    for (std::size_t k = 0; k < count; ++k) {
      knots.x.push_back(x);
      knots.y.push_back(ordinate(random));
      // Each step is at least 0.25, which keeps the abscissae strictly increasing.
      x = x + width(random);
    }
    for (const fit& f : fits) {
      basic_knot_table<Real> used = knots;
      // A periodic curve has to end at the ordinate it started from. The change is made to a copy,
      // so the other fits keep the random last ordinate.
      if (f.curve.ends.kind == textrec::curve_end::periodic) used.y.back() = used.y.front();
      for (const textrec::outside_rule rule : rules) {
        SCOPED_TRACE(std::string(f.method) + " " + f.boundary + " " + std::string(textrec::name_of(rule)) +
                     ", knots: " + std::to_string(count));
        // Under the error rule the draws must stay within the knots for the run to succeed.
        // Otherwise knots from -2 to -1.5, say, give draws from -4 to 0.5.
        const Real margin = rule == textrec::outside_rule::error ? 0 : 2;
        std::uniform_real_distribution<Real> place(used.x.front() - margin, used.x.back() + margin);
        // Starting from the knots themselves makes the test hit every knot exactly, both ends
        // included, where neighbouring pieces meet.
        std::vector<Real> at(used.x);
        for (int i = 0; i < 50; ++i) at.push_back(place(random));
        std::shuffle(at.begin(), at.end(), random);

        const scratch_dir dir;
        std::string cd;
        // The 0 fills the second column, which the tool does not use when --columns is absent.
        for (std::size_t k = 0; k < count; ++k) {
          cd += textrec::real_text(used.x[k]) + " 0 " + textrec::real_text(used.y[k]) + "\n";
        }
        dir.write("cd.data", cd);
        dir.write("at.data", records_text(at));
        const std::string method = std::string("--method=") + f.method;
        const std::string boundary = std::string("--boundary=") + f.boundary;
        const std::string outside = "--outside=" + std::string(textrec::name_of(rule));
        // The option strings are built before the child starts and outlive the call, so the
        // pointers in argv stay valid until execv. If execv fails, _exit ends the child with 127
        // without running the test program's exit handlers.
        const testsupport::child_result tool = testsupport::run_in_child(dir.path(), [&] {
          const char* const argv[] = {
              KNOTCURVE_PROGRAM, "--knot-intervals=all", "--at=at.data",  "--derivatives", "--integral",
              method.c_str(),    boundary.c_str(),       outside.c_str(), precision,       nullptr};
          ::execv(KNOTCURVE_PROGRAM, const_cast<char* const*>(argv));
          ::_exit(127);
        });
        // A failed run leaves nothing worth comparing; ASSERT returns from this function and so
        // drops the remaining rounds too.
        ASSERT_EQ(tool.exit_status, 0) << tool.err;

        // The fit holds its slopes as float, so the options are rebuilt in Real, and the rule of
        // this pass takes the place of the fit's own.
        const textrec::basic_curve_options<Real> options{
            .method = f.curve.method,
            .ends = {f.curve.ends.kind, f.curve.ends.start_slope, f.curve.ends.end_slope},
            .outside = rule};
        const textrec::basic_curve<Real> curve(used.x, used.y, options);
        // Both flags are true to match --derivatives and --integral in the tool's arguments.
        write_library_records(curve, at, true, true, dir / "library.data");
        EXPECT_TRUE(dir.read("library.data") == dir.read("pq.data"));
      }
    }
  }
}

TEST(CurveLibrary, GivesTheToolsBytesOnRandomKnots) {
  // The template argument and the precision option must name the same type, or the two sides would
  // compute in different arithmetic.
  expect_the_tools_bytes_on_random_knots<float>(20261218, "--precision=single");
}

// The same in double precision: the tool's fields of 17 digits give every double back.
TEST(CurveLibrary, GivesTheToolsBytesOnRandomKnotsInDoublePrecision) {
  expect_the_tools_bytes_on_random_knots<double>(20270104, "--precision=double");
}

}  // namespace
