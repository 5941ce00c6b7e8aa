"""The match job of `stelox match` in Python: its options and errors, and the
Dask example, which on a local cluster of two worker processes writes the
files `stelox batch` writes for the same pairs and options."""
import json
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import stelox
from conftest import MIDDLEBURY, STEREO_DIR

OPTIONS = ["--rectified", "400", "0.1", "--disparity", "0", "64"]
JOB_OPTIONS = {"rectified": (400.0, 0.1), "disparity": (0, 64)}


def pair_list(tmp_path):
    """The Middlebury pairs with a missing pair in the middle."""
    lines = [f"{STEREO_DIR / name / left}\t{STEREO_DIR / name / right}" for name, left, right, _ in MIDDLEBURY]
    lines.insert(2, f"{tmp_path / 'missing-left.png'}\t{tmp_path / 'missing-right.png'}")
    path = tmp_path / "pairs.txt"
    path.write_text("\n".join(lines) + "\n")
    return path


def expected_outputs(pairs, out_dir):
    """`stelox batch` when the command is built; else the same job run here."""
    command = os.environ.get("STELOX_CLI")
    if command and Path(command).exists():
        result = subprocess.run([command, "batch", str(pairs), "-o", str(out_dir), *OPTIONS],
                                capture_output=True, text=True)
        assert result.returncode == 1, result.stdout + result.stderr  # the missing pair
        return "stelox batch"
    job = stelox.MatchJob(**JOB_OPTIONS)
    for name, left, right in stelox.find_pairs(str(pairs)):
        try:
            job.run(left, right, str(out_dir / name))
        except stelox.MatchError:
            pass
    return "MatchJob"


def comparable(path):
    """A file's content; summary.json without its times."""
    if path.name != "summary.json":
        return path.read_bytes()
    summary = json.loads(path.read_text())
    del summary["times_ms"]
    return summary


def test_dask_example_matches_stelox_batch(tmp_path):
    pytest.importorskip("distributed")
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    pairs = pair_list(tmp_path)
    example = Path(os.environ.get("STELOX_PYTHON_EXAMPLES", Path(__file__).parents[1] / "examples"))
    dask_dir = tmp_path / "dask"
    result = subprocess.run([sys.executable, str(example / "dask_batch.py"), str(pairs), str(dask_dir), *OPTIONS,
                             "--workers", "2"], capture_output=True, text=True, timeout=120)
    assert result.returncode == 1, result.stdout + result.stderr
    assert "4 pairs done, 1 failed" in result.stdout
    assert "missing-left.png" in result.stdout

    batch_dir = tmp_path / "batch"
    source = expected_outputs(pairs, batch_dir)
    dask_files = sorted(p.relative_to(dask_dir) for p in dask_dir.rglob("*") if p.is_file())
    # The batch's own summary (batch-summary.json) is the command's.
    batch_files = sorted(p.relative_to(batch_dir) for p in batch_dir.rglob("*")
                         if p.is_file() and p.name != "batch-summary.json")
    assert dask_files == batch_files, source
    assert len(dask_files) == 4 * 9
    for relative in dask_files:
        assert comparable(dask_dir / relative) == comparable(batch_dir / relative), f"{relative} differs from {source}"


