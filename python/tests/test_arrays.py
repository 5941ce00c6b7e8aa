"""Input arrays of any layout give the frame of their packed copy, and
arguments of the wrong kind raise one clear Python error."""
import numpy as np
import pytest

import stelox
from conftest import rectified_context


def strided(array, step=2):
    """The same pixels at a column step of `step` elements (a non-contiguous view)."""
    wide = np.zeros(array.shape[:1] + (array.shape[1] * step,) + array.shape[2:], array.dtype)
    wide[:, ::step] = array
    return wide[:, ::step]


def padded(array, extra=13):
    """The same pixels in rows padded by `extra` odd bytes, starting at an odd address."""
    rows, cols = array.shape[:2]
    row_bytes = array[0].nbytes
    block = np.zeros(rows * (row_bytes + extra) + 1, np.uint8)[1:].reshape(rows, row_bytes + extra)
    view = block[:, :row_bytes].view(array.dtype).reshape(array.shape)
    view[...] = array
    return view


def flipped_twice(array):
    """A view with negative strides over a flipped copy: same pixels."""
    return np.ascontiguousarray(array[::-1, ::-1])[::-1, ::-1]


# Each layout of the Tsukuba pair and the pixels it holds, as numpy sees them.
GREY_LAYOUTS = {
    "fortran order": np.asfortranarray,
    "column step": strided,
    "padded rows": padded,
    "negative strides": flipped_twice,
    "trailing axis of 1": lambda a: a[:, :, np.newaxis],
    "read-only": lambda a: np.lib.stride_tricks.as_strided(a, writeable=False),
}
COLOUR_LAYOUTS = {
    "three channels": lambda a: np.ascontiguousarray(a[:, :, :3]),
    "four channels padded": padded,
    "four channels column step": strided,
    "fortran order": np.asfortranarray,
    "negative strides": flipped_twice,
}


@pytest.fixture(scope="module")
def grey_pair(tsukuba):
    """A grey pair (the blue channel, any grey image serves) and its frame."""
    left, right = (np.ascontiguousarray(image[:, :, 0]) for image in tsukuba)
    context = rectified_context(left.shape)
    return left, right, context.process(left, right)


@pytest.fixture(scope="module")
def colour_pair(tsukuba):
    left, right = tsukuba
    context = rectified_context(left.shape)
    return left, right, context.process(left, right)


@pytest.mark.parametrize("layout", GREY_LAYOUTS)
def test_grey_layouts_give_the_packed_frame(layout, grey_pair):
    left, right, expected = grey_pair
    make = GREY_LAYOUTS[layout]
    context = rectified_context(left.shape)
    np.testing.assert_array_equal(context.process(make(left), make(right)), expected)
    np.testing.assert_array_equal(context.rectified("left"), left)


@pytest.mark.parametrize("layout", COLOUR_LAYOUTS)
def test_colour_layouts_give_the_packed_frame(layout, colour_pair):
    left, right, expected = colour_pair
    make = COLOUR_LAYOUTS[layout]
    context = rectified_context(left.shape[:2])
    np.testing.assert_array_equal(context.process(make(left), make(right)), expected)


def test_rgb_order_swaps_red_and_blue(colour_pair):
    left, right, expected = colour_pair
    context = rectified_context(left.shape[:2])
    rgb = [np.ascontiguousarray(image[:, :, [2, 1, 0, 3]]) for image in (left, right)]
    np.testing.assert_array_equal(context.process(*rgb, order="rgb"), expected)
    np.testing.assert_array_equal(context.rectified_colour("right")[:, :, :3], right[:, :, :3])


def test_outputs_are_new_arrays_that_later_frames_leave_alone(grey_pair):
    left, right, expected = grey_pair
    context = rectified_context(left.shape)
    context.rectify(left, right)
    context.stereo()
    first = context.disparity16()
    edge = context.edge("right")
    context.process(np.ascontiguousarray(left[:, ::-1]), np.ascontiguousarray(right[:, ::-1]))
    np.testing.assert_array_equal(first, expected)
    assert first.flags.writeable and first.flags.c_contiguous
    assert not np.array_equal(edge, context.edge("right"))
    del context  # the arrays outlive their context
    assert int(first.sum()) == int(expected.sum())


BAD_IMAGES = [
    ("float pixels", lambda a: a.astype(np.float32), TypeError, "float32 array of shape (288, 384)"),
    ("16-bit pixels", lambda a: a.astype(np.uint16), TypeError, "uint16 array"),
    ("signed bytes", lambda a: a.astype(np.int8), TypeError, "int8 array"),
    ("a list", lambda a: a.tolist(), TypeError, "got list"),
    ("None", lambda a: None, TypeError, "got NoneType"),
    ("one dimension", lambda a: a[0], ValueError, "shape (384,)"),
    ("two channels", lambda a: np.stack([a, a], axis=2), ValueError, "shape (288, 384, 2)"),
    ("four dimensions", lambda a: a[np.newaxis, :, :, np.newaxis], ValueError, "shape (1, 288, 384, 1)"),
]


@pytest.mark.parametrize("case, make, error, text", BAD_IMAGES, ids=[case[0] for case in BAD_IMAGES])
def test_wrong_images_raise_one_clear_error(case, make, error, text, grey_pair):
    left, right, _ = grey_pair
    context = rectified_context(left.shape)
    for method in (context.rectify, context.process):
        with pytest.raises(error) as raised:
            method(left, make(right))
        message = str(raised.value)
        assert message.startswith("right: expected a uint8 image") and text in message
        assert "\n" not in message


def test_mixed_grey_and_colour_pair_is_refused(grey_pair, colour_pair):
    context = rectified_context(grey_pair[0].shape)
    with pytest.raises(ValueError, match="one image is grey and the other colour"):
        context.rectify(grey_pair[0], colour_pair[1])


def test_bad_channel_order_and_camera_names(grey_pair):
    left, right, _ = grey_pair
    context = rectified_context(left.shape)
    with pytest.raises(ValueError, match="order: expected 'bgr' or 'rgb'"):
        context.rectify(left, right, order="grb")
    context.rectify(left, right)
    with pytest.raises(ValueError, match="camera: expected 'right' or 'left'"):
        context.rectified("centre")
