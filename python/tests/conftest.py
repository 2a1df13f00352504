# SPDX-License-Identifier: MIT
import os
import pathlib

import pytest


@pytest.fixture(scope="session")
def knotcurve():
    """The knotcurve program built beside the module (the suite sets KNOTCURVE)."""
    program = os.environ.get("KNOTCURVE")
    if not program:
        pytest.fail("KNOTCURVE is not set: run the tests through ctest")
    return program


@pytest.fixture(scope="session")
def examples():
    """The bundled examples (the suite sets EXAMPLES)."""
    directory = os.environ.get("EXAMPLES")
    if not directory:
        pytest.fail("EXAMPLES is not set: run the tests through ctest")
    return pathlib.Path(directory)
