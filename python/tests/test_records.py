# SPDX-License-Identifier: MIT
"""textrec.read and textrec.write: the record format and tables as people keep them."""
import array
import errno
import fcntl
import io
import os
import pwd
import tempfile
import termios
import threading
import time

import numpy
import pytest

import textrec


def test_round_trips_through_the_field_form_are_exact(tmp_path):
    """Every float32 written in the field form reads back as itself: random bits of
    every exponent, subnormals, zeros of both signs and the extremes."""
    rng = numpy.random.default_rng(5)
    bits = rng.integers(0, 2**32, size=(4000, 3), dtype=numpy.uint64).astype(numpy.uint32)
    values = bits.view(numpy.float32)
    values = values[numpy.isfinite(values).all(axis=1)]
    special = numpy.array([[0.0, -0.0, 1e-45], [3.4028235e38, -1.1754944e-38, 1.0]], dtype=numpy.float32)
    values = numpy.vstack([values, special])
    textrec.write(tmp_path / "values.data", values)
    back = textrec.read(tmp_path / "values.data")
    assert back.view(numpy.uint32).tolist() == values.view(numpy.uint32).tolist()
    buffer = io.BytesIO()
    textrec.write(buffer, values)
    assert buffer.getvalue() == (tmp_path / "values.data").read_bytes()


def test_doubles_round_trip_through_the_double_field(tmp_path):
    """Every float64 written with dtype=float64 reads back as itself, epoch seconds and
    dates that single precision merges stay apart, and the 25-character field is the
    one the library's manual gives."""
    rng = numpy.random.default_rng(6)
    values = rng.integers(0, 2**64, size=(4000, 3), dtype=numpy.uint64).view(numpy.float64)
    values = values[numpy.isfinite(values).all(axis=1)]
    special = numpy.array([[0.0, -0.0, 5e-324], [1.7976931348623157e308, 1700000026.0, 1700000038.0]])
    values = numpy.vstack([values, special])
    textrec.write(tmp_path / "values.data", values, dtype=numpy.float64)
    back = textrec.read(tmp_path / "values.data", dtype=numpy.float64)
    assert back.dtype == numpy.float64
    assert back.view(numpy.uint64).tolist() == values.view(numpy.uint64).tolist()
    buffer = io.BytesIO()
    textrec.write(buffer, numpy.array([1700000026.0, 0.1, -1e17]), dtype=numpy.float64)
    assert buffer.getvalue() == (
        b"   1700000026.0000000     \n  0.10000000000000001     \n  -1.0000000000000000E+017\n"
    )
    merged = textrec.read(b"1700000026\n1700000038\n")
    assert merged[0, 0] == merged[1, 0]
    apart = textrec.read(b"1700000026 60123.4567\n1700000038,1D-300\n2*1q+300\n", dtype=numpy.float64)
    assert apart.tolist() == [[1700000026.0, 60123.4567], [1700000038.0, 1e-300], [1e300, 1e300]]


def test_doubles_special_values_and_tables():
    """The double field's special values and negative zero, written and read back; a
    table of doubles with its columns chosen and a comment line; a subnormal and the
    largest subnormal read to their bits (2024 and 2^52 - 1 units of 2^-1074)."""
    buffer = io.BytesIO()
    textrec.write(buffer, numpy.array([[numpy.nan, numpy.inf, -numpy.inf, -0.0]]), dtype=numpy.float64)
    assert buffer.getvalue() == (b"                       NaN                  Infinity                 -Infinity"
                                 b"  -0.0000000000000000     \n")
    back = textrec.read(buffer.getvalue(), dtype=numpy.float64)
    assert numpy.isnan(back[0, 0]) and back[0, 1:].tolist() == [numpy.inf, -numpy.inf, 0.0]
    assert numpy.signbit(back[0, 3])
    table = textrec.read(b"# t,v\n1700000026,60123.4567,x\n1700000038,1D-300,y\n", columns=[2, 1], comments="#",
                         dtype=numpy.float64)
    assert table.dtype == numpy.float64
    assert table.tolist() == [[60123.4567, 1700000026.0], [1e-300, 1700000038.0]]
    tiny = textrec.read(b"1e-320 2.2250738585072009e-308\n", dtype=numpy.float64)
    assert tiny.view(numpy.uint64).tolist() == [[2024, 2**52 - 1]]


