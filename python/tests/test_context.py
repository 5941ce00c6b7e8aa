"""Contexts: refusals with the library's codes, parameters, copies, files,
3D points and transforms."""
import math
import pickle

import numpy as np
import pytest

import stelox
from conftest import RECTIFIED_BASELINE, RECTIFIED_FOCAL, STEREO_DIR, load_middlebury, rectified_context, valid_fraction


@pytest.fixture
def context(tsukuba):
    return rectified_context(tsukuba[0].shape[:2])


def assert_refused(error, code):
    assert error.code == code
    assert error.message == stelox.error_message(code)
    assert f"(error {code})" in str(error)


# Parameter, refused value, code. The context keeps its value.
REFUSED_SETTINGS = [
    ("edge_mask", 4, 1),
    ("edge_mask", 13, 1),
    ("stereo_mask", 8, 1),
    ("stereo_mask", 25, 1),
    ("disparity_range", (0, 0), 15),
    ("disparity_range", (-1, 10), 1),
    ("disparity_range", (0, 4079), 1),
    ("disparity_range", (0, 380), 1),  # above the columns less the mask
    ("texture_threshold", 128.5, 1),
    ("surface_size", -1, 1),
    ("unique_threshold", 1.5, 1),
    ("edge_prefilter", 2, 1),
    ("cost_aggregation", 2, 1),
    ("semi_global_penalties", (0, 10), 1),
    ("semi_global_penalties", (20, 10), 1),
    ("semi_global_penalties", (10, 201), 1),
    ("surface_difference", -0.5, 1),
    ("resolution", (0, 10), 8),
    ("resolution", (100, 5121), 27),
    ("source_resolution", (0, 5), 6),
    ("roi", (-1, 0, 10, 10), 1),
    ("opencv_mask_size", 4, 1),
    ("opencv_num_disparities", 20, 1),
    ("opencv_prefilter_cap", 64, 1),
    ("opencv_bm_prefilter_type", 2, 19),
    ("opencv_sgbm_mode", 3, 19),
    ("configuration", "wide", 21),
    ("configuration", 5, 3),
]


@pytest.mark.parametrize("name, value, code", REFUSED_SETTINGS)
def test_refused_settings_raise_the_library_code(name, value, code, context):
    before = getattr(context, name)
    with pytest.raises(stelox.SteloxError) as raised:
        setattr(context, name, value)
    assert_refused(raised.value, code)
    assert raised.value.where == name
    assert getattr(context, name) == before


# Values the binding refuses before the library sees them.
BAD_VALUES = [
    ("texture_mapping", 256, ValueError, "outside 0..255"),
    ("surface_mapping", -1, ValueError, "outside 0..255"),
    ("edge_mask", 2**40, ValueError, "outside the 32-bit range"),
    ("texture_threshold", float("nan"), ValueError, "finite"),
    ("edge_mask", "7", TypeError, "edge_mask: expected an int, got str"),
    ("edge_mask", 7.0, TypeError, "edge_mask: expected an int, got float"),
    ("texture_threshold", "0.5", TypeError, "texture_threshold: expected a number, got str"),
    ("surface_validation", "yes", TypeError, "surface_validation: expected a bool, got str"),
    ("disparity_range", 32, TypeError, "disparity_range: expected a tuple of 2 ints, got int"),
    ("disparity_range", (0, 16, 32), TypeError, "disparity_range: expected a tuple of 2 ints, got tuple"),
    ("roi", (0, 0, 10.5, 10), TypeError, "roi: expected an int, got float"),
    ("configuration", "tele", ValueError, "'narrow' or 'wide'"),
    ("world_transform", np.eye(3), ValueError, "4 x 4"),
]


@pytest.mark.parametrize("name, value, error, text", BAD_VALUES)
def test_wrong_values_raise_python_errors(name, value, error, text, context):
    with pytest.raises(error, match=text) as raised:
        setattr(context, name, value)
    assert "\n" not in str(raised.value)


def test_numpy_scalars_are_taken(context):
    context.edge_mask = np.int64(9)
    context.texture_threshold = np.float32(1.5)
    context.surface_validation = np.bool_(False)
    context.disparity_range = np.array([0, 48])
    assert (context.edge_mask, context.texture_threshold, context.surface_validation,
            context.disparity_range) == (9, 1.5, False, (0, 48))


