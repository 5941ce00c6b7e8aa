/*
 * Renders the virtual cameras' scene: deterministic value-noise textures for four drifting boards
 * and a static back wall, sized from the sensor, are built once in the constructor. corner() gives
 * each board's position at a time, and disparityAt() and render() both use it, so the disparity a
 * pixel reports matches the board it is drawn from. render() maps each raw pixel through a LensMap
 * to rectified coordinates and samples the frontmost board there. findRowRanges() must run on a
 * map before render() uses it, because render() skips boards outside a raw row's rowLow to rowHigh
 * range.
 */
#include "VirtualScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantix2Virtual {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Scrambles the bits of x with shifts and multiplies; the same input always gives the same output,
// so textures repeat exactly for a seed.
std::uint64_t mix(std::uint64_t x)
{
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Lattice value in 0 ... 1 of value noise.
float lattice(std::uint64_t seed, long i, long j)
{
  // Combines the cell coordinates into one word before mixing in the seed, so neighbouring cells
  // and different seeds give unrelated values.
  const std::uint64_t h = mix(seed ^ mix(std::uint64_t(i) * 0x9E3779B97F4A7C15ULL + std::uint64_t(j)));
  // The top 24 bits over 2^24 give a value in [0, 1).
  return float(h >> 40) / float(1 << 24);
}

// Smooth value noise of a few octaves, the finest with a cell of `finest`
// pixels, mapped to 40 ... 215 so that brightness changes keep texture.
void makeTexture(std::uint64_t seed, unsigned cols, unsigned rows, double finest, std::vector<unsigned char>& out)
{
  out.assign(std::size_t(cols) * rows, 0);
  // Four octaves, from cells eight times the finest down to the finest; the weights sum to 1, so
  // the sum stays in 0 ... 1.
  const double cells[4] = {finest * 8.0, finest * 4.0, finest * 2.0, finest};
  const float weights[4] = {0.35f, 0.25f, 0.22f, 0.18f};
  std::vector<float> sum(out.size(), 0.0f);
  for (int octave = 0; octave < 4; ++octave) {
    const std::uint64_t octaveSeed = mix(seed + 0x1000 * std::uint64_t(octave + 1));
    for (unsigned r = 0; r < rows; ++r) {
      const double y = r / cells[octave];
      const long j0 = long(std::floor(y));
      const float fy = float(y - double(j0));
      // Smoothstep of the fraction, so the noise has no creases at cell edges; sx below does the
      // same across columns.
      const float sy = fy * fy * (3.0f - 2.0f * fy);
      for (unsigned c = 0; c < cols; ++c) {
        const double x = c / cells[octave];
        const long i0 = long(std::floor(x));
        const float fx = float(x - double(i0));
        const float sx = fx * fx * (3.0f - 2.0f * fx);
        const float top = lattice(octaveSeed, i0, j0) * (1 - sx) + lattice(octaveSeed, i0 + 1, j0) * sx;
        const float bottom = lattice(octaveSeed, i0, j0 + 1) * (1 - sx) + lattice(octaveSeed, i0 + 1, j0 + 1) * sx;
        sum[std::size_t(r) * cols + c] += weights[octave] * (top * (1 - sy) + bottom * sy);
      }
    }
  }
  // Stretch the (narrow) distribution of the sum so the contrast is strong.
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Centres the sum at 127.5 and scales it by 385: a sum of 0.7 gives 204.5 and 0.3 gives 50.5,
    // which rounds to 51; anything further out is clamped to 40 or 215.
    const float v = 127.5f + (sum[i] - 0.5f) * 2.2f * 175.0f;
    out[i] = static_cast<unsigned char>(std::min(215.0f, std::max(40.0f, v)) + 0.5f);
  }
}

}  // namespace

VirtualScene::VirtualScene(unsigned sensorCols, unsigned sensorRows, std::uint64_t seed)
{
  const double w = sensorCols, h = sensorRows;
  // Boards nearest first: position and size as shares of the sensor, the
  // disparity as a share of its width (the wall sits at 1.2 %, the nearest
  // board at 6 %: 8 and 38 pixels at 640 columns).
  struct Layout {
    double col, row, width, height, disparity, swingCols, swingRows, period;
    float tint[3];
  };
  const Layout layouts[] = {
      {0.62, 0.52, 0.16, 0.22, 0.060, 0.10, 0.02, 11.0, {1.0f, 0.75f, 0.6f}},
      {0.08, 0.18, 0.30, 0.38, 0.042, 0.06, 0.03, 9.0, {0.65f, 1.0f, 0.7f}},
      {0.50, 0.10, 0.34, 0.34, 0.028, 0.05, 0.01, 7.0, {0.7f, 0.8f, 1.0f}},
      {0.20, 0.62, 0.42, 0.26, 0.019, 0.04, 0.00, 13.0, {1.0f, 1.0f, 0.7f}},
  };
  // At 640 columns the margin is 76.8 pixels, so the wall starts at column -140.8, is 857.6 wide,
  // and has a disparity of 7.68.
  const double margin = 0.12 * w;
  for (const Layout& l : layouts) {
    Board b;
    b.col = l.col * w;
    b.row = l.row * h;
    b.width = l.width * w;
    b.height = l.height * h;
    // Example at 640 columns: the nearest board gets 0.060 * 640 = 38.4 pixels of disparity and
    // swings 64 columns over 11 seconds.
    b.disparity = l.disparity * w;
    b.swingCols = l.swingCols * w;
    b.swingRows = l.swingRows * h;
    b.period = l.period;
    std::copy(l.tint, l.tint + 3, b.tint);
    m_boards.push_back(b);
  }
  Board wall;
  wall.col = -margin - 0.1 * w;  // room for the left lens's shift
  wall.row = -margin;
  wall.width = w + 2 * margin + 0.1 * w;
  wall.height = h + 2 * margin;
  wall.disparity = 0.012 * w;
  // The wall has no swing; its period is still non-zero because corner() divides by it.
  wall.period = 1.0;
  wall.tint[0] = 0.9f;
  wall.tint[1] = 0.9f;
  wall.tint[2] = 0.9f;
  m_boards.push_back(wall);
  // Texture grain: the finest cells span about 2.5 sensor pixels of 640.
  const double finest = std::max(2.0, 2.5 * w / 640.0);
  for (std::size_t i = 0; i < m_boards.size(); ++i) {
    Board& b = m_boards[i];
    // The extra texels keep the bilinear neighbours at u0 + 1 and v0 + 1 inside the texture for
    // any u below the width.
    b.texCols = unsigned(std::ceil(b.width)) + 2;
    b.texRows = unsigned(std::ceil(b.height)) + 2;
    // Each board gets its own seed, so no two boards share a texture.
    makeTexture(seed * 131 + i, b.texCols, b.texRows, finest, b.texture);
  }
}

