#include "knotcurve/curve_sampler.h"

int main() {
  knotcurve::run_knotcurve(KNOT_INTERVALS);
  return 0;
}
