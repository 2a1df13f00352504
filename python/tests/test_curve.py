# SPDX-License-Identifier: MIT
"""textrec.Curve: knotcurve's bytes, scipy's curves within single precision, errors."""
import subprocess
import zlib

import numpy
import pytest
from scipy.interpolate import CubicSpline, PchipInterpolator

import textrec

# Each knotcurve example with what the curve takes from its options.
EXAMPLES = [
    ("knotcurve-natural", dict()),
    ("knotcurve-clamped", dict(boundary=("clamped", 0.5, -2.0))),
    ("knotcurve-not-a-knot", dict(boundary="not-a-knot")),
    ("knotcurve-periodic", dict(boundary="periodic")),
    ("knotcurve-pchip", dict(method="pchip")),
    ("knotcurve-steffen", dict(method="steffen")),
    ("knotcurve-makima", dict(method="makima")),
]


@pytest.mark.parametrize("directory, options", EXAMPLES)
def test_the_examples_expected_bytes(examples, tmp_path, directory, options):
    """The columns of each example's expected output (abscissa, value, the derivatives,
    the integral), computed from its knots and its abscissae, then written, are its
    very bytes."""
    knots = textrec.read(examples / directory / "cd.data", columns=[1, 3])
    expected = (examples / directory / "expected" / "pq.data").read_bytes()
    at = textrec.read(expected, columns=[1])[:, 0]
    curve = textrec.Curve(knots[:, 0], knots[:, 1], **options)
    columns = numpy.column_stack([at, curve(at), curve.derivative(at), curve.derivative(at, order=2), curve.integral(at)])
    textrec.write(tmp_path / "pq.data", columns)
    assert (tmp_path / "pq.data").read_bytes() == expected


@pytest.mark.parametrize(
    "method, boundary",
    [("spline", "natural"), ("spline", "not-a-knot"), ("spline", "periodic"), ("spline", "clamped=0.5,-2"),
     ("pchip", "natural"), ("steffen", "natural"), ("makima", "natural")],
)
@pytest.mark.parametrize("outside", ["extend", "hold", "nan"])
def test_the_tools_bytes_on_random_knots(knotcurve, tmp_path, method, boundary, outside):
    """knotcurve --at on random knots (every bit of the widths and ordinates used) and
    abscissae in any order, inside and beyond the knots: the curve's values, derivatives
    and integral are its bits."""
    rng = numpy.random.default_rng(zlib.crc32(f"{method} {boundary} {outside}".encode()))
    x = numpy.cumsum(rng.uniform(0.25, 1.0, 25)).astype(numpy.float32)
    y = rng.uniform(-10.0, 10.0, 25).astype(numpy.float32)
    if boundary == "periodic":
        y[-1] = y[0]
    at = rng.uniform(x[0] - 2.0, x[-1] + 2.0, 200).astype(numpy.float32)
    textrec.write(tmp_path / "cd.data", numpy.column_stack([x, numpy.zeros_like(x), y]))
    textrec.write(tmp_path / "at.data", at)
    subprocess.run([knotcurve, "--knot-intervals=all", "--at=at.data", "--derivatives", "--integral",
                    f"--method={method}", f"--boundary={boundary}", f"--outside={outside}"],
                   cwd=tmp_path, check=True)
    tool = textrec.read(tmp_path / "pq.data")
    ends = ("clamped", 0.5, -2.0) if boundary.startswith("clamped") else boundary
    curve = textrec.Curve(x, y, method=method, boundary=ends, outside=outside)
    mine = numpy.column_stack([at, curve(at), curve.derivative(at, 1), curve.derivative(at, 2), curve.integral(at)])
    assert tool.view(numpy.uint32).tolist() == mine.view(numpy.uint32).tolist()


def scipy_reference(x, y, method, boundary):
    if method == "pchip":
        return PchipInterpolator(x, y)
    if isinstance(boundary, tuple):
        return CubicSpline(x, y, bc_type=((1, boundary[1]), (1, boundary[2])))
    return CubicSpline(x, y, bc_type=boundary)


