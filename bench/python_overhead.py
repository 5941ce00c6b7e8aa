#!/usr/bin/env python3
"""What the Python module's call path costs over the C frame path.

One synthetic 640 x 480 grey frame (the distorted rig of the module's
reference helper, 64 disparities) is rectified and matched many times:
through the C interface of the shared library libstelox (steloxRectify,
steloxStereo, steloxGetImage16 on a context of its own, called through
ctypes, about a microsecond per call), and through the module (rectify,
stereo, disparity16: the disparity copied into a new array; and process: the
three under one lock). The three paths take turns in short blocks of frames
in one process, so a busy machine slows them alike; their medians and tenth
percentiles are compared. The binding's own work per frame (each call's GIL
release and lock, the disparity copy) is also measured apart from the
library's: on a busy machine the frame times drift by more than that.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_overhead.py [--build build/release]
"""
import argparse
import ctypes
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import stelox


class SteloxImage(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("rowIncrement", ctypes.c_int32),
                ("data", ctypes.c_void_p)]


class SteloxMonoStereoPair(ctypes.Structure):
    _fields_ = [("right", SteloxImage), ("left", SteloxImage)]


class CFramePath:
    """A context of the shared library driven by plain C calls."""

    def __init__(self, library, calibration, left, right):
        self.lib = ctypes.CDLL(str(library))
        self.context = ctypes.c_void_p()
        self.check(self.lib.steloxGetDefaultContextFromFile(ctypes.byref(self.context), str(calibration).encode()))
        rows, cols = left.shape
        self.check(self.lib.steloxSetResolution(self.context, rows, cols))
        self.check(self.lib.steloxSetDisparity(self.context, 0, 64))
        self.images = (left, right)  # the pair's pixels stay alive with the path
        self.pair = SteloxMonoStereoPair(SteloxImage(rows, cols, right.strides[0], right.ctypes.data),
                                         SteloxImage(rows, cols, left.strides[0], left.ctypes.data))
        self.disparity = SteloxImage()  # the 16-bit record has the same layout

    @staticmethod
    def check(error):
        if error != 0:
            raise RuntimeError(stelox.error_message(error))

    def frame(self):
        self.check(self.lib.steloxRectify(self.context, ctypes.byref(self.pair)))
        self.check(self.lib.steloxStereo(self.context))
        self.check(self.lib.steloxGetImage16(self.context, 0, 0, ctypes.byref(self.disparity)))

    def codes(self):
        record = self.disparity
        rows = (ctypes.c_uint16 * (record.rows * record.rowIncrement // 2)).from_address(record.data)
        return np.frombuffer(rows, np.uint16).reshape(record.rows, -1)[:, :record.cols].copy()

    def close(self):
        self.lib.steloxDestroyContext(self.context)


def median_us(call, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1e6)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, help="build folder (default: the one the module was loaded from)")
    parser.add_argument("--frames", type=int, default=1000, help="frames per path")
    arguments = parser.parse_args()
    build = arguments.build or Path(stelox.__file__).resolve().parents[1]
    helper = build / "python" / "tests" / "stelox_python_reference"
    library = build / "stereo" / "libstelox.so.4"
    for needed, target in ((helper, "stelox_python_reference"), (library, "stelox")):
        if not needed.exists():
            sys.exit(f"python_overhead: {needed} is missing (build the target {target})")

    with tempfile.TemporaryDirectory() as directory:
        folder = Path(directory)
        subprocess.run([str(helper), "rig", str(folder), "--distortion"], check=True)
        right = stelox.load_image(folder / "raw-right.pgm")
        left = stelox.load_image(folder / "raw-left.pgm")
        expected = stelox.load_image(folder / "disparity.pgm", "grey16")
        c_path = CFramePath(library, folder / "calibration.txt", left, right)
        context = stelox.Context.from_file(folder / "calibration.txt")

    context.resolution = left.shape
    context.disparity_range = (0, 64)

    def separate_calls():
        context.rectify(left, right)
        context.stereo(reference="right")
        return context.disparity16()

    def one_call():
        return context.process(left, right, reference="right")

    c_path.frame()
    assert (c_path.codes() == expected).all()
    assert (separate_calls() == expected).all() and (one_call() == expected).all()

    paths = {"C frame path (rectify, stereo, disparity record):": c_path.frame,
             "Python rectify(), stereo(), disparity16():": separate_calls,
             "Python process():": one_call}
    # Blocks of frames in turn: the first frames of a block, which find the
    # other context's tables in the caches, are not counted.
    block, warm = 25, 5
    times = {name: [] for name in paths}
    for _ in range(max(1, arguments.frames // (block - warm))):
        for name, frame in paths.items():
            for index in range(block):
                start = time.perf_counter()
                frame()
                if index >= warm:
                    times[name].append((time.perf_counter() - start) * 1000.0)
    call = median_us(lambda: context.edge_mask, 20000)
    copy = median_us(context.disparity16, 2000)
    c_path.close()

    print(f"640 x 480 grey frame, 64 disparities, {len(times[next(iter(times))])} frames per path in blocks "
          f"taking turns")
    # The median shows the busy machine (the stereo workers wait for cores);
    # the tenth percentile is close to the frame's own cost.
    for label, statistic in (("median", statistics.median),
                             ("10th percentile", lambda values: statistics.quantiles(values, n=10)[0])):
        figures = {name: statistic(values) for name, values in times.items()}
        c_ms = next(iter(figures.values()))
        print(f" {label}:")
        for name, ms in figures.items():
            print(f"  {name:<52s} {ms:8.3f} ms   ratio {ms / c_ms:.3f} ({100 * (ms / c_ms - 1):+.1f} %)")
    binding = 3 * call + copy
    print(f"  binding work per frame: 3 calls x {call:.2f} us + disparity copy {copy:.1f} us = {binding:.1f} us "
          f"({100 * binding / (1000 * c_ms):.2f} % of the C frame)")


if __name__ == "__main__":
    main()