def test_the_field_form():
    buffer = io.BytesIO()
    textrec.write(buffer, numpy.array([[6.284, -0.5, 1.0e9], [numpy.nan, numpy.inf, 0.1]], dtype=numpy.float32))
    assert buffer.getvalue() == (b"   6.28399992     -0.500000000       1.00000000E+09\n"
                                 b"              NaN         Infinity  0.100000001    \n")


# (what, text, options, rows)
READS = [
    ("D and Q exponents", b"1.5D2 -2q-1 3E1\n", {}, [[150.0, -0.2, 30.0]]),
    ("repeats", b"2*1.5 7\n3*0.25\n", {}, [[1.5, 1.5, 7.0], [0.25, 0.25, 0.25]]),
    ("null values are 0", b"1,,3\n,2,\n", {"columns": [1, 2, 3]}, [[1.0, 0.0, 3.0], [0.0, 2.0, 0.0]]),
    ("null values in records", b"1,,3\n,2,,\n", {}, [[1.0, 0.0, 3.0], [0.0, 2.0, 0.0]]),
    ("records over lines, as long as the first line", b"1 2 3\n4 5\n6\n7\n8 9\n", {},
     [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.0]]),
    ("values_per_row", b"1 2\n3 4\n5 6 7 8\n", {"values_per_row": 4}, [[1.0, 2.0, 3.0, 4.0], [5.0, 6.0, 7.0, 8.0]]),
    ("a repeat that fills a record", b"1 2\n2*7\n4 5\n", {},
     [[1.0, 2.0], [7.0, 7.0], [4.0, 5.0]]),
    ("a slash ends a record over lines", b"1 2 3\n4\n/\n5 6 7\n", {}, [[1.0, 2.0, 3.0], [4.0, 0.0, 0.0],
                                                                     [5.0, 6.0, 7.0]]),
    ("knots of x unused y over lines", b"0 0\n1\n1 0 2\n2,0,\n4\n", {"values_per_row": 3},
     [[0.0, 0.0, 1.0], [1.0, 0.0, 2.0], [2.0, 0.0, 4.0]]),
    ("a slash ends the values", b"1 2 3\n4 / 5 6\n", {}, [[1.0, 2.0, 3.0], [4.0, 0.0, 0.0]]),
    ("semicolons, tabs and blanks", b"1;2\t3\n4 ; 5 6\n", {}, [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ("a header skipped", b"time,voltage,temperature\n0,1.5,20\n1,1.25,21\n", {"skip_lines": 1},
     [[0.0, 1.5, 20.0], [1.0, 1.25, 21.0]]),
    ("columns chosen, in the order asked", b"time,voltage,temperature\n0,1.5,20\n1,1.25,21\n",
     {"skip_lines": 1, "columns": [1, 2]}, [[0.0, 1.5], [1.0, 1.25]]),
    ("a text column not chosen", b"2024-01-05 sample-a 1.0 2.0\n2024-01-06 sample-b 3.0 4.0\n",
     {"columns": [4, 3]}, [[2.0, 1.0], [4.0, 3.0]]),
    ("comments and blank lines", b"# made by hand\n1 2\n\n  % a note\n3 4\n", {"comments": "#%"},
     [[1.0, 2.0], [3.0, 4.0]]),
    ("the bundled knots' format", b"0 0 1.0\n0.3 0 1.0\n", {"columns": [1, 3]}, [[0.0, 1.0], [0.3, 1.0]]),
]


@pytest.mark.parametrize("what, text, options, rows", READS, ids=[r[0] for r in READS])
def test_reads(what, text, options, rows):
    got = textrec.read(text, **options)
    assert got.dtype == numpy.float32
    assert got.tolist() == numpy.array(rows, dtype=numpy.float32).tolist()


# (what, text, options, message)
REFUSALS = [
    ("a bad value", b"1 2\n3 O.5\n", {}, "<bytes>:2: bad real number 'O.5' in item 2 of the record"),
    ("a bad value in a table", b"1 2\n3 O.5\n", {"columns": [1, 2]}, "<bytes>:2: bad real number 'O.5' in column 2"),
    ("a text column chosen", b"a 1\nb 2\n", {"columns": [1, 2]}, "<bytes>:1: bad real number 'a' in column 1"),
    ("a decimal comma", b"0.0 0 0.0\n1.0 0 2,0\n", {"columns": [1, 3]},
     "<bytes>:2: a decimal comma in '2,0': the line separates its values by blanks, and the comma would split "
     "this one in two"),
    ("decimal commas in a CSV of semicolons", b"0,5;1\n1,5;2,25\n", {},
     "<bytes>:2: more values on the line than the 3 of row 2 (a decimal comma splits a number in two; "
     "values_per_row=N reads N a row)"),
    ("decimal commas in a table of semicolons", b"0,5;1\n1,5;2,25\n", {"columns": [1, 2, 3]},
     "<bytes>:2: 4 values where the table has 3 (as line 1)"),
    ("a record cut short by the end", b"1 2 3\n4 5\n", {}, "<bytes>:2: end of file before item 3 of the record"),
    ("a short line", b"1 2 3\n4 5\n", {"columns": [1, 2, 3]}, "<bytes>:2: 2 values where the table has 3 (as line 1)"),
    ("a column past the line", b"1 2\n3 4\n", {"columns": [3]}, "<bytes>:1: column 3 is missing: the line holds 2 values"),
    ("a header not skipped", b"x,y\n1,2\n", {}, "<bytes>:1: bad real number 'x' in column 1"),
]


@pytest.mark.parametrize("what, text, options, message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_are_value_errors_naming_the_line(what, text, options, message):
    with pytest.raises(ValueError) as refused:
        textrec.read(text, **options)
    assert str(refused.value) == message


def test_values_per_row_is_for_records():
    with pytest.raises(ValueError, match="values_per_row reads records"):
        textrec.read(b"1 2\n", columns=[1], values_per_row=2)
    with pytest.raises(ValueError, match="at least 1"):
        textrec.read(b"1 2\n", values_per_row=0)


def test_many_records_across_the_bulk_reads_calls(tmp_path):
    """More rows than one call of the bulk read takes, on its threads, with a record
    over two lines and one of another shape among them: every value in its row."""
    n = 600_000
    rows = numpy.arange(n, dtype=numpy.float64)[:, None] + numpy.array([0.0, 0.5, 0.25])
    lines = [f"{a:.2f} {b:.2f} {c:.2f}" for a, b, c in rows]
    lines[300_000] = lines[300_000].replace(" ", "\n", 1)
    lines[400_001] = lines[400_001].replace(" ", ",")
    (tmp_path / "many.data").write_text("\n".join(lines) + "\n")
    got = textrec.read(tmp_path / "many.data")
    assert got.shape == (n, 3)
    assert (got == rows.astype(numpy.float32)).all()
    assert (textrec.read(tmp_path / "many.data", dtype=numpy.float64) == rows).all()


def test_sources(tmp_path):
    (tmp_path / "t.data").write_bytes(b"1 2\n")
    assert textrec.read(tmp_path / "t.data").tolist() == [[1.0, 2.0]]
    assert textrec.read(str(tmp_path / "t.data")).tolist() == [[1.0, 2.0]]
    with open(tmp_path / "t.data", "rb") as file:
        assert textrec.read(file).tolist() == [[1.0, 2.0]]
    with open(tmp_path / "t.data", "rb") as file, pytest.raises(ValueError, match="t.data:1: column 5 is missing"):
        textrec.read(file, columns=[5])
    with pytest.raises(FileNotFoundError, match="cannot open for reading"):
        textrec.read(tmp_path / "missing.data")
    with pytest.raises(IsADirectoryError):
        textrec.read(tmp_path)
    with open(tmp_path / "t.data", "r") as text_file, pytest.raises(TypeError, match="binary mode"):
        textrec.read(text_file)
    with pytest.raises(TypeError, match="float32 or numpy.float64"):
        textrec.read(b"1\n", dtype=numpy.int32)
    with pytest.raises(TypeError, match="float32 or numpy.float64"):
        textrec.write(io.BytesIO(), [1.0], dtype=numpy.float16)
    assert textrec.read(b"").shape == (0, 0)


def test_the_bundled_examples(examples):
    """Every example's inputs and expected outputs read as tables."""
    for path in sorted(examples.glob("knotcurve*/**/*.data")):
        table = textrec.read(path)
        assert table.ndim == 2 and table.shape[0] > 0, path


# (what, the call on a scratch directory, the OSError's errno, its message there)
FILE_FAILURES = [
    ("a missing file", lambda d: textrec.read(d / "missing.data"), errno.ENOENT,
     "{d}/missing.data: cannot open for reading: No such file or directory"),
    ("a directory read", lambda d: textrec.read(d), errno.EISDIR, "{d}:1: cannot read: Is a directory"),
    # records of a fixed width: the bulk read of columns meets the failure, and gives its errno
    ("a directory read as records", lambda d: textrec.read(d, values_per_row=2), errno.EISDIR,
     "{d}:1: cannot read: Is a directory"),
    ("a directory read as records on threads", lambda d: textrec.read(d, values_per_row=2, threads=2),
     errno.EISDIR, "{d}:1: cannot read: Is a directory"),
    ("a directory written", lambda d: textrec.write(d, [1.0]), errno.EISDIR,
     "{d}: cannot open or create: Is a directory"),
    ("a missing directory on the way", lambda d: textrec.write(d / "none" / "out.data", [1.0]), errno.ENOENT,
     "{d}/none/out.data: cannot open or create: No such file or directory"),
    ("a full device at a write", lambda d: textrec.write("/dev/full", [1.0]), errno.ENOSPC,
     "/dev/full: No space left on device"),
    ("a full device, doubles", lambda d: textrec.write("/dev/full", [[1.0, 2.0]], dtype=numpy.float64),
     errno.ENOSPC, "/dev/full: No space left on device"),
]


# The number of read(2) on the machines whose /proc/self/task/ID/syscall this test reads.
READ_CALL = {"x86_64": "0", "aarch64": "63"}


@pytest.mark.parametrize("threads", [1, 2])
def test_a_read_that_fails_after_the_first_line_raises_the_systems_errno(threads):
    """A terminal whose far end hangs up while the read waits for a third line: the
    records after the first line (the bulk read of columns) meet the system's EIO, an
    OSError naming the line the read reached."""
    if os.uname().machine not in READ_CALL:
        pytest.skip("the number of read(2) here is not known to the test")
    far, near = os.openpty()
    name = os.ttyname(near)
    os.write(far, b"1 2\n3 4\n")
    reader = threading.get_native_id()

    def hang_up_in_the_read():
        # Once both lines are taken and the reader waits in read(2): a read that starts
        # after the hang-up reads as the end instead.
        waiting = array.array("i", [1])
        for _ in range(2000):
            time.sleep(0.005)
            fcntl.ioctl(near, termios.FIONREAD, waiting)
            with open(f"/proc/self/task/{reader}/syscall", encoding="ascii") as call:
                if waiting[0] == 0 and call.read().split()[0] == READ_CALL[os.uname().machine]:
                    break
        os.close(far)

    hang_up = threading.Thread(target=hang_up_in_the_read)
    hang_up.start()
    try:
        with pytest.raises(OSError) as raised:
            textrec.read(name, threads=threads)
    finally:
        hang_up.join()
        os.close(near)
    assert raised.value.errno == errno.EIO
    assert raised.value.strerror == f"{name}:3: cannot read: Input/output error"


@pytest.mark.parametrize("what, call, code, message", FILE_FAILURES)
def test_files_that_cannot_be_read_or_written(tmp_path, what, call, code, message):
    """The library's open, write and close that return, under read and write: an OSError
    of the system's errno (its subclass too) with the message the tools print."""
    with pytest.raises(OSError) as raised:
        call(tmp_path)
    assert raised.value.errno == code
    assert raised.value.strerror == message.format(d=tmp_path)
    assert type(raised.value) is type(OSError(code, ""))


def test_permission_denied_in_a_child_that_is_not_root():
    """Files nobody may read or write, as a user who is not root (root passes every
    permission: the child drops to "nobody")."""
    directory = tempfile.mkdtemp()
    try:
        os.chmod(directory, 0o777)
        secret = os.path.join(directory, "secret.data")
        kept = os.path.join(directory, "kept.data")
        for name in (secret, kept):
            with open(name, "wb") as file:
                file.write(b"1\n")
        os.chmod(secret, 0)
        os.chmod(kept, 0o444)
        reader, writer = os.pipe()
        child = os.fork()
        if child == 0:  # pragma: no cover (the child reports through the pipe)
            os.close(reader)
            lines = []
            try:
                if os.geteuid() == 0:
                    nobody = pwd.getpwnam("nobody")
                    os.setgroups([])
                    os.setgid(nobody.pw_gid)
                    os.setuid(nobody.pw_uid)
                for call in (lambda: textrec.read(secret), lambda: textrec.write(kept, [2.0])):
                    try:
                        call()
                        lines.append("no failure")
                    except OSError as failure:
                        lines.append(f"{failure.errno} {failure.strerror}")
            except (OSError, KeyError) as cannot:
                lines = [f"skip {cannot}"]
            os.write(writer, "\n".join(lines).encode())
            os._exit(0)
        os.close(writer)
        with os.fdopen(reader, "rb") as pipe:
            said = pipe.read().decode()
        os.waitpid(child, 0)
        if said.startswith("skip"):
            pytest.skip(f"cannot become another user: {said}")
        assert said.split("\n") == [
            f"{errno.EACCES} {secret}: cannot open for reading: Permission denied",
            f"{errno.EACCES} {kept}: cannot write: it could not be opened for writing: Permission denied",
        ]
        with open(kept, "rb") as file:
            assert file.read() == b"1\n"
    finally:
        for name in os.listdir(directory):
            os.chmod(os.path.join(directory, name), 0o600)
            os.unlink(os.path.join(directory, name))
        os.rmdir(directory)


def test_fifos(tmp_path):
    """A FIFO is read to its writer's end, and a write to one whose reader has gone is a
    BrokenPipeError with the tools' message."""
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)

    def write_and_go():
        with open(fifo, "wb") as file:
            file.write(b"1 2\n3 4\n")

    writer = threading.Thread(target=write_and_go)
    writer.start()
    assert textrec.read(fifo).tolist() == [[1.0, 2.0], [3.0, 4.0]]
    writer.join()

    def read_a_little_and_go():
        with open(fifo, "rb") as file:
            file.read(100)

    reader = threading.Thread(target=read_a_little_and_go)
    reader.start()
    with pytest.raises(BrokenPipeError) as raised:
        textrec.write(fifo, numpy.zeros((100000, 3)))
    reader.join()
    assert raised.value.errno == errno.EPIPE
    assert raised.value.strerror == f"{fifo}: Broken pipe"


def test_writing_a_path_replaces_the_file(tmp_path):
    """A path is replaced by the rows, as the tools replace their outputs: a shorter
    array leaves nothing of the longer one before it, no rows an empty file."""
    path = tmp_path / "out.data"
    textrec.write(path, numpy.arange(6.0).reshape(3, 2))
    textrec.write(path, [[7.0, 8.0]], dtype=numpy.float64)
    assert path.read_bytes() == b"   7.0000000000000000        8.0000000000000000     \n"
    textrec.write(path, numpy.zeros((0, 2)))
    assert path.read_bytes() == b""


LINE_BYTES = 52  # a record of three values in the field form: three blanks and fields, a line feed


@pytest.fixture(scope="module")
def field_lines():
    """100 000 lines of three values in the field form (5.2 MB): more than the 2^16
    records of one call of the one-thread read, and more than the threads' first
    stretches."""
    rng = numpy.random.default_rng(22)
    values = rng.uniform(-1000.0, 1000.0, (100_000, 3)).astype(numpy.float32)
    buffer = io.BytesIO()
    textrec.write(buffer, values)
    lines = buffer.getvalue().split(b"\n")[:-1]
    assert all(len(line) + 1 == LINE_BYTES for line in lines)
    return lines


def piece_edges(count, threads):
    """The first lines of the threads' pieces in the first stretch of a file of `count`
    lines of LINE_BYTES, and the lines on either side: after the first line (which fixes
    the width), the first stretch (256 KiB a thread) holds back its last 16 bytes, and
    with them its last line, for the next round; the whole lines before are cut into
    four equal parts a thread, each piece starting at the line after its cut. The line
    the next round starts on is an edge too."""
    rest = (count - 1) * LINE_BYTES
    stretch = threads * 2**18
    whole = rest if rest <= stretch else (stretch - 16) // LINE_BYTES * LINE_BYTES
    pieces = 4 * threads
    edges = set()
    for p in range(1, pieces):
        first = 2 + whole // pieces * p // LINE_BYTES
        edges.update((first - 1, first, first + 1))
    first = 1 + whole // LINE_BYTES
    edges.update((first - 1, first, first + 1))
    return edges


def test_threads_read_what_one_thread_reads(tmp_path, field_lines):
    """Lines of every other kind among the plain ones, at the pieces' edges and
    between: commas, null values, repeats, a slash, a record over two lines, a NaN:
    every row of every thread count bit for bit that of one thread, and those rows as
    written."""
    count = len(field_lines)
    lines = list(field_lines)
    odd = [(b"1.5,2.5,3.5", [1.5, 2.5, 3.5]), (b"1.5,,3.5", [1.5, 0.0, 3.5]), (b"3*0.25", [0.25, 0.25, 0.25]),
           (b"  7 8 9 / skipped", [7.0, 8.0, 9.0]), (b"2*4 5", [4.0, 4.0, 5.0]),
           (b"NaN -Infinity 1e-45", [numpy.nan, -numpy.inf, 1e-45])]
    placed = sorted(set().union(*(piece_edges(count, t) for t in (2, 3, 4))) | {1, 2, count - 2, count - 1})[::2]
    for i, line in enumerate(placed):
        lines[line] = odd[i % len(odd)][0].ljust(LINE_BYTES - 1)
    lines[60_000] = lines[60_000].replace(b"  ", b"\n", 1)  # a record over two lines
    path = tmp_path / "mixed.data"
    path.write_bytes(b"\n".join(lines) + b"\n")
    one = textrec.read(path)
    assert one.shape == (count, 3)
    for i, line in enumerate(placed):
        assert numpy.array_equal(one[line], numpy.array(odd[i % len(odd)][1], dtype=numpy.float32), equal_nan=True)
    assert numpy.array_equal(one[60_000], textrec.read(field_lines[60_000])[0])
    for dtype, view in ((numpy.float32, numpy.uint32), (numpy.float64, numpy.uint64)):
        reference = one if dtype == numpy.float32 else textrec.read(path, dtype=dtype)
        for threads in (2, 3, 4, 7):
            got = textrec.read(path, threads=threads, dtype=dtype)
            assert got.dtype == dtype and got.flags.c_contiguous and got.shape == (count, 3)
            assert numpy.array_equal(got.view(view), reference.view(view)), (threads, dtype)
    same = textrec.read(b"\n".join(lines) + b"\n", threads=3)
    assert numpy.array_equal(same.view(numpy.uint32), one.view(numpy.uint32))


def test_threads_name_the_first_bad_record(tmp_path, field_lines):
    """A bad value, or a line of values past the record's last, on the lines at the
    edges of the pieces, on the second line and on the last: each thread count names
    that line, as one thread does."""
    count = len(field_lines)
    text = b"\n".join(field_lines) + b"\n"
    for threads in (2, 3, 4):
        for i, line in enumerate(sorted(piece_edges(count, threads) | {1, count - 1})):
            if i % 2 == 0:
                bad = b"   1.0 O.5 2.0"
                message = f"<bytes>:{line + 1}: bad real number 'O.5' in item 2 of the record"
            else:
                bad = b"   1.0 2.0 3.0 4.0"
                message = (f"<bytes>:{line + 1}: more values on the line than the 3 of row {line + 1} (a decimal "
                           "comma splits a number in two; values_per_row=N reads N a row)")
            at = line * LINE_BYTES
            damaged = text[:at] + bad.ljust(LINE_BYTES - 1) + text[at + LINE_BYTES - 1 :]
            for each in (1, threads):
                with pytest.raises(ValueError) as refused:
                    textrec.read(damaged, threads=each)
                assert str(refused.value) == message, (line, each)
    (tmp_path / "cut.data").write_bytes(text + b"1 2\n")
    for threads in (1, 3):
        with pytest.raises(ValueError, match=f"cut.data:{count + 1}: end of file before item 3 of the record"):
            textrec.read(tmp_path / "cut.data", threads=threads)


def test_threads_must_be_a_count():
    for wrong in (0, -1):
        with pytest.raises(ValueError, match="threads must be at least 1"):
            textrec.read(b"1 2\n", threads=wrong)
    # A table is read on one thread, whatever the count.
    assert textrec.read(b"x y\n1 2\n", skip_lines=1, threads=4).tolist() == [[1.0, 2.0]]


def test_tables_across_the_reads_calls():
    """Tables of as many rows as one call of the table read takes (2^16), one more and
    one less, under a header and with comments among them: every row in order, and a bad
    value after them named on its line."""
    calls = 2**16
    for rows in (calls - 1, calls, calls + 1, 2 * calls + 5):
        lines = [b"t x y"] + [b"%d a%d %d.25" % (i, i, i) for i in range(rows)]
        lines.insert(calls // 2, b"# a comment")
        text = b"\n".join(lines) + b"\n"
        got = textrec.read(text, columns=[3, 1], skip_lines=1, comments="#")
        expected = numpy.stack([numpy.arange(rows) + 0.25, numpy.arange(rows)], axis=1).astype(numpy.float32)
        assert got.shape == (rows, 2) and numpy.array_equal(got, expected), rows
        with pytest.raises(ValueError, match=f"<bytes>:{len(lines) + 1}: bad real number 'z' in column 3"):
            textrec.read(text + b"1 b z\n", columns=[3, 1], skip_lines=1, comments="#")
