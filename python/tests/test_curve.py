# SPDX-License-Identifier: MIT
"""textrec.Curve: knotcurve's bytes in single and double precision, scipy's curves within
single precision, errors."""
import ast
import inspect
import pathlib
import shutil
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

# knotcurve's methods and end conditions, as its options name them.
TOOL_CURVES = [("spline", "natural"), ("spline", "not-a-knot"), ("spline", "periodic"), ("spline", "clamped=0.5,-2"),
               ("pchip", "natural"), ("steffen", "natural"), ("makima", "natural")]


def every_column(curve, at):
    """The columns knotcurve writes with --derivatives --integral, from the curve."""
    return numpy.column_stack([at, curve(at), curve.derivative(at), curve.derivative(at, order=2), curve.integral(at)])


@pytest.mark.parametrize("directory, options", EXAMPLES)
def test_the_examples_expected_bytes(examples, tmp_path, directory, options):
    """The columns of each example's expected output (abscissa, value, the derivatives,
    the integral), computed from its knots and its abscissae, then written, are its
    very bytes."""
    knots = textrec.read(examples / directory / "cd.data", columns=[1, 3])
    expected = (examples / directory / "expected" / "pq.data").read_bytes()
    at = textrec.read(expected, columns=[1])[:, 0]
    curve = textrec.Curve(knots[:, 0], knots[:, 1], **options)
    textrec.write(tmp_path / "pq.data", every_column(curve, at))
    assert (tmp_path / "pq.data").read_bytes() == expected


@pytest.mark.parametrize("method, boundary", TOOL_CURVES)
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
    mine = every_column(curve, at)
    assert tool.view(numpy.uint32).tolist() == mine.view(numpy.uint32).tolist()


def tool_options(options):
    """knotcurve's options for a Curve's keywords."""
    method = options.get("method", "spline")
    boundary = options.get("boundary", "natural")
    if isinstance(boundary, tuple):
        boundary = f"clamped={boundary[1]},{boundary[2]}"
    return [f"--method={method}", f"--boundary={boundary}"]


@pytest.mark.parametrize("directory, options", EXAMPLES)
def test_the_tools_double_bytes_on_the_examples(knotcurve, examples, tmp_path, directory, options):
    """knotcurve --precision=double on each example's knots, with the example's samples,
    derivatives and integral: a float64 Curve at the abscissae the tool wrote gives every
    column's bits."""
    shutil.copy(examples / directory / "cd.data", tmp_path / "cd.data")
    subprocess.run([knotcurve, "--precision=double", "--knot-intervals=all", "--samples=199", "--derivatives",
                    "--integral", *tool_options(options)], cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)
    tool = textrec.read(tmp_path / "pq.data", dtype=numpy.float64)
    knots = textrec.read(tmp_path / "cd.data", columns=[1, 3], dtype=numpy.float64)
    curve = textrec.Curve(knots[:, 0], knots[:, 1], dtype=numpy.float64, **options)
    at = tool[:, 0]
    mine = every_column(curve, at)
    assert mine.dtype == numpy.float64
    assert tool.view(numpy.uint64).tolist() == mine.view(numpy.uint64).tolist()


@pytest.mark.parametrize("method, boundary", TOOL_CURVES)
@pytest.mark.parametrize("outside", ["extend", "hold", "nan"])
def test_the_tools_double_bytes_on_random_knots(knotcurve, tmp_path, method, boundary, outside):
    """knotcurve --precision=double --at on random knots whose widths and ordinates use
    every bit of a double, and abscissae in any order, inside and beyond the knots, in
    epoch seconds (where float32 merges neighbours): a float64 Curve gives its bits."""
    rng = numpy.random.default_rng(zlib.crc32(f"double {method} {boundary} {outside}".encode()))
    x = 1.7e9 + numpy.cumsum(rng.uniform(0.25, 12.0, 25))
    y = rng.uniform(-10.0, 10.0, 25)
    if boundary == "periodic":
        y[-1] = y[0]
    at = rng.uniform(x[0] - 20.0, x[-1] + 20.0, 200)
    textrec.write(tmp_path / "cd.data", numpy.column_stack([x, numpy.zeros_like(x), y]), dtype=numpy.float64)
    textrec.write(tmp_path / "at.data", at, dtype=numpy.float64)
    subprocess.run([knotcurve, "--precision=double", "--knot-intervals=all", "--at=at.data", "--derivatives",
                    "--integral", f"--method={method}", f"--boundary={boundary}", f"--outside={outside}"],
                   cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)
    tool = textrec.read(tmp_path / "pq.data", dtype=numpy.float64)
    ends = ("clamped", 0.5, -2.0) if boundary.startswith("clamped") else boundary
    curve = textrec.Curve(x, y, method=method, boundary=ends, outside=outside, dtype=numpy.float64)
    mine = every_column(curve, at)
    assert tool.view(numpy.uint64).tolist() == mine.view(numpy.uint64).tolist()


