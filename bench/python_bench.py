#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Speed of the Python module against numpy, pandas and scipy on the same data.

    cmake -S . -B build/bench-python -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEXTREC_BUILD_PYTHON=ON \
          -DTEXTREC_BUILD_TESTS=OFF -DTEXTREC_BUILD_TOOLS=OFF
    cmake --build build/bench-python --target textrec_python
    PYTHONPATH=build/bench-python/python taskset -c 2-9 /usr/bin/python3 bench/python_bench.py [SCRATCH_DIR]

(taskset: on a shared machine, cores of its own for the run; the rows of threads=N are
shown for the N up to the cores given.)

Each figure is the best of several runs, in seconds of wall time, and beside the reads
the least CPU time of the runs (all threads; on a loaded machine the steadier figure); the
files lie in SCRATCH_DIR (default /dev/shm), so the disk is not measured. The curves compare
textrec's float32 (every step single precision, the bits knotcurve writes) with
scipy's float64 CubicSpline on the same knots: the same work at the precision each
offers.
"""
import os
import sys
import tempfile
import time

import numpy

import textrec


def best(run, repetitions=5):
    fastest = float("inf")
    for _ in range(repetitions):
        start = time.perf_counter()
        run()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest


def best_with_cpu(run, repetitions=5):
    """The best wall time and the least CPU time (of every thread) of the runs."""
    wall = cpu = float("inf")
    for _ in range(repetitions):
        start, start_cpu = time.perf_counter(), time.process_time()
        run()
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu)
    return wall, cpu


def show_read(name, figures, ours=None):
    wall, cpu = figures
    versus = "" if ours is None else f"  ({wall / ours[0]:.1f} x textrec's time, {cpu / ours[1]:.1f} x its CPU)"
    print(f"  {name:<29}{wall:8.3f} s  CPU {cpu:.3f} s{versus}")


def main():
    scratch = sys.argv[1] if len(sys.argv) > 1 else "/dev/shm"
    rng = numpy.random.default_rng(2026)
    n = 10**6
    print(f"machine: {os.cpu_count()} cores ({len(os.sched_getaffinity(0))} for this run), "
          f"load {os.getloadavg()[0]:.1f}; numpy {numpy.__version__}")

    with tempfile.TemporaryDirectory(dir=scratch) as work:
        path = os.path.join(work, "rows.data")
        textrec.write(path, rng.uniform(-1000.0, 1000.0, (n, 3)).astype(numpy.float32))
        print(f"\nreading {n} rows of 3 values ({os.path.getsize(path) / 1e6:.0f} MB, the tools' field form)")
        ours = best_with_cpu(lambda: textrec.read(path), 9)
        show_read("textrec.read", ours)
        show_read("  values_per_row=3", best_with_cpu(lambda: textrec.read(path, values_per_row=3), 9), ours)
        for threads in (2, 4, 8):
            if threads <= len(os.sched_getaffinity(0)):
                show_read(f"  threads={threads}", best_with_cpu(lambda: textrec.read(path, threads=threads), 9), ours)
        show_read("  dtype=numpy.float64", best_with_cpu(lambda: textrec.read(path, dtype=numpy.float64), 5), ours)
        show_read("  columns=[1, 2, 3] (a table)", best_with_cpu(lambda: textrec.read(path, columns=[1, 2, 3]), 5),
                  ours)
        show_read("numpy.loadtxt", best_with_cpu(lambda: numpy.loadtxt(path, dtype=numpy.float32), 3), ours)
        try:
            import pandas
        except ImportError:
            pandas = None
            print("  pandas.read_csv              skipped: pandas is not installed (apt-get install python3-pandas)")
        if pandas is not None:
            frame = best_with_cpu(
                lambda: pandas.read_csv(path, sep=r"\s+", header=None, engine="c", dtype=numpy.float32), 3)
            show_read("pandas.read_csv(engine='c')", frame, ours)

    from scipy.interpolate import CubicSpline

    x = numpy.cumsum(rng.uniform(0.25, 1.0, n)).astype(numpy.float32)
    y = rng.uniform(-10.0, 10.0, n).astype(numpy.float32)
    x64, y64 = x.astype(numpy.float64), y.astype(numpy.float64)
    for order in ("sorted", "random"):
        at = rng.uniform(x[0], x[-1], n).astype(numpy.float32)
        if order == "sorted":
            at.sort()
        at64 = at.astype(numpy.float64)
        print(f"\nfitting the natural spline through {n} knots and evaluating it at {n} {order} abscissae")
        ours = best(lambda: textrec.Curve(x, y)(at))
        print(f"  textrec.Curve (float32)      {ours:8.3f} s")
        theirs = best(lambda: CubicSpline(x64, y64, bc_type="natural")(at64))
        print(f"  scipy CubicSpline (float64)  {theirs:8.3f} s  ({theirs / ours:.1f} x)")

    calls = 10**4
    knots_x = numpy.arange(100, dtype=numpy.float32)
    knots_y = rng.uniform(-1.0, 1.0, 100).astype(numpy.float32)
    points = numpy.linspace(0.0, 99.0, 100, dtype=numpy.float32)
    curve = textrec.Curve(knots_x, knots_y)
    print(f"\n{calls} calls on 100-knot curves, 100 abscissae each")
    evaluate = best(lambda: [curve(points) for _ in range(calls)], 3)
    fit = best(lambda: [textrec.Curve(knots_x, knots_y) for _ in range(calls)], 3)
    many = numpy.tile(points, calls)
    bulk = best(lambda: curve(many), 3)
    print(f"  evaluations                  {evaluate / calls * 1e6:8.2f} us a call "
          f"(the same 10^6 abscissae in one call: {bulk / calls * 1e6:.2f} us a call's worth)")
    print(f"  fits                         {fit / calls * 1e6:8.2f} us a call")


if __name__ == "__main__":
    main()
