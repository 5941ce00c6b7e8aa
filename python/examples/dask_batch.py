#!/usr/bin/env python3
"""Match a folder of stereo pairs on a Dask cluster, one task per pair.

The pairs and their output folders are the ones `stelox batch` finds, and
each task runs the command's own match job through the stelox module, so
the files are those `stelox batch INPUT -o OUT_DIR` writes with the same
options (summary.json differs only in its times).

    python3 dask_batch.py INPUT OUT_DIR --rectified 400 0.1 --disparity 0 64
    python3 dask_batch.py INPUT OUT_DIR --context camera.txt --scheduler tcp://host:8786

INPUT is a folder (searched with its subfolders) or a list file. Without
--scheduler a local cluster of --workers processes runs the tasks. On a real
cluster every worker needs the stelox module (PYTHONPATH or an installed
copy) and the input and output folders at the same paths. Exit code 0 when
every pair is done, 1 when a pair failed, 2 for usage errors.
"""
import argparse
import os
import sys

import stelox

def match_pair(left, right, out_dir, options):
    """The task: one pair into out_dir; returns the job's report.

    Each worker keeps one match job per set of options: a job keeps its
    contexts (calibration, tables, stereo workers) for the next pair of the
    same size, and serialises the calls of the worker's threads."""
    from dask.distributed import get_worker

    jobs = get_worker().__dict__.setdefault("stelox_match_jobs", {})
    key = tuple(sorted(options.items()))
    if key not in jobs:
        jobs[key] = stelox.MatchJob(**options)
    return jobs[key].run(left, right, out_dir)


def run_batch(client, input_path, out_dir, options, side_by_side=False):
    """Submits one task per pair and waits for all; returns (done, failed),
    done a list of (name, report), failed a list of (name, reason)."""
    from dask.distributed import as_completed

    pairs = stelox.find_pairs(input_path, side_by_side)
    futures = {}
    for name, left, right in pairs:
        future = client.submit(match_pair, left, right, os.path.join(out_dir, name), options,
                               key="stelox-match-" + name, pure=False)
        futures[future] = name
    done, failed = [], []
    for future in as_completed(futures):
        name = futures[future]
        try:
            done.append((name, future.result()))
        except stelox.MatchError as error:
            failed.append((name, str(error)))
    return sorted(done), sorted(failed)


def parse_options(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", help="folder of pairs or list file")
    parser.add_argument("out_dir", help="output folder; one subfolder per pair")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--context", help="calibration or context file")
    source.add_argument("--rectified", nargs=2, type=float, metavar=("FOCAL", "BASELINE"),
                        help="the pairs are already rectified: focal length (pixels), baseline (metres)")
    parser.add_argument("--disparity", nargs=2, type=int, metavar=("MIN", "MAX"))
    parser.add_argument("--reference", choices=["left", "right"])
    parser.add_argument("--algorithm", choices=["builtin", "bm", "sgbm"])
    parser.add_argument("--side-by-side", action="store_true", help="every image file is one side-by-side pair")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="processes of the local cluster (default 2)")
    arguments = parser.parse_args(argv)
    options = {"context": arguments.context,
               "rectified": tuple(arguments.rectified) if arguments.rectified else None,
               "disparity": tuple(arguments.disparity) if arguments.disparity else None,
               "reference": arguments.reference, "algorithm": arguments.algorithm}
    return arguments, {key: value for key, value in options.items() if value is not None}


def main(argv=None):
    arguments, options = parse_options(argv)
    from dask.distributed import Client, LocalCluster

    try:
        # Options are checked once here, before any task runs.
        stelox.MatchJob(**options).check()
        pairs = stelox.find_pairs(arguments.input, arguments.side_by_side)
    except stelox.MatchError as error:
        print(f"dask_batch: {error}", file=sys.stderr)
        return 2 if error.kind == "usage" else 1
    if not pairs:
        print(f"dask_batch: {arguments.input}: no stereo pairs found", file=sys.stderr)
        return 1

    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        # One thread per worker process: the library spreads each match over
        # the machine's cores itself.
        client = Client(LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        done, failed = run_batch(client, arguments.input, arguments.out_dir, options, arguments.side_by_side)
    for name, report in done:
        print(f"done {name}: {report['times_ms']['total']:.0f} ms, valid density "
              f"{100 * report['valid_density']:.1f} %")
    for name, reason in failed:
        print(f"failed {name}: {reason}")
    print(f"{len(done)} pairs done, {len(failed)} failed; output in {arguments.out_dir}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
