"""Frames through the module give the C interface's disparities, code for code."""
import numpy as np
import pytest

import stelox
from conftest import MIDDLEBURY, RECTIFIED_BASELINE, RECTIFIED_FOCAL, STEREO_DIR, load_middlebury, run_reference


@pytest.mark.parametrize("rig_name", ["grey_rig", "colour_rig"])
def test_synthetic_rig_matches_c_interface(rig_name, request):
    rig = request.getfixturevalue(rig_name)
    context = rig.context()
    context.rectify(rig.left, rig.right)
    context.stereo(reference="right")
    codes = context.disparity16()
    assert codes.dtype == np.uint16 and codes.shape == rig.disparity.shape
    np.testing.assert_array_equal(codes, rig.disparity)
    # A real match, not two equally empty maps.
    assert np.mean(codes < 0xFF00) > 0.5


@pytest.mark.parametrize("name, left_file, right_file, disparities", MIDDLEBURY)
def test_middlebury_matches_c_interface(name, left_file, right_file, disparities, tmp_path):
    left, right = load_middlebury(name, left_file, right_file)
    rows, cols = left.shape[:2]
    calibration = tmp_path / "rectified.txt"
    calibration.write_text(stelox.rectified_calibration(RECTIFIED_FOCAL, RECTIFIED_BASELINE, rows, cols))
    expected = tmp_path / "c.pgm"
    run_reference("pair", calibration, STEREO_DIR / name / right_file, STEREO_DIR / name / left_file, expected,
                  0, disparities, "--rectify-off")

    context = stelox.Context.for_rectified(RECTIFIED_FOCAL, RECTIFIED_BASELINE, rows, cols)
    context.disparity_range = (0, disparities)
    codes = context.process(left, right, reference="right")
    np.testing.assert_array_equal(codes, stelox.load_image(str(expected), "grey16"))
    assert np.mean(codes < 0xFF00) > 0.4

    # The float and validation views are the same map.
    pixels = context.disparity()
    valid = codes < 0xFF00
    np.testing.assert_array_equal(np.isnan(pixels), ~valid)
    np.testing.assert_array_equal(pixels[valid], codes[valid] / np.float32(16))
    np.testing.assert_array_equal(context.validation()[~valid], codes[~valid] & 0xFF)
    assert not context.validation()[valid].any()