@pytest.mark.parametrize(
    "method, boundary",
    [("spline", "natural"), ("spline", "not-a-knot"), ("spline", "periodic"), ("spline", ("clamped", 0.5, -2.0)),
     ("pchip", "natural")],
)
def test_agrees_with_scipy_in_double_precision(method, boundary):
    """scipy's curves in double precision on the same float32 knots. Bounds in units of
    2^-24 (half an ulp of 1) of the curve's scale s = max(|y|, 1), widths h from 0.25
    to 1 (h_min = 0.25) over a range L: values 32 s, first derivatives 64 s / h_min,
    second derivatives 128 s / h_min^2, integrals 16 s L (about twice the worst of 200
    random sets)."""
    rng = numpy.random.default_rng(2026)
    unit = 2.0**-24
    for _ in range(40):
        n = int(rng.integers(3, 60))
        x = numpy.cumsum(rng.uniform(0.25, 1.0, n)).astype(numpy.float32)
        y = rng.uniform(-10.0, 10.0, n).astype(numpy.float32)
        if boundary == "periodic":
            y[-1] = y[0]
        at = rng.uniform(x[0], x[-1], 300).astype(numpy.float32)
        curve = textrec.Curve(x, y, method=method, boundary=boundary)
        reference = scipy_reference(x.astype(float), y.astype(float), method, boundary)
        antiderivative = reference.antiderivative()
        a = at.astype(float)
        s = max(1.0, float(numpy.abs(y).max()))
        length = float(x[-1] - x[0])
        checks = [
            (curve(at), reference(a), 32 * s),
            (curve.derivative(at), reference(a, 1), 64 * s / 0.25),
            (curve.derivative(at, 2), reference(a, 2), 128 * s / 0.25**2),
            (curve.integral(at), antiderivative(a) - antiderivative(float(x[0])), 16 * s * length),
        ]
        for got, want, bound in checks:
            assert numpy.abs(got.astype(float) - want).max() <= bound * unit


def test_refusals_are_exceptions_with_the_tools_words():
    with pytest.raises(ValueError, match="^knot 3 does not lie to the right of the knot before it$"):
        textrec.Curve([0.0, 1.0, 1.0], [0.0, 1.0, 2.0])
    with pytest.raises(ValueError, match="^knot 2 has an ordinate that is not finite$"):
        textrec.Curve([0.0, 1.0, 2.0], [0.0, numpy.nan, 2.0])
    with pytest.raises(ValueError, match="equal end ordinates, and knots 1 and 2 have"):
        textrec.Curve([0.0, 1.0], [0.0, 1.0], boundary="periodic")
    with pytest.raises(ValueError, match="applies to the spline only"):
        textrec.Curve([0.0, 1.0], [0.0, 1.0], method="pchip", boundary="not-a-knot")
    with pytest.raises(ValueError, match="at least 2 knots"):
        textrec.Curve([0.0], [0.0])
    with pytest.raises(ValueError, match="method must be"):
        textrec.Curve([0.0, 1.0], [0.0, 1.0], method="cubic")
    with pytest.raises(ValueError, match="boundary must be"):
        textrec.Curve([0.0, 1.0], [0.0, 1.0], boundary=("clamped", 1.0))
    with pytest.raises(ValueError, match="one-dimensional"):
        textrec.Curve([[0.0, 1.0]], [[0.0, 1.0]])
    curve = textrec.Curve([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], outside="error")
    with pytest.raises(ValueError, match=r"^abscissa 2 \(3.00000000\) lies outside the knots, from 0.00000000 to 2"):
        curve([1.0, 3.0])
    with pytest.raises(ValueError, match="order must be 1 or 2"):
        curve.derivative([1.0], order=3)


def test_shapes_and_properties():
    assert textrec.Curve.__module__ == "textrec"
    curve = textrec.Curve(numpy.array([0.0, 1.0, 2.0]), [0.0, 1.0, 0.0], boundary=("clamped", 1.0, -1.0))
    grid = numpy.zeros((2, 3), dtype=numpy.float32)
    assert curve(grid).shape == (2, 3)
    assert curve(grid).dtype == numpy.float32
    assert curve.x.dtype == numpy.float32 and curve.x.tolist() == [0.0, 1.0, 2.0]
    assert curve.method == "spline" and curve.boundary == ("clamped", 1.0, -1.0) and curve.outside == "extend"
    # The knots were copied: changing the caller's arrays changes nothing.
    x = numpy.array([0.0, 1.0, 2.0], dtype=numpy.float32)
    copied = textrec.Curve(x, [0.0, 1.0, 0.0])
    before = copied([0.5])
    x[:] = [0.0, 10.0, 20.0]
    assert copied([0.5]).tolist() == before.tolist()