def test_call_refusals(context, tsukuba, tmp_path):
    left, right = tsukuba
    cases = [
        (context.stereo, 28),  # nothing rectified yet
        (lambda: context.rectify(left, np.zeros((300, 400, 4), np.uint8)), 43),
        (lambda: context.rectify(left[:0], right[:0]), 6),  # an empty image makes no pair
        (lambda: stelox.Context.from_file(str(tmp_path / "missing.txt")), 14),
        (lambda: stelox.load_image(str(tmp_path / "missing.png")), 38),
        (lambda: stelox.save_image(str(tmp_path / "image.jpeg"), left), 24),
        (lambda: stelox.read_transform(str(tmp_path / "missing.txt")), 35),
        (lambda: context.to_xyz(10, 10, 0), 12),
        (lambda: context.to_xyz(10, 1000, 5), 9),
        (lambda: context.to_rcd(0.0, 0.0, 0.0), 13),
    ]
    for call, code in cases:
        with pytest.raises(stelox.SteloxError) as raised:
            call()
        assert_refused(raised.value, code)

    with pytest.raises(stelox.SteloxError) as raised:
        stelox.Context.from_text("not a calibration\n")
    assert raised.value.message == stelox.error_message(raised.value.code) and raised.value.code != 0

    context.process(left, right)
    context.algorithm = 9
    with pytest.raises(stelox.SteloxError) as raised:
        context.stereo()
    assert_refused(raised.value, 20)
    context.algorithm = stelox.Algorithm.CORRELATION
    context.do_stereo = False
    for getter in (context.disparity16, context.disparity, context.validation):
        with pytest.raises(stelox.SteloxError) as raised:
            getter()
        assert_refused(raised.value, 30)

    transform = np.eye(4)
    transform[1, :3] = 0.0
    with pytest.raises(stelox.SteloxError) as raised:
        context.world_transform = transform
    assert_refused(raised.value, 48)

    context.close()
    with pytest.raises(stelox.SteloxError) as raised:
        context.edge_mask
    assert_refused(raised.value, 34)


def test_errors_pickle():
    # A Dask worker sends exceptions back to the client.
    error = pickle.loads(pickle.dumps(stelox.SteloxError(14, stelox.error_message(14), "Context.from_file")))
    assert (error.code, error.where, str(error)) == (14, "Context.from_file", "Context.from_file: " +
                                                     stelox.error_message(14) + " (error 14)")
    job_error = pickle.loads(pickle.dumps(stelox.MatchError("usage", "x.png: no such image file")))
    assert (job_error.kind, str(job_error)) == ("usage", "x.png: no such image file")


SETTINGS = {
    "edge_correlation": False,
    "edge_mask": 9,
    "do_stereo": False,
    "disparity_range": (4, 36),
    "stereo_mask": 11,
    "texture_validation": False,
    "texture_threshold": 2.5,
    "texture_mapping": 200,
    "back_forth_validation": True,
    "back_forth_mapping": 201,
    "unique_validation": True,
    "unique_threshold": 0.25,
    "unique_mapping": 204,
    "edge_prefilter": stelox.Prefilter.GRADIENT,
    "subpixel_mapping": 202,
    "surface_validation": False,
    "surface_size": 50,
    "surface_difference": 2.0,
    "surface_mapping": 203,
    "cost_aggregation": stelox.Aggregation.SEMI_GLOBAL,
    "semi_global_penalties": (10, 100),
    "algorithm": stelox.Algorithm.SEMI_GLOBAL,
    "resolution": (144, 192),
    "opencv_mask_size": 9,
    "opencv_disparity_range": (2, 48),
    "opencv_uniqueness_ratio": 5,
    "opencv_sgbm_p1": 100,
    "opencv_sgbm_p2": 400,
    "opencv_sgbm_mode": 1,
}


