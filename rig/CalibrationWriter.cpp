/*
 * Turns rig models into the library's calibration text. addConfiguration fits the rectified-to-raw
 * and raw-to-rectified warps of each lens when the configuration is added, and keeps the results.
 * text validates all stored configurations, then writes a comment block followed by each
 * configuration's header, stereo settings, camera blocks and warp blocks, narrow first. writeFile
 * writes that text through replaceFile, and residualReport summarises the stored fits. Because
 * text runs validate every time, both text and writeFile throw RigError for settings the loader
 * would refuse, and no partial text is returned.
 */
#include "CalibrationWriter.h"

#include "FileReplacement.h"

#include "calibration/CalibrationKeys.h"
#include "context/ContextSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace SteloxRig {

namespace {

// Shortest text that reads back as the same double.
std::string number(double value) {
  char text[40];
  // Precision rises from 6 until strtod gives the same value back. 0.1 stops at 6 as "0.1", while
  // 1.0 / 3 needs more digits. Seventeen significant digits read back any finite double; a NaN
  // never compares equal, so it ends at 17.
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

// One "Key value" line of the calibration text.
void put(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ' ';
  out += value;
  out += '\n';
}

void put(std::string& out, const char* key, int value) { put(out, key, std::to_string(value)); }

bool isNarrow(const RigModel& rig) { return rig.baseline() <= CalibrationWriter::kNarrowBaselineLimit; }

// Any lens other than Right is named left.
std::string lensName(int lens) { return lens == static_cast<int>(RigLens::Right) ? "right" : "left"; }

// One warp block: knots on one line each (the reader wants them there), the
// coefficients with one column basis k per line, rows j along it, which is
// the order k * n + j the splines read them in.
void writeWarp(std::string& out, int id, const BSplineSurface& surface) {
  const int n = surface.n;
  std::string knots;
  // Both axes share one knot vector, written once under the X key and once under the Y key. Each
  // knot text starts with a space, which separates it from the key.
  for (double k : surface.knots) knots += " " + number(k);
  out += std::string(CalibrationKey::BeginWarp) + "\n";
  put(out, CalibrationKey::Id, id);
  // The knot count n + 4 matches uniformKnots, and the coefficient grid is n by n.
  put(out, CalibrationKey::NumberKnots, n + 4);
  out += CalibrationKey::KnotsX + knots + "\n" + CalibrationKey::KnotsY + knots + "\n";
  put(out, CalibrationKey::NumberCoefs, std::to_string(n) + " " + std::to_string(n));
  for (int k = 0; k < n; ++k) {
    // Only the first coefficient line carries the key; later lines start directly with their first
    // value. For example, n = 4 gives four lines of four values each.
    out += k == 0 ? CalibrationKey::Coefs : "";
    for (int j = 0; j < n; ++j) out += (k == 0 || j > 0 ? " " : "") + number(surface.coefficients[j * n + k]);
    out += "\n";
  }
  out += std::string(CalibrationKey::EndWarp) + "\n\n";
}

void checkSetting(bool ok, const char* what) {
  if (!ok) throw RigError(std::string("calibration settings: ") + what);
}

}  // namespace

// For a narrow rig the range may end at most at the image width minus the stereo mask, clamped to
// 0 and to the library ceiling. For example, 640 columns and mask 7 allow up to 633 when the
// ceiling is higher. A wide rig gets the ceiling whatever its size.
int CalibrationWriter::largestDisparity(const RigModel& rig, int stereoMaskSize) {
  const int ceiling = ContextSettings::kMaxDisparity;
  return isNarrow(rig) ? std::max(0, std::min(ceiling, rig.cols() - stereoMaskSize)) : ceiling;
}

const CalibrationConfiguration& CalibrationWriter::addConfiguration(const RigModel& rig, const StereoDefaults& defaults,
                                                                    const WarpFitOptions& fitOptions) {
  CalibrationConfiguration configuration;
  configuration.rig = rig;
  configuration.defaults = defaults;
  // The warp fits run here, once per lens, so validate and text only read the stored residuals.
  for (int lens = 0; lens < kRigLensCount; ++lens)
    configuration.warps[lens] = LensWarpFit::fit(rig, static_cast<RigLens>(lens), fitOptions);
  m_configurations.push_back(std::move(configuration));
  return m_configurations.back();
}

void CalibrationWriter::validate() const {
  const std::size_t count = m_configurations.size();
  if (count == 0) throw RigError("calibration: no configuration to write");
  if (count > 2) throw RigError("calibration: a camera has at most two configurations (narrow and wide)");
  for (const CalibrationConfiguration& c : m_configurations) {
    const RigModel& rig = c.rig;
    // The !(x > 0) form also refuses a NaN focal length or baseline.
    if (rig.rows() < 2 || rig.cols() < 2 || !(rig.focalLength() > 0.0))
      throw RigError("calibration: the rig has no usable image size or focal length");
    if (!(rig.baseline() > 0.0)) throw RigError("calibration: the baseline must be positive");
    // A baseline of exactly the limit is classified narrow but refused by the
    // narrow slot, so such a file would never load.
    if (rig.baseline() == kNarrowBaselineLimit)
      throw RigError("calibration: a baseline of exactly " + number(kNarrowBaselineLimit) +
                     " m is neither narrow nor wide for the loader");
    const StereoDefaults& d = c.defaults;
    checkSetting(d.stereoMaskSize % 2 == 1 && d.stereoMaskSize >= 1 && d.stereoMaskSize <= 23,
                 "the stereo mask size must be odd, 1 to 23");
    checkSetting(d.edgeMaskSize % 2 == 1 && d.edgeMaskSize >= 3 && d.edgeMaskSize <= 11,
                 "the edge mask size must be odd, 3 to 11");
    checkSetting(d.minDisparity >= 0 && d.disparityCount >= 1 &&
                     d.disparityCount <= ContextSettings::kMaxDisparityCount,
                 "the disparity range must start at 0 or more and count 1 to 4078 disparities");
    // The range end is the minimum plus the count, summed in long long. For example, 0 and 64 end
    // at 64, which is accepted when largest is at least 64.
    const int largest = largestDisparity(rig, d.stereoMaskSize);
    if (static_cast<long long>(d.minDisparity) + d.disparityCount > largest)
      throw RigError("calibration settings: the disparity range " + std::to_string(d.minDisparity) + ".." +
                     std::to_string(static_cast<long long>(d.minDisparity) + d.disparityCount) + " ends beyond " +
                     std::to_string(largest) + ", the largest the library takes for this rig");
    checkSetting(d.textureThreshold >= 0.0 && d.textureThreshold <= 128.0, "the texture threshold must lie in 0 to 128");
    checkSetting(d.surfaceSize >= 0 && d.surfaceDifference >= 0.0, "the surface settings must not be negative");
    for (int lens = 0; lens < kRigLensCount; ++lens) {
      const double worst = c.warps[lens].worstResidual();
      // A NaN residual fails this test, as does any residual above m_tolerance.
      if (!(worst <= m_tolerance))
        throw RigError("calibration: the " + lensName(lens) + " lens warp fit leaves " + number(worst) +
                       " px, above the tolerance of " + number(m_tolerance) + " px");
    }
  }
  if (count == 2) {
    const RigModel& a = m_configurations[0].rig;
    const RigModel& b = m_configurations[1].rig;
    if (isNarrow(a) == isNarrow(b))
      throw RigError(std::string("calibration: two configurations must be one narrow (baseline up to 0.195 m) and "
                                 "one wide; both are ") +
                     (isNarrow(a) ? "narrow" : "wide"));
    // Aspect ratios are compared by cross-multiplying in long long. For example, 640 x 480 and 320
    // x 240 give 153600 on both sides.
    if (static_cast<long long>(a.rows()) * b.cols() != static_cast<long long>(a.cols()) * b.rows())
      throw RigError("calibration: the two configurations' image sizes have different aspect ratios");
  }
}

void CalibrationWriter::writeConfiguration(std::string& out, const CalibrationConfiguration& c) const {
  const RigModel& rig = c.rig;
  const StereoDefaults& d = c.defaults;
  const std::string rows = std::to_string(rig.rows());
  const std::string cols = std::to_string(rig.cols());
  namespace Key = CalibrationKey;
  put(out, Key::Version, "\"gemlo 4.0\"");
  put(out, Key::Product, "gemlo");
  put(out, Key::SerialNumber, m_identity.serialNumber);
  put(out, Key::PartId, "\"" + m_identity.partId + "\"");
  if (!m_identity.date.empty()) put(out, Key::Date, "\"" + m_identity.date + "\"");
  // The sensor lines write columns then rows, while the Resolution line below writes rows then
  // columns.
  put(out, Key::SensorResolution, cols + " " + rows);
  put(out, Key::CalibratedSensorRoiResolution, cols + " " + rows);
  put(out, Key::CalibratedSensorRoiOffset, "0 0");
  put(out, Key::NumCameras, 2);
  put(out, Key::CameraConfiguration, "2CameraHorizontal");
  // Focal length and centre are written as fractions of the image size. The half-pixel shift turns
  // the centre's pixel index into a position, so centre column 319.5 of 640 gives 0.5.
  put(out, Key::FocalLength, number(rig.focalLength() / rig.cols()) + " " + number(rig.focalLength() / rig.rows()));
  put(out, Key::ImageCenter,
      number((rig.centreCol() + 0.5) / rig.cols()) + " " + number((rig.centreRow() + 0.5) / rig.rows()));
  put(out, Key::BaseLine, number(rig.baseline()));
  // The quality line reports the largest rms and the largest maximum over every table of every
  // lens, not an average.
  double rms = 0.0;
  double worst = 0.0;
  for (const LensWarps& w : c.warps) {
    for (const auto* residuals : {&w.rectifiedToRawResidual, &w.rawToRectifiedResidual})
      for (const FitResidual& r : *residuals) {
        rms = std::max(rms, r.rms);
        worst = std::max(worst, r.max);
      }
  }
  char quality[64];
  std::snprintf(quality, sizeof quality, "\"warp fit rms %.4f px max %.4f px\"", rms, worst);
  put(out, Key::RectificationQuality, quality);
  out += "\n";
  put(out, Key::Resolution, rows + " " + cols);
  put(out, Key::LowPass, onOff(d.lowpass));
  put(out, Key::Rectify, onOff(d.rectify));
  put(out, Key::EdgeCorrelation, onOff(d.edgeCorrelation));
  put(out, Key::DoStereo, onOff(d.doStereo));
  put(out, Key::EdgeMaskSize, d.edgeMaskSize);
  put(out, Key::StereoMaskSize, d.stereoMaskSize);
  put(out, Key::Disparity, std::to_string(d.minDisparity) + " " + std::to_string(d.disparityCount));
  put(out, Key::TextureValidation, onOff(d.textureValidation));
  put(out, Key::TextureValidationThreshold, number(d.textureThreshold));
  put(out, Key::TextureValidationMapping, d.textureMapping);
  put(out, Key::BackForthValidation, onOff(d.backForthValidation));
  put(out, Key::BackForthValidationMapping, d.backForthMapping);
  put(out, Key::SubPixelInterpolate, onOff(d.subpixelInterpolate));
  put(out, Key::StrictSubpixelValidation, onOff(d.strictSubpixel));
  put(out, Key::SurfaceValidation, onOff(d.surfaceValidation));
  put(out, Key::SurfaceValidationMapping, d.surfaceMapping);
  put(out, Key::SurfaceValidationDifference, number(d.surfaceDifference));
  put(out, Key::SurfaceValidationSize, d.surfaceSize);
  out += "\n";

  // Warp ids: lens L uses 4L + 1 ... 4L + 4 (rectified X, Y, distorted X, Y).
  for (int lens = 0; lens < kRigLensCount; ++lens) {
    const int base = 4 * lens;
    out += std::string(Key::BeginCamera) + "\n";
    put(out, Key::Id, lens);
    // The right lens sits at the origin and the left lens one unit along negative x. Each camera's
    // Id is its lens index.
    put(out, Key::Position, lens == static_cast<int>(RigLens::Right) ? "0 0 0" : "-1 0 0");
    put(out, Key::Gain, 1);
    put(out, Key::RectifiedSpline, std::to_string(base + 1) + " " + std::to_string(base + 2));
    put(out, Key::DistortedSpline, std::to_string(base + 3) + " " + std::to_string(base + 4));
    out += std::string(Key::EndCamera) + "\n\n";
  }
  // Warp blocks follow all camera blocks, in the id order stated above.
  for (int lens = 0; lens < kRigLensCount; ++lens) {
    const LensWarps& w = c.warps[lens];
    const int base = 4 * lens;
    writeWarp(out, base + 1, w.rectifiedToRaw[0]);
    writeWarp(out, base + 2, w.rectifiedToRaw[1]);
    writeWarp(out, base + 3, w.rawToRectified[0]);
    writeWarp(out, base + 4, w.rawToRectified[1]);
  }
}

std::string CalibrationWriter::text() const {
  validate();
  std::string out;
  // Each line of the identity comment becomes a "# " line ahead of the first configuration.
  if (!m_identity.comment.empty()) {
    std::istringstream lines(m_identity.comment);
    for (std::string line; std::getline(lines, line);) out += "# " + line + "\n";
  }
  // The narrow configuration first, as the context writer orders them.
  std::vector<const CalibrationConfiguration*> ordered;
  for (const CalibrationConfiguration& c : m_configurations) ordered.push_back(&c);
  if (ordered.size() == 2 && !isNarrow(ordered[0]->rig)) std::swap(ordered[0], ordered[1]);
  for (const CalibrationConfiguration* c : ordered) writeConfiguration(out, *c);
  return out;
}

void CalibrationWriter::writeFile(const std::string& path) const {
  std::string content;
  try {
    // A validation failure is rethrown with the path, and nothing is written in that case.
    content = text();
  } catch (const RigError& e) {
    throw RigError(path + ": not written: " + e.what());
  }
  std::string failure;
  // The callback writes the whole text to the temporary path that replaceFile passes in, and a
  // false return leaves its reason in failure. If replaceFile reports an error while failure is
  // empty, a generic message is used instead.
  const int error = replaceFile(path, [&](const std::string& temporary) {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      failure = "cannot create the calibration file";
      return false;
    }
    file << content;
    file.close();
    if (!file)
      failure = "writing the calibration failed";
    return static_cast<bool>(file);
  });
  if (error != 0)
    throw RigError(path + ": " + (failure.empty() ? "cannot replace the calibration file" : failure));
}

