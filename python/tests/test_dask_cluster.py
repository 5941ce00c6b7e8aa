"""stelox-dask on a real cluster: a scheduler and two worker processes
started here, one of them killed while the batch runs; every pair's files
must then be complete and equal to those `stelox batch` writes, and a broken
pair must be reported by name (the match job run here stands in for the command
when it is not built). Also the command line, which is that of
`stelox batch`."""
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import stelox
import stelox_dask
from conftest import MIDDLEBURY, STEREO_DIR

OPTIONS = ["--rectified", "400", "0.1", "--disparity", "0", "32", "--recommended", "--prefilter", "gradient",
           "--surface-validation", "off", "--reference", "left"]
GOOD_PAIRS = 19


def small_pairs(root):
    """GOOD_PAIRS folders with a left.png and right.png cut from the
    Middlebury pairs (96 x 128 each, a different window per pair), and one
    folder whose right image is not an image."""
    sources = [(stelox.load_image(str(STEREO_DIR / name / left), "colour"),
                stelox.load_image(str(STEREO_DIR / name / right), "colour")) for name, left, right, _ in MIDDLEBURY]
    for index in range(GOOD_PAIRS):
        left, right = sources[index % len(sources)]
        top, column = 16 * (index // len(sources)), 24 * (index // len(sources))
        folder = root / f"pair{index:02d}"
        folder.mkdir(parents=True)
        for image, side in ((left, "left"), (right, "right")):
            stelox.save_image(str(folder / f"{side}.png"), np.ascontiguousarray(image[top:top + 96, column:column + 128]))
    broken = root / "pair99-broken"
    broken.mkdir()
    (broken / "left.png").write_bytes((root / "pair00" / "left.png").read_bytes())
    (broken / "right.png").write_text("not an image\n")


def comparable(path):
    """A file's content; summary.json without its times."""
    if path.name != "summary.json":
        return path.read_bytes()
    summary = json.loads(path.read_text())
    del summary["times_ms"]
    return summary


def files_under(folder):
    """The pairs' files; the batch's own summary (batch-summary.json) is the
    command's alone."""
    return sorted(p.relative_to(folder) for p in folder.rglob("*") if p.is_file() and p.name != "batch-summary.json")


def expected_outputs(pairs, out_dir):
    """What `stelox batch` writes, when the command is built; else the match
    job run here on each pair. Returns where the files came from."""
    command = os.environ.get("STELOX_CLI")
    if command and Path(command).exists():
        batch = subprocess.run([command, "batch", *OPTIONS, "-o", str(out_dir), str(pairs)], capture_output=True,
                               text=True)
        assert batch.returncode == 1, batch.stdout + batch.stderr  # the broken pair
        return "stelox batch"
    job = stelox.MatchJob(**stelox_dask.match_options(OPTIONS))
    for name, left, right in stelox.find_pairs(str(pairs)):
        try:
            job.run(left, right, str(out_dir / name))
        except stelox.MatchError:
            pass
    return "MatchJob"


def start(*command, log):
    return subprocess.Popen([sys.executable, "-m", *command], stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and two single-thread workers without nannies (a killed
    worker stays dead), as separate processes; yields (scheduler file,
    worker processes)."""
    pytest.importorskip("distributed")
    scheduler_file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    processes = [start("distributed.cli.dask_scheduler", "--scheduler-file", str(scheduler_file), "--port", "0",
                       "--host", "127.0.0.1", "--dashboard-address", ":0", log=log)]
    try:
        wait_for(scheduler_file.exists, 30, "the scheduler")
        workers = [start("distributed.cli.dask_worker", "--scheduler-file", str(scheduler_file), "--nthreads", "1",
                         "--no-nanny", "--no-dashboard", "--name", f"worker{i}", "--host", "127.0.0.1", log=log)
                   for i in range(2)]
        processes += workers
        from distributed import Client

        with Client(scheduler_file=str(scheduler_file), timeout=30) as client:
            client.wait_for_workers(2, timeout=30)
        yield scheduler_file, workers
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        log.close()


def test_batch_survives_a_killed_worker_and_equals_stelox_batch(tmp_path, cluster):
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    scheduler_file, workers = cluster
    pairs = tmp_path / "pairs"
    small_pairs(pairs)
    scheduler = json.loads(scheduler_file.read_text())["address"]
    dask_dir = tmp_path / "dask"
    runner = subprocess.Popen([sys.executable, "-m", "stelox_dask", *OPTIONS, "-o", str(dask_dir), "--scheduler",
                               scheduler, str(pairs)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # The first pair's progress line says the batch is under way: one worker
    # dies then, with its running and queued pairs.
    progress = []
    while not progress or not progress[-1].startswith("["):
        progress.append(runner.stderr.readline())
        assert progress[-1], "".join(progress)  # the runner ended without progress
    assert progress[-1].startswith("[1/20] "), "".join(progress)
    workers[0].send_signal(signal.SIGKILL)
    out, err = runner.communicate(timeout=120)
    progress += err.splitlines()
    assert runner.returncode == 1, out + err
    assert "pairs: 19 done, 1 failed (of 20)" in out, out + err
    assert "pair99-broken:" in out.split("failed:")[1], out
    assert len([line for line in progress if line.startswith("[")]) == 20, err

    batch_dir = tmp_path / "batch"
    source = expected_outputs(pairs, batch_dir)
    dask_files, batch_files = files_under(dask_dir), files_under(batch_dir)
    assert dask_files == batch_files, source  # no partial file left by the dead worker either
    assert len({path.parent for path in dask_files}) == GOOD_PAIRS
    for relative in dask_files:
        assert comparable(dask_dir / relative) == comparable(batch_dir / relative), f"{relative} differs from {source}"


def test_command_line_is_that_of_stelox_batch(tmp_path, capsys):
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    pairs = tmp_path / "pairs"
    small_pairs(pairs)
    arguments, options = stelox_dask.parse_command_line(
        [str(pairs), "--context", "camera.txt", "--size", "320x240", "--outputs", "disparity,summary",
         "--texture-validation", "off", "--unique-threshold", "0.2", "--recommended", "-o", "out", "--jobs", "3"])
    assert (arguments.input, arguments.output, arguments.jobs) == (str(pairs), "out", 3)
    assert options == {"context": "camera.txt", "resolution": (240, 320), "outputs": ["disparity", "summary"],
                       "texture_validation": False, "unique_threshold": 0.2, "recommended": True}

    # Usage errors: exit 2 with the reason.
    cases = [
        (["-o", "out", str(pairs)], "--context"),  # neither --context nor --rectified
        ([*OPTIONS, "--mask", "7", "-o", "out", str(pairs)], "unknown option '--mask'"),
        ([*OPTIONS, "--texture-validation", "maybe", "-o", "out", str(pairs)], "--texture-validation: wrong type"),
        ([*OPTIONS, "--shard", "3/2", "-o", "out", str(pairs)], "--shard"),
        ([*OPTIONS, str(pairs)], "-o OUT_DIR"),
    ]
    for argv, reason in cases:
        assert stelox_dask.main(argv) == 2, argv
        assert reason in capsys.readouterr().err, argv

    # --list with --shard picks the pairs `stelox batch` picks.
    assert stelox_dask.main([*OPTIONS, "--list", "--shard", "2/3", str(pairs)]) == 0
    listed = capsys.readouterr().out
    command = os.environ.get("STELOX_CLI")
    if command and Path(command).exists():
        batch = subprocess.run([command, "batch", *OPTIONS, "--list", "--shard", "2/3", str(pairs)],
                               capture_output=True, text=True)
        assert listed == batch.stdout
    assert [line.split("\t")[0] for line in listed.splitlines()] == \
        ["pair01", "pair04", "pair07", "pair10", "pair13", "pair16", "pair99-broken"]
