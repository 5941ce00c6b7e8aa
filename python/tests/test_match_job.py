"""The match job of `stelox match` in Python: its options and errors (the
Dask runner, which runs it on a cluster, is tested in test_dask_cluster.py)."""
import json

import pytest

import stelox
from conftest import STEREO_DIR

JOB_OPTIONS = {"rectified": (400.0, 0.1), "disparity": (0, 64)}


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

    cases = [
        (dict(rectified=(400, 0.1), context="camera.txt"), stelox.MatchError, "exclude each other"),
        (dict(rectified=(400, 0.1), disparity=(32, 0)), stelox.MatchError, "MAX must be above MIN"),
        (dict(rectified=(400, 0.1), outputs=["depth", "mesh"]), ValueError, "unknown output 'mesh'"),
        (dict(rectified=(400, 0.1), reference="centre"), ValueError, "'left' or 'right'"),
        (dict(rectified=(400, 0.1), prefilter="sobel"), ValueError, "'band-pass' or 'gradient'"),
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
