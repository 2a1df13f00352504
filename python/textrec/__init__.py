# SPDX-License-Identifier: MIT
"""Curves through measured points, and the text-record format, for numpy.

    >>> import numpy, textrec
    >>> knots = textrec.read("cd.data", columns=[1, 3])
    >>> curve = textrec.Curve(knots[:, 0], knots[:, 1], method="pchip")
    >>> curve(numpy.linspace(0.0, 1.0, 5))

Every step is single precision in a fixed order: a Curve of float32 knots gives the
bits knotcurve(1) writes. Failures are exceptions (ValueError, OSError) with the
tools' wording; nothing here ends the process.
"""

import os

import numpy

from textrec._textrec import Curve, read_bytes, read_path, record_bytes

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


def read(source, columns=None, skip_lines=0, comments=None, dtype=numpy.float32):
    """Reads a table of numbers into a 2-D float32 array, one row a line.

    source: a path (str or os.PathLike), bytes, or a binary file object.
    columns: the columns to keep, counted from 1 as on knotcurve's command line
        (columns=[1, 3] keeps the first and the third); without it every value of
        each line, as many as the first line of values holds.
    skip_lines: lines passed over first, whatever they hold (headers).
    comments: characters that make a line a comment when it starts with one of them
        (after blanks), e.g. "#".

    Values are separated by blanks, or a comma or semicolon with blanks around it;
    they are read as the tools read them: D and Q exponents, r*v repeats, null values
    (",,") as 0, a slash ending the line's values. Columns not kept may hold text.
    A bad value raises ValueError ("data.csv:3: bad real number 'O.5' in column 2"), a
    file that cannot be read OSError.
    dtype: numpy.float32, or numpy.float64 for values rounded to the nearest double.
    """
    doubles = _is_double(dtype)
    columns = None if columns is None else [int(c) for c in columns]
    if isinstance(source, (str, os.PathLike)):
        return read_path(os.fsdecode(source), columns, skip_lines, comments, doubles)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return read_bytes(bytes(source), "<bytes>", columns, skip_lines, comments, doubles)
    data = source.read()
    if not isinstance(data, bytes):
        raise TypeError("a file object to read must be opened in binary mode")
    return read_bytes(data, str(getattr(source, "name", "<file>")), columns, skip_lines, comments, doubles)


def write(target, array, dtype=numpy.float32):
    """Writes the rows of a 1-D or 2-D array as records, one a line, in the exact field
    form the tools write (a blank and a 16-character field for each value).

    target: a path (str or os.PathLike; the file is replaced) or a binary file object.
    The values are written as float32 (others are rounded to float32); with
    dtype=numpy.float64 as doubles, in the 25-character double field of 17 significant
    digits, which reads back to the same double.
    """
    data = record_bytes(numpy.asarray(array), _is_double(dtype))
    if isinstance(target, (str, os.PathLike)):
        with open(target, "wb") as file:
            file.write(data)
    else:
        target.write(data)