def test_match_job_options_and_errors(tmp_path):
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    left, right = (str(STEREO_DIR / "tsukuba-2001" / name) for name in ("imL.png", "imR.png"))
    report = stelox.match_files(left, right, tmp_path / "out", outputs=["disparity"], **JOB_OPTIONS)
    assert report["files"] == ["disparity.png", "summary.json"]
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["disparity.png", "summary.json"]
    assert report["output_size"] == (288, 384) and 0.5 < report["valid_density"] <= 1.0
    # The recommended setting with its prefilter overridden, as `stelox match` takes them.
    stelox.match_files(left, right, tmp_path / "tuned", outputs=["disparity"], recommended=True,
                       prefilter="band-pass", unique_threshold=0.2, **JOB_OPTIONS)
    settings = json.loads((tmp_path / "tuned" / "summary.json").read_text())["settings"]
    assert (settings["edge_prefilter"], settings["unique_validation"], settings["unique_threshold"]) == \
        ("band-pass", True, 0.2)
    # The dense setting with its penalties overridden.
    dense = stelox.MatchJob(dense=True, penalties=(8, 64), **JOB_OPTIONS).run(left, right, tmp_path / "dense")
    settings = json.loads((tmp_path / "dense" / "summary.json").read_text())["settings"]
    assert (settings["cost_aggregation"], settings["penalty_p1"], settings["penalty_p2"]) == ("semi-global", 8, 64)
    assert 0.5 < dense["valid_density"] <= 1.0

    cases = [
        (dict(rectified=(400, 0.1), context="camera.txt"), stelox.MatchError, "exclude each other"),
        (dict(rectified=(400, 0.1), disparity=(32, 0)), stelox.MatchError, "MAX must be above MIN"),
        (dict(rectified=(400, 0.1), outputs=["depth", "mesh"]), ValueError, "unknown output 'mesh'"),
        (dict(rectified=(400, 0.1), reference="centre"), ValueError, "'left' or 'right'"),
        (dict(rectified=(400, 0.1), prefilter="sobel"), ValueError, "'band-pass' or 'gradient'"),
        (dict(rectified=(400, 0.1), aggregation="census"), ValueError, "'window' or 'semi-global'"),
        (dict(rectified=(400, 0.1), penalties=8), TypeError, "penalties: wrong type int"),
        (dict(rectified="400"), TypeError, "rectified: wrong type str"),
        (dict(rectified=(400, 0.1), mask=7), TypeError, "unexpected option 'mask'"),
    ]
    for options, error, text in cases:
        with pytest.raises(error, match=text) as raised:
            stelox.MatchJob(**options)
        if error is stelox.MatchError:
            assert raised.value.kind == "usage"
    with pytest.raises(stelox.MatchError, match="missing.png") as raised:
        stelox.match_files(str(tmp_path / "missing.png"), right, str(tmp_path / "out2"), **JOB_OPTIONS)
    assert raised.value.kind == "usage" and not (tmp_path / "out2").exists()
    # A threshold the library refuses is a usage error of the run.
    with pytest.raises(stelox.MatchError, match="--unique-threshold 1.5") as raised:
        stelox.match_files(left, right, tmp_path / "out3", unique_threshold=1.5, **JOB_OPTIONS)
    assert raised.value.kind == "usage"


# The same colour files give the same maps through the match job (the
# command's) and through a context: both hand the colour to the library,
# which turns it grey.
@pytest.mark.parametrize("reference", ["left", "right"])
def test_colour_files_give_the_same_maps_as_a_context(reference, tmp_path):
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    folder = STEREO_DIR / "cones-2003-quarter"
    stelox.match_files(str(folder / "im2.png"), str(folder / "im6.png"), tmp_path, outputs=["codes"],
                       reference=reference, **JOB_OPTIONS)
    left, right = (stelox.load_image(str(folder / name), "colour") for name in ("im2.png", "im6.png"))
    context = stelox.Context.for_rectified(400.0, 0.1, *left.shape[:2])
    # The job's rectified pairs get the recommended setting.
    context.set_recommended_settings()
    context.disparity_range = (0, 64)
    codes = context.process(left, right, reference=reference)
    np.testing.assert_array_equal(codes, stelox.load_image(str(tmp_path / "disparity.pgm"), "grey16"))
    assert np.mean(codes < 0xFF00) > 0.5


# A run that cuts off near surfaces says so: a stelox.SteloxWarning with the
# command's text, also listed in the report; the README's call (no range)
# gets one that fits and no warning.
def test_match_job_warns_at_the_top_of_the_range(tmp_path, recwarn):
    if not STEREO_DIR.exists():
        pytest.skip(f"{STEREO_DIR} is missing")
    left, right = (str(STEREO_DIR / "cones-2003-quarter" / name) for name in ("im2.png", "im6.png"))
    with pytest.warns(stelox.SteloxWarning, match=r"top of the searched range 0\.\.32 \(MAX is not searched\)"):
        report = stelox.match_files(left, right, tmp_path / "cut", rectified=(1000, 0.1), disparity=(0, 32),
                                    outputs=["valid"])
    assert len(report["warnings"]) == 1 and report["valid_density"] < 0.5
    recwarn.clear()
    report = stelox.match_files(left, right, tmp_path / "plain", rectified=(1000, 0.1), outputs=["valid"])
    assert not recwarn.list and report["warnings"] == [] and report["valid_density"] > 0.7
