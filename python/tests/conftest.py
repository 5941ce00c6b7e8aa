"""Shared fixtures of the Python module's tests.

ctest sets PYTHONPATH to the module's build folder and names the helpers in
the environment: STELOX_DATA_DIR (the real stereo data),
STELOX_PYTHON_REFERENCE (the C interface's own results), STELOX_CLI (the
`stelox` command, when built).
"""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import stelox

DATA_DIR = Path(os.environ.get("STELOX_DATA_DIR", Path(__file__).resolve().parents[2] / "tests" / "data"))
STEREO_DIR = DATA_DIR / "stereo"

# Middlebury pairs: folder, left file, right file, disparities searched.
MIDDLEBURY = [
    ("tsukuba-2001", "imL.png", "imR.png", 32),
    ("venus-2001", "imL.png", "imR.png", 32),
    ("teddy-2003-quarter", "imL.png", "imR.png", 64),
    ("cones-2003-quarter", "im2.png", "im6.png", 64),
]
# Any focal length and baseline serve pairs that are already rectified.
RECTIFIED_FOCAL = 400.0
RECTIFIED_BASELINE = 0.1


def reference_runner():
    path = os.environ.get("STELOX_PYTHON_REFERENCE")
    if not path or not Path(path).exists():
        pytest.skip("STELOX_PYTHON_REFERENCE does not name the built reference helper")
    return path


def run_reference(*arguments):
    result = subprocess.run([reference_runner(), *map(str, arguments)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout


class Rig:
    """A rendered synthetic rig: its calibration file, raw pair and the C
    interface's disparity codes for it (output = raw size, 0..64)."""

    def __init__(self, folder, colour):
        self.folder = folder
        self.calibration = folder / "calibration.txt"
        mode = "colour" if colour else "grey"
        extension = "png" if colour else "pgm"
        self.right = stelox.load_image(str(folder / f"raw-right.{extension}"), mode)
        self.left = stelox.load_image(str(folder / f"raw-left.{extension}"), mode)
        self.disparity = stelox.load_image(str(folder / "disparity.pgm"), "grey16")

    def context(self):
        context = stelox.Context.from_file(str(self.calibration))
        context.resolution = self.right.shape[:2]
        context.disparity_range = (0, 64)
        return context


@pytest.fixture(scope="session")
def grey_rig(tmp_path_factory):
    folder = tmp_path_factory.mktemp("grey-rig")
    run_reference("rig", folder, "--distortion")
    return Rig(folder, colour=False)


@pytest.fixture(scope="session")
def colour_rig(tmp_path_factory):
    folder = tmp_path_factory.mktemp("colour-rig")
    run_reference("rig", folder, "--distortion", "--colour")
    return Rig(folder, colour=True)


def load_middlebury(name, left, right):
    folder = STEREO_DIR / name
    if not folder.exists():
        pytest.skip(f"{folder} is missing")
    return stelox.load_image(str(folder / left), "colour"), stelox.load_image(str(folder / right), "colour")


@pytest.fixture(scope="session")
def tsukuba():
    """(left, right) colour arrays of Tsukuba and a matching context maker."""
    return load_middlebury("tsukuba-2001", "imL.png", "imR.png")


def rectified_context(shape, disparities=32):
    context = stelox.Context.for_rectified(RECTIFIED_FOCAL, RECTIFIED_BASELINE, shape[0], shape[1])
    context.disparity_range = (0, disparities)
    return context


def valid_fraction(codes):
    return float(np.mean(codes < 0xFF00))
