# SPDX-License-Identifier: MIT
"""Curves through measured points, and the text-record format, for numpy.

    >>> import numpy, textrec
    >>> knots = textrec.read("cd.data", columns=[1, 3])
    >>> curve = textrec.Curve(knots[:, 0], knots[:, 1], method="pchip")
    >>> curve(numpy.linspace(0.0, 1.0, 5))

Every step is in a fixed order, in single precision by default: a Curve gives the
bits knotcurve(1) writes. dtype=numpy.float64, which Curve, read and write take alike,
works in double precision instead, with the bits of knotcurve --precision=double.
Failures are exceptions (ValueError, OSError) with the tools' wording; nothing here
ends the process.
"""

import os

import numpy

from textrec._textrec import Curve, read_bytes, read_path, record_bytes, write_path

__all__ = ["Curve", "read", "write"]

# The class is the package's, wherever its code lies (help() and pickling name it so).
Curve.__module__ = __name__

def _is_double(dtype):
    """Whether dtype asks for float64 (True) or float32 (False); any other is refused."""
    if numpy.dtype(dtype) == numpy.float64:
        return True
    if numpy.dtype(dtype) != numpy.float32:
        raise TypeError("dtype must be numpy.float32 or numpy.float64, the element types of the records")
    return False


def read(source, columns=None, skip_lines=0, comments=None, dtype=numpy.float32, values_per_row=None, threads=1):
    """Reads records or a table of numbers into a 2-D array, one row a record.

    source: a path (str or os.PathLike), bytes, or a binary file object.
    dtype: numpy.float32, or numpy.float64 for values rounded to the nearest double.

    Without columns, skip_lines and comments, the source is read as the tools read
    their records: a record may run over several lines, and each row holds
    values_per_row values; without values_per_row, as many as the first line of
    values holds, so that a file of one record a line reads as numpy.loadtxt would
    read it. A line that holds values past a record's last is refused (a decimal
    comma splits a number in two), and so is a last record cut short by the end.

        read("knots.data")                    # rows as long as the first line
        read("wrapped.data", values_per_row=6)  # records of 6 values over lines

    With columns, skip_lines or comments, the source is a table, one row a line, as
    knotcurve's --columns, --skip-lines and --comments read it:
    columns: the columns to keep, counted from 1 (columns=[1, 3] keeps the first and
        the third); without it every value of each line. Every line must hold as many
        values as the first line of values, and a comma between two digits on a line
        whose values are separated by blanks is refused as a decimal comma. Columns
        not kept may hold text.
    skip_lines: lines passed over first, whatever they hold (headers).
    comments: characters that make a line a comment when it starts with one of them
        (after blanks), e.g. "#".

    Values are separated by blanks, or a comma or semicolon with blanks around it;
    they are read as the tools read them: D and Q exponents, r*v repeats, null values
    (",,") as 0, a slash ending the values. A bad value raises ValueError
    ("data.csv:3: bad real number 'O.5' in column 2"), a file that cannot be read
    OSError. The read runs without the GIL.

    threads: how many threads convert the records' plain lines (those of one record
        of numbers between blanks), each its own stretch of the input at once; the
        rows, and the first bad record a failure names, are those of one thread.
        The default, 1, starts no thread. A table (columns, skip_lines or comments)
        is read on one thread whatever it says.
    """
    doubles = _is_double(dtype)
    columns = None if columns is None else [int(c) for c in columns]
    per_row = 0 if values_per_row is None else int(values_per_row)
    if values_per_row is not None and per_row < 1:
        raise ValueError("values_per_row must be at least 1")
    threads = int(threads)
    if threads < 1:
        raise ValueError("threads must be at least 1")
    if isinstance(source, (str, os.PathLike)):
        return read_path(os.fsdecode(source), columns, skip_lines, comments, per_row, threads, doubles)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return read_bytes(bytes(source), "<bytes>", columns, skip_lines, comments, per_row, threads, doubles)
    data = source.read()
    if not isinstance(data, bytes):
        raise TypeError("a file object to read must be opened in binary mode")
    return read_bytes(data, str(getattr(source, "name", "<file>")), columns, skip_lines, comments, per_row, threads,
                      doubles)


def write(target, array, dtype=numpy.float32):
    """Writes the rows of a 1-D or 2-D array as records, one a line, in the exact field
    form the tools write (a blank and a 16-character field for each value).

    target: a path (str or os.PathLike; the file is replaced, as the tools replace
    theirs) or a binary file object.
    The values are written as float32 (others are rounded to float32); with
    dtype=numpy.float64 as doubles, in the 25-character double field of 17 significant
    digits, which reads back to the same double.

    A path that cannot be written raises OSError with the tools' wording and the
    system's errno ("/dev/full: No space left on device"). The write runs without the GIL.
    """
    doubles = _is_double(dtype)
    values = numpy.asarray(array)
    if not isinstance(target, (str, os.PathLike)):
        target.write(record_bytes(values, doubles))
    elif values.ndim > 0 and len(values) == 0:
        # No record: the tools' writer replaces a file from its first record on, so an
        # empty one is emptied here.
        with open(target, "wb"):
            pass
    else:
        write_path(os.fsdecode(target), values, doubles)
