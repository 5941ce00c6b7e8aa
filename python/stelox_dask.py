"""Match a folder of stereo pairs on a Dask cluster, one task per pair.

    stelox-dask [OPTIONS] -o OUT_DIR [--scheduler tcp://host:8786] FOLDER|LIST

Takes the options of `stelox batch` (see `stelox batch --help`): the match
options (--context or --rectified, --recommended, --disparity, --prefilter,
the validations, --reference, --algorithm, ...) go to the command's match
job unchanged, as keyword arguments of stelox.MatchJob, so every pair's files
are those `stelox batch` writes with the same options (summary.json differs
only in its times). --side-by-side, --list and --shard I/N choose the pairs as
the command does; --jobs N is the number of worker processes of the local
cluster started when no --scheduler is given. The folder or list comes first
or last.

On a real cluster every worker needs the stelox module and the input and
output folders at the same paths. A pair whose worker dies is run again on
another worker (the scheduler's allowed-failures); files appear under their
names only when complete, and the partial files a dead worker left are
removed when its pair runs again. Exit codes: 0 every pair done, 1 a pair
failed (each one is named), 2 usage error.
"""
import argparse
import glob
import os
import re
import sys

import stelox

PROGRAM = "stelox-dask"

# Options of `stelox batch` that choose the pairs or run the batch rather
# than being match options, with their count of values.
_BATCH_OPTIONS = {"-o": 1, "--output": 1, "--side-by-side": 0, "--list": 0, "--jobs": 1, "--shard": 1,
                  "--scheduler": 1, "-h": 0, "--help": 0}


class UsageError(Exception):
    pass


def _value(word):
    """A command-line value as the match job's keyword takes it."""
    if word in ("on", "off"):
        return word == "on"
    for kind in (int, float):
        try:
            return kind(word)
        except ValueError:
            pass
    return word


def match_options(words):
    """The stelox.MatchJob keyword arguments for the match options of a
    `stelox batch` command line: --some-option V... becomes some_option=V
    (a tuple for several values, True for none, on/off as booleans), with
    the command's two spellings of a different shape: --size WIDTHxHEIGHT
    is resolution=(rows, cols) and --outputs a,b a list. The job itself
    checks names and values (stelox.MatchJob(**options).check())."""
    options = {}
    i = 0
    while i < len(words):
        word = words[i]
        if not word.startswith("--") or word == "--":
            raise UsageError(f"unexpected argument '{word}'")
        values = []
        i += 1
        while i < len(words) and not words[i].startswith("--"):
            values.append(words[i])
            i += 1
        name = word[2:].replace("-", "_")
        if name == "size":
            if len(values) != 1 or values[0].count("x") != 1:
                raise UsageError(f"--size: expected WIDTHxHEIGHT, got '{' '.join(values)}'")
            cols, rows = values[0].split("x")
            options["resolution"] = (_value(rows), _value(cols))
        elif name == "outputs":
            if len(values) != 1:
                raise UsageError("--outputs: expected one comma-separated list")
            options["outputs"] = values[0].split(",")
        elif not values:
            options[name] = True
        elif len(values) == 1:
            options[name] = _value(values[0])
        else:
            options[name] = tuple(_value(v) for v in values)
    return options


def _as_option(message):
    """A match job's message about a keyword, with the keyword spelled as
    the command-line option."""
    match = re.match(r"unexpected option '(\w+)'$", message)
    if match:
        return f"unknown option '--{match[1].replace('_', '-')}'"
    return re.sub(r"^(\w+):", lambda name: "--" + name[1].replace("_", "-") + ":", message)


