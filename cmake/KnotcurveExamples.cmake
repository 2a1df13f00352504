# SPDX-License-Identifier: MIT
# The knotcurve examples, each "directory under examples/|arguments". Beyond the
# bundled five knots, one example per method and end condition, all on one awkward knot
# set (uneven widths, a flat stretch, a steep step; the periodic one ends where it
# starts) with the derivatives and the integral, so that every formula's order of
# operations is pinned; and one at given abscissae in and out of the knots.
set(knotcurve_examples
  "knotcurve|--knot-intervals=4"
  "knotcurve-clamped|--knot-intervals=all --samples=199 --boundary=clamped=0.5,-2 --derivatives --integral"
  "knotcurve-not-a-knot|--knot-intervals=all --samples=199 --boundary=not-a-knot --derivatives --integral"
  "knotcurve-periodic|--knot-intervals=all --samples=199 --boundary=periodic --derivatives --integral"
  "knotcurve-natural|--knot-intervals=all --samples=199 --derivatives --integral"
  "knotcurve-pchip|--knot-intervals=all --samples=199 --method=pchip --derivatives --integral"
  "knotcurve-steffen|--knot-intervals=all --samples=199 --method=steffen --derivatives --integral"
  "knotcurve-makima|--knot-intervals=all --samples=199 --method=makima --derivatives --integral"
  "knotcurve-at|--knot-intervals=all --at=at.data --outside=hold --method=pchip --integral --used-knots=used.data")
