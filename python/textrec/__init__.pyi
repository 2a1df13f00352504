# SPDX-License-Identifier: MIT
import os
from typing import BinaryIO, Literal, Sequence, Tuple, Union

import numpy
import numpy.typing

_Source = Union[str, os.PathLike[str], bytes, bytearray, memoryview, BinaryIO]
_Boundary = Union[Literal["natural", "not-a-knot", "periodic"], Tuple[Literal["clamped"], float, float]]

_Real = Union[numpy.float32, numpy.float64]

class Curve:
    def __init__(
        self,
        x: numpy.typing.ArrayLike,
        y: numpy.typing.ArrayLike,
        method: Literal["spline", "pchip", "steffen", "makima"] = "spline",
        boundary: _Boundary = "natural",
        outside: Literal["extend", "hold", "nan", "error"] = "extend",
        dtype: numpy.typing.DTypeLike = numpy.float32,
    ) -> None: ...
    def __call__(self, x: numpy.typing.ArrayLike) -> numpy.typing.NDArray[_Real]: ...
    def derivative(self, x: numpy.typing.ArrayLike, order: Literal[1, 2] = 1) -> numpy.typing.NDArray[_Real]: ...
    def integral(self, x: numpy.typing.ArrayLike) -> numpy.typing.NDArray[_Real]: ...
    @property
    def x(self) -> numpy.typing.NDArray[_Real]: ...
    @property
    def y(self) -> numpy.typing.NDArray[_Real]: ...
    @property
    def dtype(self) -> numpy.dtype[_Real]: ...
    @property
    def method(self) -> str: ...
    @property
    def boundary(self) -> Union[str, Tuple[str, float, float]]: ...
    @property
    def outside(self) -> str: ...

def read(
    source: _Source,
    columns: Sequence[int] | None = None,
    skip_lines: int = 0,
    comments: str | None = None,
    dtype: numpy.typing.DTypeLike = numpy.float32,
    values_per_row: int | None = None,
    threads: int = 1,
) -> numpy.typing.NDArray[_Real]: ...
def write(
    target: Union[str, os.PathLike[str], BinaryIO],
    array: numpy.typing.ArrayLike,
    dtype: numpy.typing.DTypeLike = numpy.float32,
) -> None: ...
