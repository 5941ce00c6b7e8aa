#!/usr/bin/env python3
"""What the Python module's call path costs over the C frame path.

One synthetic 640 x 480 grey frame (the distorted rig, 64 disparities) is
rectified and matched many times, through the C interface by the module's
reference helper (steloxRectify, steloxStereo, steloxGetImage16) and through
the module (rectify, stereo, disparity16: the disparity copied into a new
array, and process: the three under one lock). The two run in turns, a few
rounds each, and the medians of the per-frame medians are compared. On a
busy machine the frame times drift by more than the binding costs, so the
binding's own work per frame (the calls' GIL release and lock, the disparity
copy) is also measured on its own.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_overhead.py [--build build/release]
"""
import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import stelox


def c_frame_ms(helper, folder, frames):
    output = subprocess.run([str(helper), "pair", str(folder / "calibration.txt"), str(folder / "raw-right.pgm"),
                             str(folder / "raw-left.pgm"), str(folder / "c.pgm"), "0", "64", "--frames", str(frames)],
                            check=True, capture_output=True, text=True).stdout
    return float(output.split()[1])


def python_frame_ms(frame, frames):
    times = []
    for _ in range(frames):
        start = time.perf_counter()
        frame()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def call_us(call, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1e6)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, help="build folder (default: the one the module was loaded from)")
    parser.add_argument("--frames", type=int, default=200, help="frames per round")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    build = arguments.build or Path(stelox.__file__).resolve().parents[1]
    helper = build / "python" / "tests" / "stelox_python_reference"
    if not helper.exists():
        sys.exit(f"python_overhead: {helper} is missing (build the target stelox_python_reference)")

    with tempfile.TemporaryDirectory() as directory:
        folder = Path(directory)
        subprocess.run([str(helper), "rig", str(folder), "--distortion"], check=True)
        right = stelox.load_image(str(folder / "raw-right.pgm"))
        left = stelox.load_image(str(folder / "raw-left.pgm"))
        context = stelox.Context.from_file(str(folder / "calibration.txt"))
        context.resolution = left.shape
        context.disparity_range = (0, 64)
        expected = stelox.load_image(str(folder / "disparity.pgm"), "grey16")

        def separate_calls():
            context.rectify(left, right)
            context.stereo()
            return context.disparity16()

        def one_call():
            return context.process(left, right)

        assert (separate_calls() == expected).all() and (one_call() == expected).all()
        c_times, separate_times, one_call_times = [], [], []
        for _ in range(arguments.rounds):
            c_times.append(c_frame_ms(helper, folder, arguments.frames))
            separate_times.append(python_frame_ms(separate_calls, arguments.frames))
            one_call_times.append(python_frame_ms(one_call, arguments.frames))

        # What the binding adds per frame, measured apart from the library's
        # work (steadier than the difference of two frame times on a busy
        # machine): three calls (each a GIL release and the context's lock,
        # as a property read has them) and the disparity copy.
        call = call_us(lambda: context.edge_mask, 20000)
        copy = call_us(context.disparity16, 2000)

    c_ms = statistics.median(c_times)
    print(f"640 x 480 grey frame, 64 disparities, {arguments.rounds} rounds of {arguments.frames} frames "
          f"(median of per-round medians)")
    print(f"  C frame path (rectify, stereo, disparity record):    {c_ms:8.3f} ms")
    for name, times in (("Python rectify(), stereo(), disparity16():", separate_times),
                        ("Python process():", one_call_times)):
        ms = statistics.median(times)
        print(f"  {name:<52s} {ms:8.3f} ms   ratio {ms / c_ms:.3f} ({100 * (ms / c_ms - 1):+.1f} %)")
    binding = 3 * call + copy
    print(f"  binding work per frame: 3 calls x {call:.2f} us + disparity copy {copy:.1f} us = {binding:.1f} us "
          f"({100 * binding / (1000 * c_ms):.2f} % of the C frame)")


if __name__ == "__main__":
    main()