def parse_command_line(argv):
    """(batch arguments, match options) from a `stelox batch` command line
    with --scheduler. Raises UsageError."""
    parser = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.split("\n\n")[0], add_help=False,
                                     epilog="Match options: as stelox batch --help lists them.")
    parser.add_argument("input", nargs="?", help="folder of pairs or list file")
    parser.add_argument("-o", "--output", help="output folder; one subfolder per pair")
    parser.add_argument("--side-by-side", action="store_true", help="every image file is one side-by-side pair")
    parser.add_argument("--list", action="store_true", help="print the pairs and stop")
    parser.add_argument("--shard", help="run only shard I of N (I/N), as stelox batch --shard")
    parser.add_argument("--jobs", type=int, default=2, help="worker processes of the local cluster (default 2)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("-h", "--help", action="store_true", help="show this help")
    # The folder or list comes first or last, as in the command's usage
    # lines; of the rest, the batch options go to argparse and every other
    # option with the words up to the next option goes to the match job.
    words = list(argv)
    operands = []
    if words and not words[0].startswith("-"):
        operands.append(words.pop(0))
    elif words and not words[-1].startswith("-") and (len(words) < 2 or words[-2] not in _BATCH_OPTIONS or
                                                     _BATCH_OPTIONS[words[-2]] == 0):
        operands.append(words.pop())
    batch_words, match_words = [], []
    i = 0
    while i < len(words):
        word = words[i]
        if word in _BATCH_OPTIONS:
            count = _BATCH_OPTIONS[word]
            batch_words += words[i:i + 1 + count]
            i += 1 + count
            continue
        match_words.append(word)
        i += 1
        while i < len(words) and not words[i].startswith("--") and words[i] not in _BATCH_OPTIONS:
            match_words.append(words[i])
            i += 1
    options = match_options(match_words)
    try:
        arguments = parser.parse_args(batch_words + operands)
    except SystemExit as stop:
        raise UsageError("bad batch option") from stop
    if arguments.help:
        parser.print_help()
        raise SystemExit(0)
    if not arguments.input:
        raise UsageError("no folder or pair list (see stelox batch --help)")
    if not arguments.output and not arguments.list:
        raise UsageError("no output folder (-o OUT_DIR)")
    if arguments.jobs < 1 or arguments.jobs > 256:
        raise UsageError(f"--jobs: expected 1 to 256, got {arguments.jobs}")
    arguments.shard_index, arguments.shard_count = 1, 1
    if arguments.shard:
        try:
            index, count = (int(part) for part in arguments.shard.split("/"))
        except ValueError:
            raise UsageError(f"--shard: expected I/N, got '{arguments.shard}'") from None
        if not 1 <= index <= count:
            raise UsageError(f"--shard: expected I/N with 1 <= I <= N, got '{arguments.shard}'")
        arguments.shard_index, arguments.shard_count = index, count
    return arguments, options


def _match_pair(left, right, out_dir, options):
    """The task: one pair into out_dir; returns the job's report.

    Each worker keeps one match job per set of options: a job keeps its
    contexts (calibration, tables, stereo workers) for the next pair of the
    same size. A worker that died while it ran this pair may have left
    partial files (".NAME.partial-PID-N") behind; they go first."""
    from dask.distributed import get_worker

    for stale in glob.glob(os.path.join(glob.escape(out_dir), ".*.partial-*")):
        os.remove(stale)
    jobs = get_worker().__dict__.setdefault("stelox_match_jobs", {})
    key = repr(sorted(options.items()))
    if key not in jobs:
        jobs[key] = stelox.MatchJob(**options)
    return jobs[key].run(left, right, out_dir)


def _print_progress(ended, total, name, report=None, reason=None, stream=sys.stderr):
    if reason is not None:
        stream.write(f"[{ended}/{total}] failed {name}: {reason}\n")
    else:
        stream.write(f"[{ended}/{total}] done {name}: {report['times_ms']['total']:.0f} ms, "
                     f"valid density {100 * report['valid_density']:.1f} %\n")
    stream.flush()


def run_batch(client, pairs, out_dir, options, progress=_print_progress):
    """Runs one task per pair on the client's cluster and waits for all.

    pairs: (name, left, right) as stelox.find_pairs gives them; each pair's
    files go to out_dir/name. progress(ended, total, name, report=...,
    reason=...) is called as each pair ends. Returns (done, failed): done a
    sorted list of (name, report), failed of (name, reason); a pair whose
    task could not finish on any worker is failed with Dask's reason."""
    from dask.distributed import as_completed

    futures = {}
    for name, left, right in pairs:
        future = client.submit(_match_pair, left, right, os.path.join(out_dir, name), options,
                               key="stelox-match-" + name, pure=False)
        futures[future] = name
    done, failed = [], []
    for ended, future in enumerate(as_completed(futures), start=1):
        name = futures[future]
        try:
            report = future.result()
        except Exception as error:  # a MatchError, or the worker died too often (KilledWorker)
            reason = str(error) or type(error).__name__
            failed.append((name, reason))
            if progress:
                progress(ended, len(futures), name, reason=reason)
        else:
            done.append((name, report))
            if progress:
                progress(ended, len(futures), name, report=report)
    return sorted(done), sorted(failed)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    try:
        arguments, options = parse_command_line(argv)
        try:
            stelox.MatchJob(**options).check()
        except (TypeError, ValueError) as error:  # an unknown option, a value of the wrong kind
            raise UsageError(_as_option(str(error))) from None
        pairs = stelox.find_pairs(arguments.input, arguments.side_by_side)
    except UsageError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 2
    except stelox.MatchError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 2 if error.kind == "usage" else 1
    if not pairs:
        print(f"{PROGRAM}: {arguments.input}: no stereo pairs found (see stelox batch --help for the file names)",
              file=sys.stderr)
        return 1
    found = len(pairs)
    if arguments.shard_count > 1:
        pairs = [pair for i, pair in enumerate(pairs) if i % arguments.shard_count == arguments.shard_index - 1]
    if arguments.list:
        for name, left, right in pairs:
            print(f"{name}\t{left}\t{right or ''}")
        return 0

    # Workers run in folders of their own, maybe on other machines: they get
    # absolute paths, for the pairs, the output and every option value that
    # names a file here (a calibration, a transform).
    pairs = [(name, os.path.abspath(left), right and os.path.abspath(right)) for name, left, right in pairs]
    options = {key: os.path.abspath(value) if isinstance(value, str) and os.path.isfile(value) else value
               for key, value in options.items()}
    from dask.distributed import Client, LocalCluster

    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        # One thread per worker process: the library spreads each match over
        # the machine's cores itself.
        client = Client(LocalCluster(n_workers=arguments.jobs, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        done, failed = run_batch(client, pairs, os.path.abspath(arguments.output), options)
    shard = f" in shard {arguments.shard} of {found} pairs" if arguments.shard_count > 1 else ""
    print(f"pairs: {len(done)} done, {len(failed)} failed (of {len(pairs)}{shard}); output in {arguments.output}")
    if failed:
        print("failed:")
        for name, reason in failed:
            print(f"  {name}: {reason}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
