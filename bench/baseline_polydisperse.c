// SPDX-License-Identifier: MIT
/* polydisperse written plainly with stdio, the yardstick of bench/run.
 *
 * It writes the same bytes as polydisperse on clean input: the headers as the tool
 * reads them, one wavelength per line of WAVE.DAT, and at least nw * nrow rows of
 * exactly seven reals, one row per line, in ml.usrstruct. Nothing else is handled:
 * any other input ends it with status 2. Like polydisperse, it writes each row once
 * to standard output and once to the wavelength's table. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

enum { row_values = 7 };

/* One blank and the 16-character field of v. glibc's printf rounds from the exact
 * binary value, ties to even, as the field rule asks. */
static void put_field(FILE *out, float v) {
  const double m = fabs((double)v);
  if (isnan(v)) {
    fprintf(out, " %16s", "NaN");
  } else if (isinf(v)) {
    fprintf(out, " %16s", v < 0 ? "-Infinity" : "Infinity");
  } else if (v == 0) {
    fprintf(out, " %12s    ", signbit(v) ? "-0.00000000" : "0.00000000");
  } else if (m >= (double)0.1f && m < 1e9) {
    int integer_digits = 0;
    for (double power = 1; power <= m; power *= 10) ++integer_digits;
    fprintf(out, " %#12.*f    ", 9 - integer_digits, (double)v);
  } else {
    fprintf(out, " %16.8E", (double)v);
  }
}

static void put_record(FILE *out, const float *v, int count) {
  for (int k = 0; k < count; ++k) put_field(out, v[k]);
  putc('\n', out);
}

static void fail(const char *what) {
  fprintf(stderr, "baseline_polydisperse: %s\n", what);
  exit(2);
}

static FILE *open_input(const char *name) {
  FILE *f = fopen(name, "r");
  if (!f) fail(name);
  return f;
}

int main(void) {
  FILE *run_header = open_input("wavein.dat");
  FILE *structure_header = open_input("DATA.IN");
  FILE *wave = open_input("WAVE.DAT");
  FILE *particles = open_input("ml.usrstruct");

  float unused, line;
  int nw, nrow;
  if (fscanf(run_header, "%f %f %d", &unused, &unused, &nw) != 3) fail("wavein.dat");
  if (fscanf(structure_header, "%f %d", &unused, &nrow) != 2) fail("DATA.IN");

  for (int i = 1; i <= nw; ++i) {
    if (fscanf(wave, "%f%*[^\n]", &line) != 1) fail("WAVE.DAT");
    put_record(stdout, &line, 1);

    char name[32];
    snprintf(name, sizeof name, "%dstruct.dat", i);
    FILE *table = fopen(name, "w");
    if (!table) fail(name);
    for (int j = 0; j < nrow; ++j) {
      float v[row_values];
      if (fscanf(particles, "%f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != row_values)
        fail("ml.usrstruct");
      v[0] = (6.284f * v[0]) / line;
      put_record(stdout, v, row_values);
      put_record(table, v, row_values);
    }
    if (ferror(table) || fclose(table) != 0) fail(name);
  }
  if (ferror(stdout) || fclose(stdout) != 0) fail("standard output");
  return 0;
}
