# SPDX-License-Identifier: MIT
# knotcurve --precision=double against independent references in float64 and long
# double: every bundled example, abscissae in epoch seconds and in MJD that single
# precision merges, and random knot sets. scipy's CubicSpline and PchipInterpolator
# give the splines and pchip (float64, its own roundings a few ulps); steffen and
# makima, which this scipy lacks, come from their slope rules written below in numpy's
# long double (64-bit significands). Each column must lie within BOUND ulps of a double
# at the column's scale (2^-52 of the largest magnitude the reference takes in it, or
# for a derivative at least the value's scale over the interval's width, once or twice):
# a double computation in a fixed order of some dozens of operations, each rounded once,
# on these well-conditioned knots, against a reference that errs by a few ulps itself.
#
# usage: double_against_scipy.py KNOTCURVE EXAMPLES_DIRECTORY
# Exits 77 (skipped) without numpy or scipy.
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy.interpolate import CubicSpline, PchipInterpolator
except ImportError as missing:
    print(f"SKIP: {missing}: the references need numpy and scipy (python3-scipy)")
    sys.exit(77)

BOUND = 16  # ulps of a double at the column's scale; measured worst 9.5 (not-a-knot, a random set)
EPSILON = 2.0**-52

knotcurve, examples = sys.argv[1], sys.argv[2]
failures = []


def run(directory, arguments):
    return subprocess.run([knotcurve, *arguments], cwd=directory, capture_output=True, text=True)


def records(path):
    with open(path) as f:
        return np.array([[float(v) for v in line.split()] for line in f if line.strip()])


class hermite_reference:
    """The Hermite cubics through the knots with slopes d, in long double."""

    def __init__(self, x, y, d):
        self.x = np.array(x, dtype=np.longdouble)
        self.y = np.array(y, dtype=np.longdouble)
        self.d = np.array(d, dtype=np.longdouble)
        h = np.diff(self.x)
        s = np.diff(self.y) / h
        self.c = [self.y[:-1], self.d[:-1], (3 * s - 2 * self.d[:-1] - self.d[1:]) / h,
                  (self.d[:-1] + self.d[1:] - 2 * s) / (h * h)]
        whole = self._partial(np.arange(len(h)), self.x[1:])
        self.to_knot = np.concatenate([[np.longdouble(0)], np.cumsum(whole)])

    def _partial(self, k, at):
        t = at - self.x[k]
        c0, c1, c2, c3 = (c[k] for c in self.c)
        return t * (c0 + t * (c1 / 2 + t * (c2 / 3 + t * c3 / 4)))

    def columns(self, at):
        at = np.array(at, dtype=np.longdouble)
        k = np.clip(np.searchsorted(self.x, at, side="right") - 1, 0, len(self.x) - 2)
        t = at - self.x[k]
        c0, c1, c2, c3 = (c[k] for c in self.c)
        return [c0 + t * (c1 + t * (c2 + t * c3)), c1 + t * (2 * c2 + t * 3 * c3), 2 * c2 + 6 * c3 * t,
                self.to_knot[k] + self._partial(k, at)]


def sign(v):
    return (v > 0).astype(int) - (v < 0).astype(int)


def steffen_slopes(x, y):
    x = np.array(x, dtype=np.longdouble)
    y = np.array(y, dtype=np.longdouble)
    h = np.diff(x)
    s = np.diff(y) / h
    n = len(h)
    if n == 1:
        return np.array([s[0], s[0]])
    d = np.zeros(n + 1, dtype=np.longdouble)
    p = (s[:-1] * h[1:] + s[1:] * h[:-1]) / (h[:-1] + h[1:])
    d[1:-1] = (sign(s[:-1]) + sign(s[1:])) * np.minimum(np.minimum(abs(s[:-1]), abs(s[1:])), abs(p) / 2)

    def end(h0, s0, h1, s1):
        q = s0 * (1 + h0 / (h0 + h1)) - s1 * h0 / (h0 + h1)
        if q * s0 <= 0:
            return 0
        return 2 * s0 if abs(q) > 2 * abs(s0) else q

    d[0] = end(h[0], s[0], h[1], s[1])
    d[n] = end(h[n - 1], s[n - 1], h[n - 2], s[n - 2])
    return d