def test_settings_round_trip_and_copies_are_independent(context, tmp_path):
    for name, value in SETTINGS.items():
        setattr(context, name, value)
    for name, value in SETTINGS.items():
        assert getattr(context, name) == value, name
    copy = context.copy()
    assert {name: getattr(copy, name) for name in SETTINGS} == SETTINGS
    copy.edge_mask = 5
    assert context.edge_mask == 9
    # The recommended setting keeps the disparity range.
    copy.edge_prefilter, copy.stereo_mask = stelox.Prefilter.BAND_PASS, 7
    copy.set_recommended_settings()
    assert (copy.edge_prefilter, copy.stereo_mask, copy.disparity_range) == (stelox.Prefilter.GRADIENT, 11, (4, 36))

    # The context file keeps the settings (a disparity range from 0 reloads
    # unchanged: the file holds the maximum, the loader takes a count).
    context.disparity_range = (0, 36)
    path = tmp_path / "context.txt"
    context.write(path)  # file names may be str or os.PathLike
    loaded = stelox.Context.from_file(path)
    assert loaded.edge_mask == 9 and loaded.stereo_mask == 11 and loaded.disparity_range == (0, 36)
    assert loaded.edge_prefilter == stelox.Prefilter.GRADIENT and loaded.unique_threshold == 0.25
    assert loaded.cost_aggregation == stelox.Aggregation.SEMI_GLOBAL and loaded.semi_global_penalties == (10, 100)
    assert math.isclose(loaded.baseline, RECTIFIED_BASELINE, rel_tol=1e-6)
    assert loaded.configurations == ["narrow"] and loaded.configuration == "narrow"


def test_context_manager_closes(tsukuba):
    with rectified_context(tsukuba[0].shape[:2]) as context:
        assert context.focal_length == RECTIFIED_FOCAL
    with pytest.raises(stelox.SteloxError):
        context.focal_length