std::string CalibrationWriter::residualReport() const {
  std::string report;
  char line[160];
  // Runs without validate, so it also reports configurations that text would refuse. Each lens
  // gives two lines, one per direction, and snprintf cuts each line at 159 characters.
  for (const CalibrationConfiguration& c : m_configurations) {
    for (int lens = 0; lens < kRigLensCount; ++lens) {
      const LensWarps& w = c.warps[lens];
      const struct {
        const char* name;
        const std::array<BSplineSurface, 2>& surfaces;
        const std::array<FitResidual, 2>& residuals;
      } rows[] = {{"rectified->raw", w.rectifiedToRaw, w.rectifiedToRawResidual},
                  {"raw->rectified", w.rawToRectified, w.rawToRectifiedResidual}};
      for (const auto& r : rows) {
        std::snprintf(line, sizeof line,
                      "baseline %g m, %-5s lens %s: column rms %.4f max %.4f px (%d basis), row rms %.4f max %.4f px "
                      "(%d basis)\n",
                      c.rig.baseline(), lensName(lens).c_str(), r.name, r.residuals[0].rms, r.residuals[0].max,
                      r.surfaces[0].n, r.residuals[1].rms, r.residuals[1].max, r.surfaces[1].n);
        report += line;
      }
    }
  }
  return report;
}

}  // namespace SteloxRig
