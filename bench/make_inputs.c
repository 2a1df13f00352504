// SPDX-License-Identifier: MIT
/* Deterministic inputs for bench/run, from a fixed-seed generator and exact
 * arithmetic only (no libm), so every machine makes the same files.
 *
 *   make_inputs polydisperse NW NROW   wavein.dat, DATA.IN, WAVE.DAT and
 *                                      ml.usrstruct with NW * NROW rows
 *   make_inputs edges                  polydisperse inputs whose values sit on the
 *                                      edges of the field rule
 *   make_inputs knotcurve N            cd.data with N + 1 knots
 *   make_inputs wide-knots N           cd.data with N + 1 knots at the whole numbers
 *                                      0 to N, increasing in single precision up to
 *                                      N = 2^24 (the knots of "knotcurve N" crowd
 *                                      together past 8192)
 *   make_inputs abscissae N KNOTS      at.data with N increasing abscissae across the
 *                                      range of the knots of "knotcurve KNOTS"
 *
 * Files go to the current directory. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state = 0x9e3779b97f4a7c15u;

/* splitmix64 */
static uint64_t next_bits(void) {
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

/* Uniform in [0, 1). */
static double uniform(void) { return (double)(next_bits() >> 11) * 0x1.0p-53; }

/* A magnitude spread over the decades lo..hi - 1: a mantissa in [1, 10) times a
 * whole power of ten. */
static double spread(int lo, int hi) {
  int decade = lo + (int)(next_bits() % (uint64_t)(hi - lo));
  double value = 1 + 9 * uniform();
  for (; decade > 0; --decade) value *= 10;
  for (; decade < 0; ++decade) value /= 10;
  return value;
}

static double signed_spread(int lo, int hi) { return (next_bits() & 1) ? -spread(lo, hi) : spread(lo, hi); }

/* Written as data files usually are: mostly full precision, some short. */
static void put_value(FILE *out, double v, const char *separator) {
  fprintf(out, (next_bits() % 4) ? "%.9g%s" : "%.4g%s", v, separator);
}

static FILE *create(const char *name) {
  FILE *f = fopen(name, "w");
  if (!f) {
    perror(name);
    exit(1);
  }
  return f;
}

static void finish(FILE *f, const char *name) {
  if (ferror(f) || fclose(f) != 0) {
    perror(name);
    exit(1);
  }
}

/* Particle rows: a radius from 0.001 to 100 (so the size parameter falls in both
 * notations), a position over eight decades with some particles on a plane, a
 * refractive index, an absorption from 1e-9 to 1 and a density from 1e6 to 1e12. */
static void write_headers(long nw, long nrow) {
  FILE *f = create("wavein.dat");
  fprintf(f, "1.0 1.0 %ld\n", nw);
  finish(f, "wavein.dat");
  f = create("DATA.IN");
  fprintf(f, "1.0 %ld\n", nrow);
  finish(f, "DATA.IN");
}

static void make_polydisperse(long nw, long nrow) {
  write_headers(nw, nrow);
  FILE *f = create("WAVE.DAT");
  for (long i = 0; i < nw; ++i) fprintf(f, "%.4f\n", 0.3 + 2.2 * (double)i / (double)nw);
  finish(f, "WAVE.DAT");

  f = create("ml.usrstruct");
  for (long row = 0; row < nw * nrow; ++row) {
    put_value(f, spread(-3, 2), " ");
    put_value(f, signed_spread(-4, 4), " ");
    put_value(f, signed_spread(-4, 4), " ");
    if (next_bits() % 8 == 0)
      fputs((next_bits() & 1) ? "-0.0 " : "0 ", f);
    else
      put_value(f, signed_spread(-4, 4), " ");
    fprintf(f, "%.4f ", 1.33 + 0.5 * uniform());
    put_value(f, spread(-9, 0), " ");
    put_value(f, spread(6, 12), "\n");
  }
  finish(f, "ml.usrstruct");
}

/* Two wavelengths over rows of values on the edges of the notations: the Real
 * nearest 0.1 and the one below, the largest Real below 10^9 and 10^9, the extremes
 * of the range, signed zeros, infinities and NaN. */
static void make_edges(void) {
  static const char *const rows[] = {
      "0.1 0.1 -0.1 0.099999994 -0.099999994 1e9 -1e9",
      "999999936 -999999936 999999.94 9.9999995 0.99999994 1 -1",
      "3.40282347e38 -3.40282347e38 1.17549435e-38 1.4e-45 -1.4e-45 0 -0",
      "Infinity -Infinity inf NaN -NaN nan 6.284",
      "1.5e-3 123456.7 10000 1e8 0.01 1e-5 -1e10",
  };
  const long nrow = (long)(sizeof rows / sizeof rows[0]);
  write_headers(2, nrow);
  FILE *f = create("WAVE.DAT");
  fputs("1.0\n0.5\n", f);
  finish(f, "WAVE.DAT");
  f = create("ml.usrstruct");
  for (int pass = 0; pass < 2; ++pass)
    for (long row = 0; row < nrow; ++row) fprintf(f, "%s\n", rows[row]);
  finish(f, "ml.usrstruct");
}

/* Knots 0.001 apart with some jitter, strictly increasing as Reals too; the
 * ordinate a random walk, the ignored column a weight. */
static void make_knotcurve(long n) {
  FILE *f = create("cd.data");
  double y = 0;
  for (long i = 0; i <= n; ++i) {
    const double x = ((double)i + 0.25 + 0.5 * uniform()) * 0.001;
    const double weight = 0.5 + uniform();
    y += uniform() - 0.5;
    fprintf(f, "%.9g %.3g %.9g\n", x, weight, y);
  }
  finish(f, "cd.data");
}

static void make_wide_knots(long n) {
  FILE *f = create("cd.data");
  double y = 0;
  for (long i = 0; i <= n; ++i) {
    const double weight = 0.5 + uniform();
    y += uniform() - 0.5;
    fprintf(f, "%ld %.3g %.9g\n", i, weight, y);
  }
  finish(f, "cd.data");
}

static void make_abscissae(long n, long knots) {
  FILE *f = create("at.data");
  const double last = (double)knots * 0.001;
  for (long i = 0; i < n; ++i) fprintf(f, "%.9g\n", ((double)i + uniform()) / (double)n * last);
  finish(f, "at.data");
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "polydisperse") == 0) {
    make_polydisperse(atol(argv[2]), atol(argv[3]));
  } else if (argc == 2 && strcmp(argv[1], "edges") == 0) {
    make_edges();
  } else if (argc == 3 && strcmp(argv[1], "knotcurve") == 0) {
    make_knotcurve(atol(argv[2]));
  } else if (argc == 3 && strcmp(argv[1], "wide-knots") == 0) {
    make_wide_knots(atol(argv[2]));
  } else if (argc == 4 && strcmp(argv[1], "abscissae") == 0) {
    make_abscissae(atol(argv[2]), atol(argv[3]));
  } else {
    fputs("usage: make_inputs polydisperse NW NROW | edges | knotcurve N | wide-knots N | abscissae N KNOTS\n", stderr);
    return 1;
  }
  return 0;
}
