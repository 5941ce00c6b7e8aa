// The moving scene the virtual cameras film, and the lens maps that turn it
// into raw (distorted) images.
//
// The scene is a stack of fronto-parallel textured boards in front of a
// textured back wall, seen from a rig whose rectified cameras all look along
// z: a board at disparity d (sensor pixels, for the camera's reference pair)
// appears in the rectified view of a lens at offset ratio q (the lens's
// distance from the right lens over the reference baseline) q * d columns to
// the right of where the right lens sees it. The boards drift slowly, so a
// live feed changes visibly while every pixel keeps an exact disparity.
//
// Raw images come from one bilinear texture sample per pixel: each raw pixel
// is mapped through the exact lens model (distortion and lens rotation) into
// rectified coordinates once per image size, so the raw images carry the
// distortion the camera's calibration describes. Cost: a few milliseconds per
// 640 x 480 lens image.
#ifndef VANTIX2_VIRTUALSCENE_H
#define VANTIX2_VIRTUALSCENE_H

#include <cstdint>
#include <vector>

namespace Vantix2Virtual {

// Rectified coordinates, in sensor pixels (the camera's full size), of every
// raw pixel of one lens at one image size; NaN where the lens model has no
// rectified position.
struct LensMap {
  unsigned rows = 0;
  unsigned cols = 0;
  std::vector<float> rectRow;
  std::vector<float> rectCol;
  // Per raw row, the range of rectified rows it maps into (empty when the
  // whole row has no rectified position): boards outside it are skipped.
  std::vector<float> rowLow;
  std::vector<float> rowHigh;

  // Fills rowLow and rowHigh from rectRow.
  void findRowRanges();
};

class VirtualScene {
public:
  // sensorCols x sensorRows: the camera's full size, which sets the boards'
  // sizes, disparities and texture grain.
  VirtualScene(unsigned sensorCols, unsigned sensorRows, std::uint64_t seed);

  // Disparity, in sensor pixels of the reference pair, of what the lens at
  // offset ratio `offsetRatio` (0: the right lens) sees at rectified sensor
  // position (row, col) at `time` seconds; negative outside every board and
  // the wall.
  double disparityAt(double time, double row, double col, double offsetRatio = 0.0) const;
  // Largest disparity of any board (sensor pixels, reference pair).
  double maxDisparity() const;

  // Renders one lens: out[i] is the scene's grey value at map i. With
  // `bayer` set, out holds an RGGB mosaic of the scene's colours instead
  // (red where row and column are even). `brightness` is added to every
  // value (clamped to 0 ... 255).
  void render(double time, double offsetRatio, const LensMap& map, bool bayer, int brightness,
              unsigned char* out) const;

private:
  struct Board {
    double col = 0.0, row = 0.0;  // top left corner at time 0, sensor pixels
    double width = 0.0, height = 0.0;
    double disparity = 0.0;
    double swingCols = 0.0, swingRows = 0.0;  // drift amplitude, sensor pixels
    double period = 1.0;                      // seconds
    float tint[3] = {1.0f, 1.0f, 1.0f};       // red, green, blue gains
    unsigned texCols = 0, texRows = 0;
    std::vector<unsigned char> texture;
  };
  // Top left corner of a board at a time.
  void corner(const Board& board, double time, double& row, double& col) const;

  std::vector<Board> m_boards;  // nearest first; the wall is last
};

}  // namespace Vantix2Virtual

#endif