def test_points_follow_the_disparities(context, tsukuba):
    context.process(*tsukuba, reference="right")
    codes = context.disparity16()
    points = context.points()
    assert points.shape == codes.shape + (3,) and points.dtype == np.float32
    valid = (codes < 0xFF00) & (codes > 0)
    # z = f B / d, with d in sixteenths.
    expected_z = RECTIFIED_FOCAL * RECTIFIED_BASELINE * 16.0 / codes[valid]
    np.testing.assert_allclose(points[..., 2][valid], expected_z, rtol=1e-5)
    assert np.isnan(points[~valid]).all()
    row, col = np.argwhere(valid)[len(expected_z) // 2]
    np.testing.assert_allclose(context.to_xyz(row, col, codes[row, col] / 16.0), points[row, col], rtol=1e-5)
    np.testing.assert_allclose(context.to_rcd(*points[row, col]), (row, col, codes[row, col] / 16.0), atol=1e-3)

    # World points: the rotation and translation applied to camera points.
    angle = 0.3
    transform = np.array([[math.cos(angle), -math.sin(angle), 0, 1.0],
                          [math.sin(angle), math.cos(angle), 0, -2.0],
                          [0, 0, 1, 0.5],
                          [0, 0, 0, 1]])
    context.world_transform = transform
    np.testing.assert_allclose(context.world_transform, transform, atol=1e-12)
    world = context.points(world=True)
    camera = points[valid].astype(np.float64)
    np.testing.assert_allclose(world[valid], camera @ transform[:3, :3].T + transform[:3, 3], atol=1e-4)


def test_transform_files_round_trip(tmp_path):
    rx, ry, rz = 0.1, -0.2, 0.3
    rotation_x = np.array([[1, 0, 0], [0, math.cos(rx), -math.sin(rx)], [0, math.sin(rx), math.cos(rx)]])
    rotation_y = np.array([[math.cos(ry), 0, math.sin(ry)], [0, 1, 0], [-math.sin(ry), 0, math.cos(ry)]])
    rotation_z = np.array([[math.cos(rz), -math.sin(rz), 0], [math.sin(rz), math.cos(rz), 0], [0, 0, 1]])
    matrix = np.eye(4)
    matrix[:3, :3] = rotation_z @ rotation_y @ rotation_x
    matrix[:3, 3] = (0.5, -1.25, 2.0)
    path = tmp_path / "transform.txt"
    stelox.write_transform(str(path), matrix)
    assert path.read_text().splitlines()[0].startswith("Rx\t")
    np.testing.assert_allclose(stelox.read_transform(str(path)), matrix, atol=1e-6)


def test_image_files_round_trip(tsukuba, tmp_path):
    colour = tsukuba[0]
    grey = np.ascontiguousarray(colour[:, :, 1])
    sixteen = (grey.astype(np.uint16) * 257)[::-1]  # a view with a negative row stride
    cases = [
        ("grey.pgm", grey, "grey", grey),
        ("grey.png", grey[:, ::2], "grey", grey[:, ::2]),
        ("sixteen.png", sixteen, "grey16", sixteen),
        ("colour.png", colour[:, :, :3], "colour", colour),
        ("colour.tiff", colour, "colour", colour),
    ]
    for name, image, mode, expected in cases:
        stelox.save_image(tmp_path / name, image)
        loaded = stelox.load_image(tmp_path / name, mode)
        np.testing.assert_array_equal(loaded, expected, err_msg=name)
    with pytest.raises(ValueError, match="mode: expected"):
        stelox.load_image(str(tmp_path / "grey.pgm"), "rgb")
    rgb = np.ascontiguousarray(colour[:, :, [2, 1, 0]])
    stelox.save_image(str(tmp_path / "rgb.png"), rgb, order="rgb")
    np.testing.assert_array_equal(stelox.load_image(str(tmp_path / "rgb.png"), "colour"), colour)


def test_opencv_matchers_mark_invalid_pixels_with_zero(context, tsukuba):
    context.algorithm = stelox.Algorithm.SEMI_GLOBAL_MIRRORED
    codes = context.process(*tsukuba, reference="right")
    invalid = codes == 0
    assert 0 < invalid.mean() < 0.5
    np.testing.assert_array_equal(np.isnan(context.disparity()), invalid)
    np.testing.assert_array_equal(context.validation() == 255, invalid)
    assert np.isnan(context.points()[invalid]).all()


# Cones has ground truth for both views (quarter size: 4 x disparity). The
# maps of either image fit that image's truth, not the other's, with the
# built-in matcher (the left map from the mirrored pair) and with OpenCV's
# semi-global matcher whatever form the context holds; the points follow the
# map, NaN where it is invalid.
@pytest.mark.parametrize("algorithm", [stelox.Algorithm.CORRELATION, stelox.Algorithm.SEMI_GLOBAL_MIRRORED])
def test_reference_selects_the_view_of_the_maps(algorithm):
    left, right = load_middlebury("cones-2003-quarter", "im2.png", "im6.png")
    truth = {view: stelox.load_image(str(STEREO_DIR / "cones-2003-quarter" / name), "grey") / 4.0
             for view, name in (("left", "disp2.png"), ("right", "disp6.png"))}
    context = rectified_context(left.shape[:2], 64)
    context.opencv_disparity_range = (0, 64)
    context.algorithm = algorithm
    np.testing.assert_array_equal(context.process(left, right), context.process(left, right, reference="left"))
    rows, cols = np.indices(left.shape[:2])
    for view, other in (("left", "right"), ("right", "left")):
        context.process(left, right, reference=view)
        pixels = context.disparity()
        valid = ~np.isnan(pixels)

        def bad_share(known):
            scored = valid & (known > 0)
            return np.mean(np.abs(pixels[scored] - known[scored]) > 1.0)

        assert bad_share(truth[view]) < 0.3, view
        assert bad_share(truth[view]) * 1.5 < bad_share(truth[other]), view

        # Camera frame of the right lens: the left image's column c is the right one's c - d.
        right_cols = cols - pixels if view == "left" else cols
        # Disparity 0 (infinitely far) and right columns outside the image give no point.
        valid &= (pixels > 0) & (right_cols >= 0)
        points = context.points()
        assert points.shape == left.shape[:2] + (3,)
        np.testing.assert_array_equal(np.isnan(points).any(axis=2), ~valid)
        z = RECTIFIED_FOCAL * RECTIFIED_BASELINE / pixels[valid]
        np.testing.assert_allclose(points[..., 2][valid], z, rtol=1e-5)
        np.testing.assert_allclose(points[..., 0][valid], (right_cols[valid] - (left.shape[1] - 1) / 2) * z /
                                   RECTIFIED_FOCAL, atol=1e-4)
        np.testing.assert_allclose(points[..., 1][valid], (rows[valid] - (left.shape[0] - 1) / 2) * z /
                                   RECTIFIED_FOCAL, atol=1e-4)
    with pytest.raises(ValueError, match="reference: expected 'left' or 'right'"):
        context.stereo(reference="centre")



def test_dense_setting_fills_more_of_venus():
    # Venus's slanted planes have little texture for a window to match.
    venus = load_middlebury("venus-2001", "imL.png", "imR.png")
    context = rectified_context(venus[0].shape[:2])
    window = valid_fraction(context.process(*venus))
    context.set_recommended_dense_settings()
    assert context.cost_aggregation == stelox.Aggregation.SEMI_GLOBAL
    assert (context.edge_correlation, context.texture_validation, context.disparity_range) == (False, False, (0, 32))
    dense = valid_fraction(context.process(*venus))
    assert dense > window + 0.05, (dense, window)
