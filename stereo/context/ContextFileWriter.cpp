// Writing a context back as calibration text: the loaded lines as they were,
// or the loaded identity, lens and warp data with the current settings.
#include "calibration/CLocale.h"
#include "calibration/CalibrationKeys.h"
#include "context/SteloxMgr.h"
#include "rectify/Rectifier.h"
#include "rectify/SteloxRectifyMgr.h"

#include <cstring>
#include <ctime>

namespace {

// Writes the words readBool accepts, so written flags read back.
const char* onOff(bool on)
{
  return on ? "on" : "off";
}

bool beginsWith(const std::string& line, const char* prefix)
{
  // A case-sensitive prefix test with no word boundary, unlike match_token: a key also matches a
  // line where it is followed by more letters.
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

const std::string* SteloxMgr::getLineForToken(const char* token, bool ignoreCase) const
{
  // The first matching line wins; the pointer refers to the shared string held by m_configLines
  // and stays valid while that list keeps it.
  for (const ConfigLine& line : m_configLines) {
    const char* cursor = line->c_str();
    if (ParseTools::match_token(cursor, token, ignoreCase))
      return line.get();
  }
  return nullptr;
}

void SteloxMgr::writeLine(std::FILE* stream, const char* token) const
{
  // An absent key writes nothing, so optional lines simply drop out of the output.
  if (const std::string* line = getLineForToken(token))
    std::fprintf(stream, "%s\n", line->c_str());
}

SteloxError SteloxMgr::saveDefaultToFile(std::FILE* stream) const
{
  // An empty context has nothing to reproduce and is reported as invalid.
  if (m_configLines.empty())
    return SteloxErrorInvalidContext;
  for (const ConfigLine& line : m_configLines)
    std::fprintf(stream, "%s\n", line->c_str());
  return SteloxErrorOk;
}

SteloxError SteloxMgr::saveToFile(std::FILE* stream) const
{
  const CLocaleScope decimalPoint;
  bool ok = true;
  writeSection1GeneralInfo(stream, ok);
  // Output is streamed as produced, so a failure in section 1 or 4 returns an error after part of
  // the text is already written.
  if (!ok)
    return SteloxErrorInvalidContext;
  writeSection2StereoParams(stream);
  writeSection3CameraInfo(stream);
  writeSection4LensInfo(stream, ok);
  if (!ok)
    return SteloxErrorInvalidContext;
  writeSection5WarpInfo(stream);
  return SteloxErrorOk;
}

void SteloxMgr::writeSection1GeneralInfo(std::FILE* stream, bool& ok) const
{
  for (const ConfigLine& line : m_configLines)
    if (beginsWith(*line, "#"))
      std::fputs(line->c_str(), stream);
  // Version, product and serial number are required; the other lines of this section are copied
  // only when present.
  if (!getLineForToken(CalibrationKey::Version) || !getLineForToken(CalibrationKey::Product) ||
      !getLineForToken(CalibrationKey::SerialNumber)) {
    ok = false;
    return;
  }
  writeLine(stream, CalibrationKey::Version);
  writeLine(stream, CalibrationKey::BuildNumber);
  writeLine(stream, CalibrationKey::Product);
  writeLine(stream, CalibrationKey::SerialNumber);
  writeLine(stream, CalibrationKey::PartId);
  writeLine(stream, CalibrationKey::SensorResolution);

  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The stamp is the current local time, not a loaded value; tm_mon runs 0 to 11 and indexes the
  // month names, and tm_year counts from 1900.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::fprintf(stream, "%s %02d-%s-%04d %02d:%02d:%02d\n", CalibrationKey::Date, local.tm_mday, kMonths[local.tm_mon],
               local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  // Debug is always written off, whatever the loaded text held.
  std::fprintf(stream, "%s off\n", CalibrationKey::Debug);
}

void SteloxMgr::writeSection2StereoParams(std::FILE* stream) const
{
  std::fprintf(stream, "\n");
  // Rows come before columns on this line.
  std::fprintf(stream, "%s %d %d\n", CalibrationKey::Resolution, m_geometry.getRectifiedSize().rows,
               m_geometry.getRectifiedSize().cols);
  std::fprintf(stream, "%s %s\n", CalibrationKey::LowPass, onOff(m_settings.getLowpass()));
  std::fprintf(stream, "%s %s\n", CalibrationKey::Rectify, onOff(m_settings.getRectify()));
  std::fprintf(stream, "%s %s\n", CalibrationKey::EdgeCorrelation, onOff(m_settings.getEdgeCorrelation()));
  std::fprintf(stream, "%s %s\n", CalibrationKey::DoStereo, onOff(m_settings.getDoStereo()));
  std::fprintf(stream, "%s %d\n", CalibrationKey::EdgeMaskSize, m_settings.getEdgeMask());
  std::fprintf(stream, "%s %d\n", CalibrationKey::EdgePrefilter, static_cast<int>(m_settings.getEdgePrefilter()));
  std::fprintf(stream, "%s %d\n", CalibrationKey::StereoMaskSize, m_settings.getStereoMask());
  std::fprintf(stream, "%s %d\n", CalibrationKey::CostAggregation, static_cast<int>(m_settings.getCostAggregation()));
  std::fprintf(stream, "%s %d %d\n", CalibrationKey::SemiGlobalPenalties, m_settings.getSemiGlobalP1(),
               m_settings.getSemiGlobalP2());
  std::fprintf(stream, "\n");
  std::fprintf(stream, "%s %d %d\n", CalibrationKey::Disparity, m_settings.getMinDisparity(),
               m_settings.getMaxDisparity());
  std::fprintf(stream, "%s %s\n", CalibrationKey::TextureValidation, onOff(m_settings.getTextureValidation()));
  // The space flag reserves a sign position, so positive and negative values line up.
  std::fprintf(stream, "%s % 4.1f\n", CalibrationKey::TextureValidationThreshold,
               m_settings.getTextureValidationThreshold());
  std::fprintf(stream, "%s %d\n", CalibrationKey::TextureValidationMapping, m_settings.getTextureValidationMapping());
  std::fprintf(stream, "%s %s\n", CalibrationKey::BackForthValidation, onOff(m_settings.getBackForthValidation()));
  std::fprintf(stream, "%s %d\n", CalibrationKey::BackForthValidationMapping,
               m_settings.getBackForthValidationMapping());
  std::fprintf(stream, "%s %s\n", CalibrationKey::UniqueValidation, onOff(m_settings.getUniqueValidation()));
  std::fprintf(stream, "%s %.6g\n", CalibrationKey::UniqueValidationThreshold,
               m_settings.getUniqueValidationThreshold());
  std::fprintf(stream, "%s %d\n", CalibrationKey::UniqueValidationMapping, m_settings.getUniqueValidationMapping());
  std::fprintf(stream, "%s %s\n", CalibrationKey::SubPixelInterpolate, onOff(m_settings.getSubpixelInterpolation()));
  std::fprintf(stream, "%s %s\n", CalibrationKey::StrictSubpixelValidation, onOff(m_settings.getStrictSubpixel()));
  std::fprintf(stream, "%s %s\n", CalibrationKey::SurfaceValidation, onOff(m_settings.getSurfaceValidation()));
  std::fprintf(stream, "%s %d\n", CalibrationKey::SurfaceValidationMapping, m_settings.getSurfaceValidationMapping());
  std::fprintf(stream, "%s % 5.2f\n", CalibrationKey::SurfaceValidationDifference,
               m_settings.getSurfaceValidationDifference());
  std::fprintf(stream, "%s %d\n", CalibrationKey::SurfaceValidationSize, m_settings.getSurfaceValidationSize());
  std::fprintf(stream, "\n\n");
  // The camera configuration is fixed text rather than a loaded value.
  std::fprintf(stream, "%s 2CameraHorizontal\n", CalibrationKey::CameraConfiguration);
}

void SteloxMgr::writeSection3CameraInfo(std::FILE* stream) const
{
  // %6g pads to six characters and keeps six significant digits, so more precise values are
  // rounded on output.
  std::fprintf(stream, "%s %6g %6g\n", CalibrationKey::FocalLength, m_geometry.getFocalLengthX(),
               m_geometry.getFocalLengthY());
  std::fprintf(stream, "%s %6g %6g\n", CalibrationKey::ImageCenter, m_geometry.getImageCenterX(),
               m_geometry.getImageCenterY());
  std::fprintf(stream, "%s %6g\n", CalibrationKey::FocalLength, m_geometry.getFocalLength());
  std::fprintf(stream, "%s %6g\n", CalibrationKey::BaseLine, m_geometry.getBaseline());
  // These three lines are copied verbatim from the loaded text when present.
  writeLine(stream, CalibrationKey::ShearAngle);
  writeLine(stream, CalibrationKey::SkewingMatrix);
  writeLine(stream, CalibrationKey::UnskewingMatrix);
}

// Lens blocks as loaded, with the adjustment lines rewritten from the
// rectifier of the block's position.
void SteloxMgr::writeSection4LensInfo(std::FILE* stream, bool& ok) const
{
  std::fprintf(stream, "\n");
  int position[3] = {0, 0, 0};
  // index walks the whole line list; each pass of the outer loop handles one lens block from its
  // begin line through its end line.
  const std::size_t count = m_configLines.size();
  std::size_t index = 0;
  while (index < count) {
    if (!beginsWith(*m_configLines[index], CalibrationKey::BeginCamera)) {
      ++index;
      continue;
    }
    // The begin line itself is copied here, since it does not start with the end key.
    for (; index < count && !beginsWith(*m_configLines[index], CalibrationKey::EndCamera); ++index) {
      const ConfigLine& line = m_configLines[index];
      // Loaded adjustment lines are dropped; they are regenerated from the rectifier after the
      // block.
      if (beginsWith(*line, CalibrationKey::RectFactor) || beginsWith(*line, CalibrationKey::RawFactor))
        continue;
      // The block's position comes from its own position line, read as a one-line list. position
      // is not reset between blocks, so a block without a position line uses the previous block's
      // value, or 0 0 0 for the first block.
      if (beginsWith(*line, CalibrationKey::Position) &&
          !ParseTools::parseTokenInts(CalibrationKey::Position, &line, 1, 3, position)) {
        ok = false;
        return;
      }
      std::fprintf(stream, "%s\n", line->c_str());
    }
    // A block with no end line ends the section without adjustments, and ok stays true.
    if (index == count)
      return;
    const std::shared_ptr<Rectifier> rectifier =
        m_pipeline.getRectifyMgr() ? m_pipeline.getRectifyMgr()->getRectifier(position) : nullptr;
    if (!rectifier) {
      ok = false;
      return;
    }
    double x = 0.0;
    double y = 0.0;
    rectifier->getRectifiedAdjustment(&x, &y);
    if (x != 0.0 || y != 0.0)
      std::fprintf(stream, "%s %6g %6g\n", CalibrationKey::RectFactor, x, y);
    // x and y are reused; the raw values overwrite the rectified ones already written.
    rectifier->getRawAdjustment(&x, &y);
    if (x != 0.0 || y != 0.0)
      std::fprintf(stream, "%s %6g %6g\n", CalibrationKey::RawFactor, x, y);
    // The end line comes last so the regenerated adjustments stay inside the block; a blank line
    // follows it.
    std::fprintf(stream, "%s\n\n", m_configLines[index]->c_str());
    ++index;
  }
}

void SteloxMgr::writeSection5WarpInfo(std::FILE* stream) const
{
  std::fprintf(stream, "\n");
  bool copying = false;
  for (const ConfigLine& line : m_configLines) {
    // Once the first warp begin line is seen, it and every later line to the end of the list are
    // copied, whatever they hold.
    copying = copying || beginsWith(*line, CalibrationKey::BeginWarp);
    if (copying)
      std::fprintf(stream, "%s\n", line->c_str());
  }
}