def makima_slopes(x, y):
    x = np.array(x, dtype=np.longdouble)
    y = np.array(y, dtype=np.longdouble)
    s = np.diff(y) / np.diff(x)
    n = len(s)
    if n == 1:
        return np.array([s[0], s[0]])
    e = np.zeros(n + 4, dtype=np.longdouble)
    e[2:n + 2] = s
    e[1] = 2 * e[2] - e[3]
    e[0] = 2 * e[1] - e[2]
    e[n + 2] = 2 * e[n + 1] - e[n]
    e[n + 3] = 2 * e[n + 2] - e[n + 1]
    w1 = abs(e[3:] - e[2:-1]) + abs(e[3:] + e[2:-1]) / 2
    w2 = abs(e[1:-2] - e[:-3]) + abs(e[1:-2] + e[:-3]) / 2
    mean = (e[1:-2] + e[2:-1]) / 2
    weights = w1 + w2
    safe = np.where(weights == 0, 1, weights)
    return np.where(weights == 0, mean, (w1 * e[1:-2] + w2 * e[2:-1]) / safe)


def reference(method, boundary, x, y):
    """The four columns (value, first and second derivative, integral from x[0])."""
    if method == "spline":
        bc = {"natural": "natural", "not-a-knot": "not-a-knot", "periodic": "periodic"}.get(boundary)
        if boundary.startswith("clamped="):
            a, b = (float(v) for v in boundary[len("clamped="):].split(","))
            bc = ((1, a), (1, b))
        if boundary == "not-a-knot" and len(x) <= 3:
            bc = "not-a-knot"  # scipy: one polynomial through two or three knots, as knotcurve
        curve = CubicSpline(x, y, bc_type=bc, extrapolate=True)
        return lambda at: [curve(at), curve(at, 1), curve(at, 2), curve.antiderivative()(at) -
                           curve.antiderivative()(x[0])]
    if method == "pchip":
        curve = PchipInterpolator(x, y, extrapolate=True)
        return lambda at: [curve(at), curve(at, 1), curve(at, 2), curve.antiderivative()(at) -
                           curve.antiderivative()(x[0])]
    slopes = steffen_slopes(x, y) if method == "steffen" else makima_slopes(x, y)
    return hermite_reference(x, y, slopes).columns


def compare(name, x, want_columns, got, columns, inside):
    """Columns of the tool's records `got` (abscissa first) against the reference."""
    at = got[:, 0]
    want = [np.asarray(w, dtype=np.float64) for w in want_columns(at)]
    x = np.asarray(x)
    k = np.clip(np.searchsorted(x, at, side="right") - 1, 0, len(x) - 2)
    width = (x[k + 1] - x[k])[inside]
    value_scale = max(np.max(abs(want[0][inside])), np.finfo(float).tiny)
    worst = 0.0
    for j, c in enumerate(columns):
        scale = max(np.max(abs(want[j][inside])), value_scale / np.min(width) ** (j if j in (1, 2) else 0))
        error = np.max(abs(got[inside, c] - want[j][inside])) / (scale * EPSILON)
        worst = max(worst, error)
        if not error <= BOUND:
            failures.append(f"{name}: column {c + 1} errs by {error:.1f} ulps of its scale (bound {BOUND})")
    print(f"{name}: worst {worst:.1f} ulps")


def example_runs():
    """Each example's arguments and fit, as cmake/KnotcurveExamples.cmake runs them."""
    every = ["--knot-intervals=all", "--samples=199", "--derivatives", "--integral"]
    return [
        ("knotcurve", ["--knot-intervals=4"], "spline", "natural"),
        ("knotcurve-clamped", every + ["--boundary=clamped=0.5,-2"], "spline", "clamped=0.5,-2"),
        ("knotcurve-not-a-knot", every + ["--boundary=not-a-knot"], "spline", "not-a-knot"),
        ("knotcurve-periodic", every + ["--boundary=periodic"], "spline", "periodic"),
        ("knotcurve-natural", every, "spline", "natural"),
        ("knotcurve-pchip", every + ["--method=pchip"], "pchip", "natural"),
        ("knotcurve-steffen", every + ["--method=steffen"], "steffen", "natural"),
        ("knotcurve-makima", every + ["--method=makima"], "makima", "natural"),
        ("knotcurve-at", ["--knot-intervals=all", "--at=at.data", "--method=pchip", "--integral"], "pchip",
         "natural"),
    ]


