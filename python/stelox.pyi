"""Stelox stereo vision on numpy arrays (type stubs of the extension module)."""
import enum
import os
from typing import Any, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
library_version: str

Path = Union[str, os.PathLike[str]]
"""A file name: str or os.PathLike (pathlib.Path)."""
Camera = Literal["right", "left"]
ChannelOrder = Literal["bgr", "rgb"]
Image = npt.NDArray[np.uint8]
"""uint8 (rows, cols) grey, or (rows, cols, 3) / (rows, cols, 4) colour, any strides."""

class SteloxError(RuntimeError):
    """A refusal of the library: its result code, message and the refused call."""
    code: int
    message: str
    where: str
    def __init__(self, code: int, message: str, where: str = ...) -> None: ...

class MatchError(RuntimeError):
    """A failed match job: kind 'usage', 'failure' or 'interrupted'."""
    kind: Literal["usage", "failure", "interrupted"]
    message: str
    def __init__(self, kind: str, message: str) -> None: ...

class SteloxWarning(UserWarning):
    """What a run did that its options do not say; the command prints the same text."""

class Algorithm(enum.IntEnum):
    CORRELATION = 0
    BLOCK_MATCHING_MIRRORED = 1
    BLOCK_MATCHING = 2
    SEMI_GLOBAL_MIRRORED = 3
    SEMI_GLOBAL = 4

class Prefilter(enum.IntEnum):
    BAND_PASS = 0
    GRADIENT = 1

class Aggregation(enum.IntEnum):
    WINDOW = 0
    SEMI_GLOBAL = 1

def error_message(code: int) -> str: ...
def rectified_calibration(focal_length: float, baseline: float, rows: int, cols: int) -> str: ...

class Context:
    """A stereo context; calls on it and its copies are serialised by one lock."""
    @staticmethod
    def from_file(path: Path) -> Context: ...
    @staticmethod
    def from_text(text: str) -> Context: ...
    @staticmethod
    def for_rectified(focal_length: float, baseline: float, rows: int, cols: int) -> Context: ...
    def copy(self) -> Context: ...
    def close(self) -> None: ...
    def __enter__(self) -> Context: ...
    def __exit__(self, *args: Any) -> None: ...

    # Frames
    def rectify(self, left: Image, right: Image, order: ChannelOrder = ...) -> None: ...
    def stereo(self, reference: Literal["left", "right"] = ...) -> None: ...
    def process(
        self, left: Image, right: Image, order: ChannelOrder = ..., reference: Literal["left", "right"] = ...
    ) -> npt.NDArray[np.uint16]: ...

    # Results: new arrays, unchanged by later frames
    def rectified(self, camera: Camera = ...) -> npt.NDArray[np.uint8]: ...
    def edge(self, camera: Camera = ...) -> npt.NDArray[np.uint8]: ...
    def rectified_colour(self, camera: Camera = ...) -> npt.NDArray[np.uint8]: ...
    def disparity16(self) -> npt.NDArray[np.uint16]: ...
    def disparity(self) -> npt.NDArray[np.float32]: ...
    def validation(self) -> npt.NDArray[np.uint8]: ...
    def points(self, world: bool = ...) -> npt.NDArray[np.float32]: ...

    # Camera configurations
    configuration: Literal["narrow", "wide"]
    @property
    def configurations(self) -> list[str]: ...

    # Stereo parameters (ranges in the docstrings; refusals raise SteloxError)
    edge_correlation: bool
    edge_mask: int
    edge_prefilter: int
    cost_aggregation: int
    semi_global_penalties: Tuple[int, int]
    do_stereo: bool
    disparity_range: Tuple[int, int]
    stereo_mask: int
    rectification: bool
    texture_validation: bool
    texture_threshold: float
    texture_mapping: int
    back_forth_validation: bool
    back_forth_mapping: int
    unique_validation: bool
    unique_threshold: float
    unique_mapping: int
    subpixel_mapping: int
    surface_validation: bool
    surface_size: int
    surface_difference: float
    surface_mapping: int
    algorithm: int
    resolution: Tuple[int, int]
    source_resolution: Tuple[int, int]
    roi_on: bool
    roi: Tuple[int, int, int, int]
    @property
    def baseline(self) -> float: ...
    @property
    def focal_length(self) -> float: ...
    @property
    def aspect_ratio(self) -> float: ...
    @property
    def serial_number(self) -> int: ...
    @property
    def image_center(self) -> Tuple[float, float]: ...
    def set_recommended_settings(self) -> None: ...
    def set_recommended_dense_settings(self) -> None: ...
    def set_any_stereo_mask(self, size: int) -> None: ...
    def optimal_rows(self, cols: int) -> int: ...
    def optimal_cols(self, rows: int) -> int: ...

    # OpenCV matchers
    opencv_mask_size: int
    opencv_min_disparity: int
    opencv_num_disparities: int
    opencv_max_disparity: int
    opencv_disparity_range: Tuple[int, int]
    opencv_speckle_window_size: int
    opencv_speckle_range: int
    opencv_disp12_max_diff: int
    opencv_bm_prefilter_type: int
    opencv_bm_prefilter_size: int
    opencv_prefilter_cap: int
    opencv_bm_texture_threshold: int
    opencv_uniqueness_ratio: int
    opencv_sgbm_p1: int
    opencv_sgbm_p2: int
    opencv_sgbm_mode: int

    # 3D and coordinates
    world_transform: npt.NDArray[np.float64]
    def to_xyz(self, row: float, col: float, disparity: float, world: bool = ...) -> Tuple[float, float, float]: ...
    def to_rcd(self, x: float, y: float, z: float, world: bool = ...) -> Tuple[float, float, float]: ...
    def rectify_pixel(self, row: float, col: float, camera: Camera = ...) -> Tuple[float, float]: ...
    def unrectify_pixel(self, row: float, col: float, camera: Camera = ...) -> Tuple[float, float]: ...
    def write(self, path: Path, default: bool = ...) -> None: ...