# (what, the knots, the Curve's keywords, its refusal)
DOUBLE_REFUSALS = [
    ("knots out of order", ([0.0, 2.0, 1.0], [0.0, 1.0, 2.0]), {},
     "knot 3 does not lie to the right of the knot before it"),
    ("an ordinate not finite", ([0.0, 1.0, 2.0], [0.0, numpy.inf, 2.0]), {},
     "knot 2 has an ordinate that is not finite"),
    ("periodic ends apart", ([0.0, 1.0], [0.0, 1.0]), dict(boundary="periodic"),
     "the periodic spline needs equal end ordinates, and knots 1 and 2 have 0.0000000000000000 and "
     "1.0000000000000000"),
    ("a range past the largest double", ([-1.7e308, 1.7e308], [0.0, 1.0]), {},
     "knot 2 ends a knot range too wide for a double"),
]


@pytest.mark.parametrize("what, knots, options, message", DOUBLE_REFUSALS)
def test_double_refusals_are_the_tools(knotcurve, tmp_path, what, knots, options, message):
    """A float64 Curve refuses what knotcurve --precision=double refuses, in its words:
    the tool's message line is the same text with the file named ("cd.data: knot 3 of
    'cd.data' does not lie ...")."""
    x, y = knots
    with pytest.raises(ValueError) as raised:
        textrec.Curve(x, y, dtype=numpy.float64, **options)
    assert str(raised.value) == message
    textrec.write(tmp_path / "cd.data", numpy.column_stack([x, numpy.zeros(len(x)), y]), dtype=numpy.float64)
    run = subprocess.run([knotcurve, "--precision=double", "--knot-intervals=all", *tool_options(options)],
                         cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 2
    said = run.stderr.splitlines()[-1]
    assert said.startswith("textrec: cd.data: ")
    assert said.removeprefix("textrec: cd.data: ").replace(" of 'cd.data'", "") == message


def test_float32_merges_what_float64_keeps_apart():
    """Epoch seconds 12 s apart are one float32: the refusal says so and names
    dtype=numpy.float64, which fits them."""
    x = [1700000026.0, 1700000038.0, 1700000050.0]
    with pytest.raises(ValueError, match=r"^knot 2 does not lie to the right of the knot before it: both abscissae "
                                         r"are 1.70000000E\+09 in single precision; if their inputs differ, rounding "
                                         r"to float32 merged them, and dtype=numpy.float64 keeps them apart$"):
        textrec.Curve(x, [1.0, 2.0, 4.0])
    curve = textrec.Curve(x, [1.0, 2.0, 4.0], method="pchip", dtype=numpy.float64)
    assert curve([1700000038.0]).tolist() == [2.0]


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
        textrec.Curve([0.0, 1.0, 0.5], [0.0, 1.0, 2.0])
    with pytest.raises(ValueError, match="^knot 3 does not lie to the right of the knot before it: both abscissae "
                                         "are 1.00000000 in single precision; if their inputs differ"):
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


def test_dtypes():
    """The dtype keyword, as read and write take it: float32 by default, float64 keeps
    the knots and the abscissae as doubles and gives doubles; nothing else."""
    x = numpy.array([0.0, 0.1, 0.3], dtype=numpy.float64)
    y = [0.0, 1.0, 0.0]
    single = textrec.Curve(x, y)
    double = textrec.Curve(x, y, dtype=numpy.float64)
    assert single.dtype == numpy.float32 and double.dtype == numpy.float64
    assert single.x.dtype == numpy.float32 and double.x.dtype == numpy.float64 and double.y.dtype == numpy.float64
    assert double.x.tolist() == [0.0, 0.1, 0.3], "the doubles themselves, not rounded to float32"
    assert double.boundary == "natural" and double.method == "spline"
    for quantity in (double, double.integral, double.derivative):
        assert quantity([0.05, 0.2]).dtype == numpy.float64
        assert quantity(numpy.float32(0.05)).shape == ()
    assert double(0.1).tolist() == 1.0 and single(0.1).dtype == numpy.float32
    assert textrec.Curve(x, y, dtype="float64").dtype == numpy.float64
    clamped = textrec.Curve(x, y, boundary=("clamped", 0.1, -0.1), dtype=numpy.float64)
    assert clamped.boundary == ("clamped", 0.1, -0.1)
    with pytest.raises(TypeError, match="float32 or numpy.float64"):
        textrec.Curve(x, y, dtype=numpy.int32)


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


def test_the_type_stubs_name_what_the_module_has():
    """Every member the stubs give Curve, read and write is there, with the keywords the
    stubs list, so that an editor's view and help() agree."""
    stubs = ast.parse((pathlib.Path(textrec.__file__).parent / "__init__.pyi").read_text())
    curve = next(node for node in stubs.body if isinstance(node, ast.ClassDef) and node.name == "Curve")
    for member in curve.body:
        assert hasattr(textrec.Curve, member.name), member.name
        if member.name == "__init__":
            # pybind11's signature line: "__init__(self: textrec._textrec.Curve, x: handle, ...) -> None"
            native = textrec.Curve.__init__.__doc__.split("(", 1)[1].split(") ->", 1)[0]
            keywords = [part.split(":", 1)[0].strip() for part in native.split(", ")]
            assert keywords == [a.arg for a in member.args.args]
    for function in (node for node in stubs.body if isinstance(node, ast.FunctionDef)):
        keywords = [a.arg for a in function.args.args]
        assert list(inspect.signature(getattr(textrec, function.name)).parameters) == keywords, function.name
