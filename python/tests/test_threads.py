"""Contexts shared between Python threads give correct frames or raise, and
never crash."""
import random
import threading

import numpy as np
import pytest

import stelox
from conftest import rectified_context


@pytest.fixture(scope="module")
def pairs(tsukuba):
    """Two different pairs of one size (the second upside down: rows stay
    epipolar lines) and their frames from one thread."""
    left, right = tsukuba
    flipped = (np.ascontiguousarray(left[::-1]), np.ascontiguousarray(right[::-1]))
    context = rectified_context(left.shape[:2])
    return [((left, right), context.process(left, right)), (flipped, context.process(*flipped))]


def run_threads(work, count):
    errors = []

    def guarded(index):
        try:
            work(index)
        except BaseException as error:  # reported to the test below
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(index,)) for index in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return errors


def test_one_context_two_threads_process_correct_frames(pairs):
    context = rectified_context(pairs[0][0][0].shape[:2])

    def work(index):
        images, expected = pairs[index]
        for _ in range(15):
            np.testing.assert_array_equal(context.process(*images), expected)

    assert run_threads(work, 2) == []


def test_separate_contexts_run_in_parallel_with_the_same_results(pairs):
    contexts = [rectified_context(pairs[0][0][0].shape[:2]) for _ in pairs]

    def work(index):
        images, expected = pairs[index]
        for _ in range(15):
            contexts[index].rectify(*images)
            contexts[index].stereo()
            np.testing.assert_array_equal(contexts[index].disparity16(), expected)

    assert run_threads(work, 2) == []


def test_mixed_calls_from_threads_never_crash(pairs):
    """Frames, getters, setters, copies and a close race on one context and
    its copies: every call returns or raises SteloxError."""
    context = rectified_context(pairs[0][0][0].shape[:2])
    copies = [context]

    def work(index):
        chooser = random.Random(index)
        images = pairs[index % 2][0]
        for step in range(150):
            target = chooser.choice(copies)
            operation = chooser.randrange(9)
            try:
                if operation == 0:
                    target.rectify(*images)
                elif operation == 1:
                    target.stereo()
                elif operation == 2:
                    assert target.disparity16().shape == images[0].shape[:2]
                elif operation == 3:
                    target.points()
                elif operation == 4:
                    target.disparity_range = (0, chooser.choice([16, 32, 48]))
                elif operation == 5:
                    target.edge("left")
                elif operation == 6:
                    copies.append(target.copy())
                elif operation == 7:
                    target.algorithm = chooser.choice([0, 0, 1, 4])
                elif operation == 8 and index == 0 and step == 120:
                    target.close()
            except stelox.SteloxError:
                pass

    assert run_threads(work, 3) == []