# Image and transform files
def load_image(path: Path, mode: Literal["grey", "grey16", "colour"] = ...) -> npt.NDArray[Any]: ...
def save_image(path: Path, image: npt.NDArray[Any], order: ChannelOrder = ...) -> None: ...
def read_transform(path: Path) -> npt.NDArray[np.float64]: ...
def write_transform(path: Path, matrix: Union[npt.ArrayLike, Sequence[Sequence[float]]]) -> None: ...

# The match job of `stelox match` / `stelox batch`
class MatchJob:
    def __init__(
        self,
        *,
        context: Optional[Path] = ...,
        rectified: Optional[Tuple[float, float]] = ...,
        configuration: Optional[Literal["narrow", "wide"]] = ...,
        resolution: Optional[Tuple[int, int]] = ...,
        reference: Optional[Literal["left", "right"]] = ...,
        algorithm: Optional[Literal["builtin", "bm", "sgbm"]] = ...,
        disparity: Optional[Tuple[int, int]] = ...,
        stereo_mask: Optional[int] = ...,
        edge_mask: Optional[int] = ...,
        prefilter: Optional[Literal["band-pass", "gradient"]] = ...,
        edge_correlation: Optional[bool] = ...,
        texture_validation: Optional[bool] = ...,
        texture_threshold: Optional[float] = ...,
        back_forth_validation: Optional[bool] = ...,
        unique_validation: Optional[bool] = ...,
        unique_threshold: Optional[float] = ...,
        recommended: Optional[bool] = ...,
        dense: Optional[bool] = ...,
        aggregation: Optional[Literal["window", "semi-global"]] = ...,
        penalties: Optional[Tuple[int, int]] = ...,
        surface_validation: Optional[bool] = ...,
        surface_size: Optional[int] = ...,
        surface_difference: Optional[float] = ...,
        bits: Optional[int] = ...,
        transform: Optional[Path] = ...,
        outputs: Optional[Sequence[str]] = ...,
    ) -> None: ...
    def check(self) -> None: ...
    def run(self, left: Path, right: Optional[Path], out_dir: Path) -> dict[str, Any]: ...

def match_files(left: Path, right: Optional[Path], out_dir: Path, **options: Any) -> dict[str, Any]: ...
def find_pairs(folder_or_list: Path, side_by_side: bool = ...) -> list[Tuple[str, str, Optional[str]]]: ...