void VirtualScene::corner(const Board& board, double time, double& row, double& col) const
{
  // Columns and rows swing at different rates (0.7 of the phase, offset by 1), so a board follows
  // a curve, not a line. Board 0 at 640 columns and t = 2.75 s: phase is pi/2 and col = 396.8 + 64
  // = 460.8.
  const double phase = 2.0 * kPi * time / board.period;
  col = board.col + board.swingCols * std::sin(phase);
  row = board.row + board.swingRows * std::sin(0.7 * phase + 1.0);
}

double VirtualScene::disparityAt(double time, double row, double col, double offsetRatio) const
{
  // Boards are nearest first and the first hit returns, so a nearer board hides the ones behind
  // it.
  for (const Board& b : m_boards) {
    double top = 0.0, left = 0.0;
    corner(b, time, top, left);
    // A lens at offset ratio q sees the board q * disparity columns further right, so that shift
    // is taken off before the bounds test.
    const double u = col - left - offsetRatio * b.disparity, v = row - top;
    if (u >= 0.0 && v >= 0.0 && u < b.width && v < b.height)
      return b.disparity;
  }
  return -1.0;
}

double VirtualScene::maxDisparity() const
{
  double d = 0.0;
  for (const Board& b : m_boards)
    d = std::max(d, b.disparity);
  return d;
}

void VirtualScene::render(double time, double offsetRatio, const LensMap& map, bool bayer, int brightness,
                          unsigned char* out) const
{
  // Per board: where its texture starts in this lens's rectified view.
  struct Placed {
    const Board* board;
    float left, top;
    float grey;  // luminance of the tint
  };
  std::vector<Placed> placed;
  for (const Board& b : m_boards) {
    double top = 0.0, left = 0.0;
    corner(b, time, top, left);
    const float grey = 0.299f * b.tint[0] + 0.587f * b.tint[1] + 0.114f * b.tint[2];
    // Positions are computed once per call, not per pixel.
    placed.push_back({&b, float(left + offsetRatio * b.disparity), float(top), grey});
  }
  std::vector<const Placed*> candidates;
  for (unsigned r = 0; r < map.rows; ++r) {
    candidates.clear();
    for (const Placed& p : placed)
      if (p.top <= map.rowHigh[r] && p.top + float(p.board->height) >= map.rowLow[r])
        candidates.push_back(&p);
    for (unsigned c = 0; c < map.cols; ++c) {
      const std::size_t i = std::size_t(r) * map.cols + c;
      const float rr = map.rectRow[i], rc = map.rectCol[i];
      float value = 0.0f;
      for (const Placed* candidate : candidates) {
        const Placed& p = *candidate;
        const Board& b = *p.board;
        const float u = rc - p.left, v = rr - p.top;
        // NaN coordinates fail every comparison, so such pixels take no board and stay at 0 before
        // brightness.
        if (!(u >= 0.0f && v >= 0.0f && u < float(b.width) && v < float(b.height)))
          continue;
        const unsigned u0 = unsigned(u), v0 = unsigned(v);
        const float fu = u - float(u0), fv = v - float(v0);
        const unsigned char* t = &b.texture[std::size_t(v0) * b.texCols + u0];
        const float top = t[0] + fu * (float(t[1]) - float(t[0]));
        const float bottom = t[b.texCols] + fu * (float(t[b.texCols + 1]) - float(t[b.texCols]));
        const float texel = top + fv * (bottom - top);
        // (r & 1) + (c & 1) is 0 on even row and column (red), 1 where one is odd (green) and 2
        // where both are odd (blue).
        const float gain = bayer ? b.tint[(r & 1) + (c & 1)] : p.grey;  // RGGB: red, green, blue
        value = texel * gain;
        // Only the nearest board covering the pixel is drawn.
        break;
      }
      const float v = value + float(brightness);
      // Brightness is added even where no board was hit; adding 0.5 before the cast rounds to
      // nearest.
      out[i] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, v)) + 0.5f);
    }
  }
}

void LensMap::findRowRanges()
{
  // Rows start with an inverted range so any non-NaN value sets both bounds.
  rowLow.assign(rows, std::numeric_limits<float>::max());
  rowHigh.assign(rows, std::numeric_limits<float>::lowest());
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned c = 0; c < cols; ++c) {
      const float v = rectRow[std::size_t(r) * cols + c];
      if (std::isnan(v))
        continue;
      rowLow[r] = std::min(rowLow[r], v);
      rowHigh[r] = std::max(rowHigh[r], v);
    }
  }
}

}  // namespace Vantix2Virtual
