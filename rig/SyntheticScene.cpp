/*
 * Builds a seeded scene of bounded boards and spheres and answers ray queries against it. The
 * constructor draws every object's pose, size, colour and texture parameters from one
 * counter-based generator in a fixed order, so the same layout always yields the same objects.
 * forRig derives that layout from a rig's focal length, baseline and image size. intersect and
 * blocked both test the objects through hitObject, which returns the ray parameter and surface
 * coordinates u and v. intersect keeps the nearest hit and shades it with texture, which sums
 * three octaves of value noise in those coordinates.
 */
#include "SyntheticScene.h"

#include <algorithm>
#include <cmath>

#include "RigModel.h"

namespace SteloxRig {

namespace {

// splitmix64: a tiny generator whose output is the same on every platform
// (the standard distributions are not), so a seed always gives the same scene.
std::uint64_t mix64(std::uint64_t x)
{
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class SceneRandom {
public:
  explicit SceneRandom(std::uint64_t seed) : m_state(seed) {}
  // Each call hashes the current counter and then increments it, so the n-th draw depends only on
  // the seed and n.
  std::uint64_t next() { return mix64(m_state++); }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
  std::uint64_t m_state;
};

// Lattice value in [-1, 1] of one texture cell.
double latticeValue(std::uint64_t seed, std::int64_t i, std::int64_t j)
{
  // Hashes the seed and cell indices together, so a cell's value depends only on them, however
  // often or in whatever order it is sampled.
  const std::uint64_t h = mix64(seed + static_cast<std::uint64_t>(i) * 0x632BE59BD9B4E019ull +
                                static_cast<std::uint64_t>(j) * 0x8CB92BA72F3D8DD7ull);
  // The top 53 bits scaled by 2^-52 lie in [0, 2), so subtracting 1 gives [-1, 1).
  return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// Value noise with a C2 fade between lattice values.
double valueNoise(std::uint64_t seed, double x, double y)
{
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto i = static_cast<std::int64_t>(fx);
  const auto j = static_cast<std::int64_t>(fy);
  const double a = x - fx;
  const double b = y - fy;
  // Quintic fade 6a⁵ − 15a⁴ + 10a³: it is 0 at a = 0 and 1 at a = 1, with zero first and second
  // derivatives at both ends. For example, a = 0.25 gives about 0.1035.
  const double wa = a * a * a * (a * (a * 6.0 - 15.0) + 10.0);
  const double wb = b * b * b * (b * (b * 6.0 - 15.0) + 10.0);
  const double v00 = latticeValue(seed, i, j);
  const double v10 = latticeValue(seed, i + 1, j);
  const double v01 = latticeValue(seed, i, j + 1);
  const double v11 = latticeValue(seed, i + 1, j + 1);
  // Blends the four corners with the faded weights, first along x and then along y.
  const double top = v00 + wa * (v10 - v00);
  const double bottom = v01 + wa * (v11 - v01);
  return top + wb * (bottom - top);
}

cv::Vec3f randomColour(SceneRandom& random)
{
  return cv::Vec3f(static_cast<float>(random.uniform(0.45, 1.0)), static_cast<float>(random.uniform(0.45, 1.0)),
                   static_cast<float>(random.uniform(0.45, 1.0)));
}

}  // namespace

SyntheticScene::SyntheticScene(const SceneLayout& layout) : m_layout(layout)
{
  // Every draw below consumes the generator in sequence. Adding, removing or reordering one draw
  // changes every later object for every seed.
  SceneRandom random(layout.seed);
  const double nearZ = layout.nearDepth;
  const double farZ = layout.farDepth;
  const double sx = layout.halfWidthSlope;
  const double sy = layout.halfHeightSlope;
  // The finest of the three texture octaves spans about two pixels.
  auto cellAt = [&](double depth) { return 8.0 * layout.metresPerPixel * depth; };
  auto addBoard = [&](const cv::Vec3d& centre, const cv::Vec3d& axisU, const cv::Vec3d& axisV, double halfU,
                      double halfV, double textureDepth, bool textured) -> Object& {
    Object object;
    object.board.centre = centre;
    object.board.axisU = cv::normalize(axisU);
    object.board.axisV = cv::normalize(axisV);
    object.board.normal = cv::normalize(object.board.axisU.cross(object.board.axisV));
    object.board.halfU = halfU;
    object.board.halfV = halfV;
    object.colour = randomColour(random);
    object.cellSize = cellAt(textureDepth);
    object.textured = textured;
    object.textureSeed = random.next();
    object.contrast = static_cast<float>(random.uniform(0.25, 0.45));
    object.brightness = static_cast<float>(random.uniform(0.45, 0.6));
    m_objects.push_back(object);
    // The reference is only valid until the next push_back, so callers must finish with it before
    // adding another object.
    return m_objects.back();
  };
  const cv::Vec3d ex(1.0, 0.0, 0.0);
  const cv::Vec3d ey(0.0, 1.0, 0.0);
  const cv::Vec3d ez(0.0, 0.0, 1.0);

  // Back wall, wide enough for both lenses, with an untextured patch.
  {
    // 1.3 times the visible half-width at the wall, plus the baseline, so the wall still fills the
    // view of the laterally offset second lens.
    const double halfU = 1.3 * farZ * sx + layout.baseline;
    const double halfV = 1.3 * farZ * sy;
    Object& wall = addBoard(cv::Vec3d(0.0, 0.0, farZ), ex, ey, halfU, halfV, farZ, true);
    const double pu = random.uniform(-0.6, 0.2) * farZ * sx;
    const double pv = random.uniform(-0.8, -0.4) * farZ * sy;
    // The blank patch is stored as (u0, v0, u1, v1) in the wall's own axes. It is 0.3 of the
    // half-width wide and 0.25 of the half-height tall.
    wall.blankPatch = cv::Vec4d(pu, pv, pu + 0.3 * farZ * sx, pv + 0.25 * farZ * sy);
  }
  // Floor: a horizontal plane that recedes up to the wall in the lower quarter.
  {
    // y points down, so a positive height puts the floor below the optical axis. The floor spans
    // depths from 0.45·far to far, and its texture is scaled for 0.7·far.
    const double height = 0.5 * sy * farZ;
    const double z0 = 0.45 * farZ;
    const double halfU = 1.3 * farZ * sx + layout.baseline;
    addBoard(cv::Vec3d(0.0, height, 0.5 * (z0 + farZ)), ex, ez, halfU, 0.5 * (farZ - z0), 0.7 * farZ, true);
  }
  // Fronto-parallel boards; the first one is the closest object of the scene.
  for (int i = 0; i < 4; ++i) {
    // The first board sits at exactly nearDepth. The others are log-uniform between about 1.37 and
    // 4.8 times nearDepth when far is 8 × near, as forRig sets it.
    const double depth = i == 0 ? nearZ : nearZ * std::pow(0.6 * farZ / nearZ, random.uniform(0.2, 1.0));
    const double cx = random.uniform(-0.6, 0.6) * depth * sx;
    const double cy = random.uniform(-0.5, 0.4) * depth * sy;
    const double halfU = random.uniform(0.12, 0.25) * depth * sx;
    const double halfV = random.uniform(0.15, 0.3) * depth * sy;
    addBoard(cv::Vec3d(cx, cy, depth), ex, ey, halfU, halfV, depth, true);
  }
  // A board turned about the vertical axis: disparity changes along its rows.
  {
    const double depth = 0.5 * (nearZ + 0.6 * farZ);
    // Turns by 0.5 to 0.9 rad either way, with the sign taken from the low bit of a separate draw.
    const double angle = random.uniform(0.5, 0.9) * (random.next() & 1 ? 1.0 : -1.0);
    const cv::Vec3d axisU(std::cos(angle), 0.0, std::sin(angle));
    addBoard(cv::Vec3d(random.uniform(-0.4, 0.4) * depth * sx, random.uniform(-0.3, 0.3) * depth * sy, depth), axisU,
             ey, 0.3 * depth * sx, 0.25 * depth * sy, depth, true);
  }
  // An untextured board.
  {
    const double depth = nearZ * std::pow(0.6 * farZ / nearZ, random.uniform(0.3, 0.8));
    addBoard(cv::Vec3d(random.uniform(-0.6, 0.6) * depth * sx, random.uniform(-0.6, 0.6) * depth * sy, depth), ex, ey,
             0.15 * depth * sx, 0.15 * depth * sy, depth, false);
  }
  // Spheres.
  for (int i = 0; i < 2; ++i) {
    const double depth = nearZ * std::pow(0.6 * farZ / nearZ, random.uniform(0.2, 0.9));
    Object object;
    object.isBall = true;
    object.ball.centre =
        cv::Vec3d(random.uniform(-0.6, 0.6) * depth * sx, random.uniform(-0.5, 0.5) * depth * sy, depth);
    // The radius is 0.12 to 0.2 of the visible half-height at the sphere's depth, so spheres keep
    // a similar size on screen.
    object.ball.radius = random.uniform(0.12, 0.2) * depth * sy;
    object.colour = randomColour(random);
    object.cellSize = cellAt(depth);
    object.textureSeed = random.next();
    object.contrast = static_cast<float>(random.uniform(0.25, 0.45));
    object.brightness = static_cast<float>(random.uniform(0.45, 0.6));
    m_objects.push_back(object);
  }
}

SyntheticScene SyntheticScene::forRig(const RigModel& rig, std::uint64_t seed, double maxDisparity)
{
  SceneLayout layout;
  layout.seed = seed;
  // With f = 500 px, baseline 0.12 m and maxDisparity 48, near is 1.25 m and far is 10 m, where
  // the disparity is 6 px.
  const double fb = rig.focalLength() * rig.baseline();
  layout.nearDepth = fb / maxDisparity;
  layout.farDepth = 8.0 * layout.nearDepth;
  // Half the image width over the focal length: 640 columns at 500 px give 0.64.
  layout.halfWidthSlope = 0.5 * rig.cols() / rig.focalLength();
  layout.halfHeightSlope = 0.5 * rig.rows() / rig.focalLength();
  layout.metresPerPixel = 1.0 / rig.focalLength();
  layout.baseline = rig.baseline();
  return SyntheticScene(layout);
}

bool SyntheticScene::hitObject(const Object& object, const cv::Vec3d& origin, const cv::Vec3d& direction, double tMin,
                               double& t, double& u, double& v) const
{
  if (object.isBall) {
    const cv::Vec3d oc = origin - object.ball.centre;
    // Solves |oc + t·d|² = r² in the half-b form, so the discriminant is b² − a·c.
    const double a = direction.dot(direction);
    const double b = oc.dot(direction);
    const double c = oc.dot(oc) - object.ball.radius * object.ball.radius;
    const double discriminant = b * b - a * c;
    if (discriminant < 0.0)
      return false;
    const double root = std::sqrt(discriminant);
    // Takes the nearer root past tMin, or else the farther one, which is the exit point when the
    // origin lies inside. The negated comparisons also reject NaN.
    t = (-b - root) / a;
    if (!(t > tMin))
      t = (-b + root) / a;
    if (!(t > tMin))
      return false;
    const cv::Vec3d p = origin + t * direction - object.ball.centre;
    // u is the arc length around the vertical axis through the centre and v is the height, so
    // texture cells keep their size on the surface.
    u = object.ball.radius * std::atan2(p[0], -p[2]);
    v = p[1];
    return true;
  }
  const Board& board = object.board;
  const double denominator = direction.dot(board.normal);
  // A ray parallel to the plane never hits it.
  if (std::abs(denominator) < 1e-15)
    return false;
  t = (board.centre - origin).dot(board.normal) / denominator;
  if (!(t > tMin))
    return false;
  const cv::Vec3d p = origin + t * direction - board.centre;
  u = p.dot(board.axisU);
  v = p.dot(board.axisV);
  // The plane is unbounded, so hits beyond either half-extent are rejected here.
  return std::abs(u) <= board.halfU && std::abs(v) <= board.halfV;
}

float SyntheticScene::texture(const Object& object, double u, double v) const
{
  const cv::Vec4d& patch = object.blankPatch;
  // Untextured objects and points inside the blank patch get flat brightness. A patch with u0 >=
  // u1 contains no point.
  if (!object.textured || (u >= patch[0] && u < patch[2] && v >= patch[1] && v < patch[3]))
    return object.brightness;
  const double x = u / object.cellSize;
  const double y = v / object.cellSize;
  // Each octave doubles the frequency, halves the weight and uses its own seed, so the sum lies in
  // [-1.75, 1.75].
  const double noise = valueNoise(object.textureSeed, x, y) +
                       0.5 * valueNoise(object.textureSeed + 1, 2.0 * x, 2.0 * y) +
                       0.25 * valueNoise(object.textureSeed + 2, 4.0 * x, 4.0 * y);
  // For brightness 0.5, contrast 0.4 and noise 1.75, the value 1.2 is clamped to 1.0. The floor of
  // 0.05 keeps surfaces from going fully black.
  return static_cast<float>(std::clamp(object.brightness + object.contrast * noise, 0.05, 1.0));
}

bool SyntheticScene::intersect(const cv::Vec3d& origin, const cv::Vec3d& direction, SceneHit& hit, double tMin) const
{
  double bestT = 0.0;
  double bestU = 0.0;
  double bestV = 0.0;
  int best = -1;
  for (int i = 0; i < static_cast<int>(m_objects.size()); ++i) {
    double t = 0.0;
    double u = 0.0;
    double v = 0.0;
    // Only a strictly smaller t replaces the best, so on an equal t the earlier object wins.
    if (hitObject(m_objects[i], origin, direction, tMin, t, u, v) && (best < 0 || t < bestT)) {
      best = i;
      bestT = t;
      bestU = u;
      bestV = v;
    }
  }
  if (best < 0)
    return false;
  const Object& object = m_objects[best];
  hit.t = bestT;
  // depth is the z of the hit point, not the distance along the ray. The two agree only when the
  // direction's z component is 1 and the origin's z is 0.
  hit.depth = origin[2] + bestT * direction[2];
  // texture returns 0.05 to 1, which is scaled here to 0 ... 255 and tinted by the object's
  // colour.
  hit.colour = object.colour * (255.0f * texture(object, bestU, bestV));
  hit.object = best;
  return true;
}

bool SyntheticScene::blocked(const cv::Vec3d& from, const cv::Vec3d& to) const
{
  const cv::Vec3d direction = to - from;
  // direction is not normalised, so t = 1 falls exactly on to. tEnd and tMin = 1e-7 exclude the
  // surfaces at both endpoints.
  const double tEnd = 1.0 - 1e-7;
  for (const Object& object : m_objects) {
    double t = 0.0;
    double u = 0.0;
    double v = 0.0;
    if (hitObject(object, from, direction, 1e-7, t, u, v) && t < tEnd)
      return true;
  }
  return false;
}

}  // namespace SteloxRig