def check_run(name, directory, arguments, method, boundary):
    run_result = run(directory, arguments + ["--precision=double", "--used-knots=used.data"])
    if run_result.returncode != 0:
        failures.append(f"{name}: status {run_result.returncode}: {run_result.stderr}")
        return
    knots = records(os.path.join(directory, "used.data"))
    got = records(os.path.join(directory, "pq.data"))
    derivatives = "--derivatives" in arguments
    integral = "--integral" in arguments
    columns = [1] + ([2, 3] if derivatives else []) + ([got.shape[1] - 1] if integral else [])
    want = reference(method, boundary, knots[:, 0], knots[:, 1])
    picked = lambda at: [want(at)[j] for j in [0] + ([1, 2] if derivatives else []) + ([3] if integral else [])]
    inside = (got[:, 0] >= knots[0, 0]) & (got[:, 0] <= knots[-1, 0])
    compare(name, knots[:, 0], picked, got, columns, inside)


work = tempfile.mkdtemp()
try:
    for directory, arguments, method, boundary in example_runs():
        here = os.path.join(work, directory)
        shutil.copytree(os.path.join(examples, directory), here)
        check_run(f"examples/{directory}", here, arguments, method, boundary)

    # Abscissae that single precision merges: epoch seconds 12 s apart (a Real's spacing
    # there is 128) and MJD days with four decimals (a Real's spacing there is 1/256).
    for name, first, step in (("epoch seconds", 1700000026, 12), ("MJD", 60310.1234, 0.0001)):
        here = os.path.join(work, name.replace(" ", "-"))
        os.mkdir(here)
        rng = np.random.default_rng(7)
        with open(os.path.join(here, "cd.data"), "w") as f:
            for k in range(31):
                abscissa = f"{first + 12 * k}" if step == 12 else f"{60310.1234 + k / 10000:.4f}"
                f.write(f"{abscissa} 0 {rng.uniform(-5, 5):.6f}\n")
        single = run(here, ["--knot-intervals=all"])
        if single.returncode != 2 or "rounding to single precision merged them" not in single.stderr or \
                "--precision=double" not in single.stderr:
            failures.append(f"{name}: the single-precision run gave status {single.returncode}: {single.stderr}")
        for method in ("spline", "pchip"):
            check_run(f"{name}, {method}", here,
                      ["--knot-intervals=all", "--samples=999", "--derivatives", "--integral", f"--method={method}"],
                      method, "natural")

    # Random knots whose abscissae and ordinates use all 53 bits, for every fit.
    rng = np.random.default_rng(20270104)
    fits = [("spline", "natural"), ("spline", "clamped=0.5,-2"), ("spline", "not-a-knot"), ("spline", "periodic"),
            ("pchip", "natural"), ("steffen", "natural"), ("makima", "natural")]
    for trial in range(12):
        count = int(rng.integers(4, 40))
        x = np.cumsum(rng.uniform(0.25, 1.0, count)) - 3
        y = rng.uniform(-10, 10, count)
        for method, boundary in fits:
            here = os.path.join(work, f"random-{trial}-{method}-{boundary}")
            os.mkdir(here)
            yy = y.copy()
            if boundary == "periodic":
                yy[-1] = yy[0]
            with open(os.path.join(here, "cd.data"), "w") as f:
                for a, b in zip(x, yy):
                    f.write(f"{a!r} 0 {b!r}\n")
            check_run(f"random set {trial}, {method} {boundary}", here,
                      ["--knot-intervals=all", "--samples=500", "--derivatives", "--integral", f"--method={method}",
                       f"--boundary={boundary}"], method, boundary)
finally:
    shutil.rmtree(work)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
