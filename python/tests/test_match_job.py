"""The match job of `stelox match` in Python: its options and errors (the
Dask runner, which runs it on a cluster, is tested in test_dask_cluster.py)."""
import json

import numpy as np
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
