/*
 * Prints a readable report of a calibration text as the library's configuration reader parses it,
 * then compares it with what a context loaded from the same text uses. reportCalibration parses
 * the named file or the built-in sample. If the reader refuses the text, it returns the mapped
 * error before printing anything. Otherwise it prints every configuration's header facts from a
 * table of labelled rows, followed by each lens block's members. It then loads a context from the
 * same source, prints the context's starting configuration and disparity range, and adds a warning
 * when the file's range for that configuration differs.
 */
#include "CalibrationReport.h"

#include "CalibrationWriter.h"
#include "SampleCalibration.h"
#include "calibration/ConfigFile.h"
#include "context/SteloxHelper.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace SteloxRig {

namespace {

std::string number(double value)
{
  // %g keeps six significant digits, so the report can show a rounded value: 0.1234567 prints as
  // 0.123457.
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::string flag(bool on)
{
  return on ? "on" : "off";
}

template <typename Values>
std::string list(const Values& values)
{
  // Values are joined by single spaces with no leading or trailing space, and an empty range gives
  // an empty text. Integers also pass through number, so a large one prints in %g form, for
  // example 1000000 as 1e+06.
  std::string text;
  for (const auto& value : values)
    text += (text.empty() ? "" : " ") + number(value);
  return text;
}

// One report line. label is what gets printed, fact is the key name whose presence decides whether
// the line appears, and value formats the line from the parsed header.
struct HeaderRow {
  const char* label;
  const char* fact;  // every fact of a key is recorded together
  std::function<std::string(const ConfigHeader&)> value;
};

// Rows print in this order. A row that shows two values tests only the first value's fact.
const HeaderRow kHeaderRows[] = {
    {"Version", "m_pszVersion",
     [](const ConfigHeader& h) {
       return "\"" + h.getVersion() + "\" (name " + h.getVersionName() + ", major " +
              std::to_string(h.getVersionMajorNumber()) + ", minor " + std::to_string(h.getVersionMinorNumber()) + ")";
     }},
    {"Product", "m_pszProduct", [](const ConfigHeader& h) { return h.getProductName(); }},
    {"Serial number", "m_iSerialNumber", [](const ConfigHeader& h) { return std::to_string(h.getSerialNumber()); }},
    {"Part id", "m_pszPartId", [](const ConfigHeader& h) { return h.getPartId(); }},
    {"Date calibrated", "m_pszDateCalibrated", [](const ConfigHeader& h) { return h.getDate(); }},
    {"Resolution (rows cols)", "m_iRows",
     [](const ConfigHeader& h) {
       return std::to_string(h.getRowsResolution()) + " " + std::to_string(h.getColsResolution());
     }},
    {"Sensor (rows cols)", "m_iSensorRows",
     [](const ConfigHeader& h) {
       return std::to_string(h.getSensorRowsResolution()) + " " + std::to_string(h.getSensorColsResolution());
     }},
    {"Calibrated sensor region (rows cols)", "m_iCalibratedSensorRoiRows",
     [](const ConfigHeader& h) {
       return std::to_string(h.getCalibratedSensorRoiRows()) + " " + std::to_string(h.getCalibratedSensorRoiCols());
     }},
    {"Calibrated sensor offset (row col)", "m_iCalibratedSensorRoiOffsetRow",
     [](const ConfigHeader& h) {
       return std::to_string(h.getCalibratedSensorRoiOffsetRow()) + " " +
              std::to_string(h.getCalibratedSensorRoiOffsetCol());
     }},
    {"Number of lenses", "m_uiNumberLens", [](const ConfigHeader& h) { return std::to_string(h.getNumberOfLens()); }},
    {"Sphere radius", "m_dConfigSphereRadius", [](const ConfigHeader& h) { return number(h.getConfigSphereRadius()); }},
    {"Maximum blending width", "m_dMaxBlendingWidth",
     [](const ConfigHeader& h) { return number(h.getMaxBlendingWidth()); }},
    {"Camera configuration", "m_pszCameraConfiguration",
     [](const ConfigHeader& h) { return h.getCameraConfiguration(); }},
    {"Focal length (x y)", "m_dFocalLengthX",
     [](const ConfigHeader& h) { return number(h.getFocalLengthX()) + " " + number(h.getFocalLengthY()); }},
    {"Image centre (x y)", "m_dImageCenterX",
     [](const ConfigHeader& h) { return number(h.getImageCenterX()) + " " + number(h.getImageCenterY()); }},
    {"Baseline", "m_dBaseline", [](const ConfigHeader& h) { return number(h.getBaseline()); }},
    {"Skew matrix", "m_arpSkewMatrix",
     [](const ConfigHeader& h) {
       int size = 0;
       return list(*h.getSkewMatrix(size));
     }},
    {"Unskew matrix", "m_arpUnskewMatrix",
     [](const ConfigHeader& h) {
       int size = 0;
       return list(*h.getUnskewMatrix(size));
     }},
    {"Low-pass", "m_bLowpassOn", [](const ConfigHeader& h) { return flag(h.getLowpassOn()); }},
    {"Rectify", "m_bRectifyOn", [](const ConfigHeader& h) { return flag(h.getRectifyOn()); }},
    {"Edge correlation", "m_bEdgeCorrelationOn", [](const ConfigHeader& h) { return flag(h.getEdgeCorrelationOn()); }},
    {"Stereo", "m_bDoStereoOn", [](const ConfigHeader& h) { return flag(h.getDoStereoOn()); }},
    {"Edge mask size", "m_iEdgeMaskSize", [](const ConfigHeader& h) { return std::to_string(h.getEdgeMaskSize()); }},
    {"Stereo mask size", "m_iStereoMaskSize",
     [](const ConfigHeader& h) { return std::to_string(h.getStereoMaskSize()); }},
    {"Disparity", "m_iMinDisparity",
     [](const ConfigHeader& h) {
       return std::to_string(h.getMinDisparity()) + " " + std::to_string(h.getMaxDisparity());
     }},
    {"Disparity mapping", "m_bDisparityMappingOn",
     [](const ConfigHeader& h) { return flag(h.getDisparityMappingOn()); }},
    {"Disparity mapping range", "m_iMinDisparityMapping",
     [](const ConfigHeader& h) {
       return std::to_string(h.getMinDisparityMapping()) + " " + std::to_string(h.getMaxDisparityMapping());
     }},
    {"Texture validation", "m_bTextureValidOn", [](const ConfigHeader& h) { return flag(h.getTextureValidOn()); }},
    {"Texture threshold", "m_dTextureValidThreshold",
     [](const ConfigHeader& h) { return number(h.getTextureValidThreshold()); }},
    {"Texture mapping", "m_TextureValidMapping",
     [](const ConfigHeader& h) { return std::to_string(h.getTextureValidMapping()); }},
    {"Back-forth validation", "m_bBackForthValidOn",
     [](const ConfigHeader& h) { return flag(h.getBackForthValidOn()); }},
    {"Back-forth mapping", "m_backForthValidMapping",
     [](const ConfigHeader& h) { return std::to_string(h.getBackForthValidMapping()); }},
    {"Uniqueness validation", "m_bUniqueValidOn", [](const ConfigHeader& h) { return flag(h.getUniqueValidOn()); }},
    {"Uniqueness threshold", "m_dUniqueValidThreshold",
     [](const ConfigHeader& h) { return number(h.getUniqueValidThreshold()); }},
    {"Uniqueness mapping", "m_UniqueValidMapping",
     [](const ConfigHeader& h) { return std::to_string(h.getUniqueValidMapping()); }},
    {"Sub-pixel interpolation", "m_bSubpixelInterpolateOn",
     [](const ConfigHeader& h) { return flag(h.getSubpixelInterpolateOn()); }},
    {"Strict sub-pixel validation", "m_bStrictSubpixelOn",
     [](const ConfigHeader& h) { return flag(h.getStrictSubpixelOn()); }},
    {"Surface validation", "m_bSurfaceValidOn", [](const ConfigHeader& h) { return flag(h.getSurfaceValidOn()); }},
    {"Surface size", "m_iSurfaceValidSize",
     [](const ConfigHeader& h) { return std::to_string(h.getSurfaceValidSize()); }},
    {"Surface difference", "m_dSurfaceValidDiff",
     [](const ConfigHeader& h) { return number(h.getSurfaceValidDiff()); }},
    {"Surface mapping", "m_SurfaceValidMapping",
     [](const ConfigHeader& h) { return std::to_string(h.getSurfaceValidMapping()); }},
    {"Release notes", "m_pReleaseNotes", [](const ConfigHeader& h) { return h.getReleaseNotes(); }},
    {"Rectification quality", "m_pRectificationQuality",
     [](const ConfigHeader& h) { return h.getRectificationQuality(); }},
};

void printRow(std::FILE* out, const char* indent, const char* label, const std::string& value)
{
  // Values start at column 41 whatever the indent, because the indent plus the label field make 40
  // characters, followed by one space. With the indent "    " the label field is 36 wide. A longer
  // label is not cut; it pushes its value further right.
  const int labelWidth = 40 - static_cast<int>(std::string(indent).size());
  std::fprintf(out, "%s%-*s %s\n", indent, labelWidth, label, value.c_str());
}

std::string tables(const LensData::Warp& x, const LensData::Warp& y)
{
  // Each table shows as its id, knot count and coefficient grid, such as "1 (12 knots, 8 x 8
  // coefficients)" for a warp the writer fitted with 8 basis functions.
  const auto describe = [](const LensData::Warp& warp) {
    return std::to_string(warp->getId()) + " (" + std::to_string(warp->getNumKnots()) + " knots, " +
           std::to_string(warp->getNumCoefs(0)) + " x " + std::to_string(warp->getNumCoefs(1)) + " coefficients)";
  };
  return "column " + describe(x) + ", row " + describe(y);
}

void printLens(std::FILE* out, int index, const LensData& lens)
{
  // Lens numbers are shown from 1, while the block index starts at 0.
  std::fprintf(out, "  Lens %d\n", index + 1);
  const char* indent = "    ";
  if (lens.exist("m_iId"))
    printRow(out, indent, "Id", std::to_string(lens.getId()));
  if (lens.exist("m_inPosition"))
    printRow(out, indent, "Position", list(lens.getPosition()));
  if (lens.exist("m_dGain"))
    printRow(out, indent, "Gain", number(lens.getGain()));
  if (lens.exist("m_ardFocalLength"))
    printRow(out, indent, "Focal length (x y)", list(lens.getFocalLength()));
  if (lens.exist("m_ardCenter"))
    printRow(out, indent, "Centre record", list(lens.getImageCenter()));
  if (lens.exist("m_dRectAdj"))
    printRow(out, indent, "Rectified adjustment (x y)", number(lens.getRectXAdj()) + " " + number(lens.getRectYAdj()));
  if (lens.exist("m_dRawAdj"))
    printRow(out, indent, "Raw adjustment (x y)", number(lens.getRawXAdj()) + " " + number(lens.getRawYAdj()));
  // Both warp-table lines are printed for every lens, without the presence test used for the
  // members above.
  printRow(out, indent, "Rectified-to-raw tables", tables(lens.getWarpDataRectified(0), lens.getWarpDataRectified(1)));
  printRow(out, indent, "Raw-to-rectified tables", tables(lens.getWarpDataDistorted(0), lens.getWarpDataDistorted(1)));
  if (lens.exist("m_arWarpData3dSurface"))
    printRow(out, indent, "3D surface tables", list(lens.getWarpData3dSurfaceId()));
  if (lens.exist("m_warpDataFalloffCorrection"))
    printRow(out, indent, "Fall-off table", std::to_string(lens.getWarpDataFalloffCorrectionId()));
}

void printCalibration(const ConfigFile& file, std::FILE* out)
{
  const int configurations = file.getNumberOfConfigurations();
  std::fprintf(out, "Configurations: %d\n", configurations);
  for (int c = 0; c < configurations; ++c) {
    const auto section = file.getConfigSection(c);
    const auto header = section->getHeader();
    // Configurations are numbered from 1 in the output. Each heading also reports how many lines
    // the reader took for that section.
    std::fprintf(out, "\nConfiguration %d (%d lines)\n", c + 1, section->getNumberConfigLines());
    for (const HeaderRow& row : kHeaderRows) {
      if (header->exist(row.fact))
        printRow(out, "  ", row.label, row.value(*header));
    }
    printRow(out, "  ", "Lens blocks read", std::to_string(section->getNumberOfLensData()));
    for (int l = 0; l < section->getNumberOfLensData(); ++l)
      printLens(out, l, *section->getLensData(l));
  }
}

// The reader's failure as the interface reports it: the file's own result,
// else the first failing configuration's, else a text without configurations.
SteloxError readerError(const ConfigFile& file)
{
  if (file.getParseResult() != ParseErrorOk)
    return SteloxHelper::parseToSteloxError(file.getParseResult());
  // A text that parses but holds no configuration is reported as a corrupt configuration file, not
  // as success.
  if (file.getNumberOfConfigurations() == 0)
    return SteloxErrorCorruptConfigurationFile;
  // Sections are checked in order, so only the first failing section's code is returned.
  for (int c = 0; c < file.getNumberOfConfigurations(); ++c) {
    const ParseError result = file.getConfigSection(c)->getParseResult();
    if (result != ParseErrorOk)
      return SteloxHelper::parseToSteloxError(result);
  }
  return SteloxErrorOk;
}

// The range the library's context uses, beside the one the file states for
// that configuration: the loader keeps its default for a range it cannot use.
// A text the reader takes but no context loads from is refused with the
// loader's code, as every command that loads it would refuse it.
SteloxError printContextRange(const ConfigFile& file, const char* fileName, std::FILE* out,
                              std::vector<std::string>& warnings)
{
  // The context is loaded from the same source the reader parsed: the file, or the sample text
  // when fileName is null.
  SteloxContext loaded = nullptr;
  const SteloxError error = fileName ? steloxGetDefaultContextFromFile(&loaded, fileName)
                                     : steloxGetDefaultContextFromMemory(&loaded, sampleCalibration());
  // The handle is owned before the error check so that every return below releases it.
  // std::unique_ptr skips the deleter when the load left the handle null.
  const std::unique_ptr<std::remove_pointer_t<SteloxContext>, SteloxError (*)(SteloxContext)> context(
      loaded, steloxDestroyContext);
  // These start values are overwritten by the reads below before they are used.
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  int minimum = 0, maximum = 0;
  if (error != SteloxErrorOk)
    return error;
  // A non-zero code from either getter is returned as is, and nothing of this part of the report
  // is printed.
  if (const SteloxError read = steloxGetCameraConfiguration(loaded, &configuration))
    return read;
  if (const SteloxError read = steloxGetDisparity(loaded, &minimum, &maximum))
    return read;
  const bool narrow = configuration == SteloxCameraConfigurationNarrow;
  std::fprintf(out, "\nA context from this file starts in the %s configuration\n", narrow ? "narrow" : "wide");
  printRow(out, "  ", "Disparity range used (minimum maximum)",
           std::to_string(minimum) + " " + std::to_string(maximum));
  for (int c = 0; c < file.getNumberOfConfigurations(); ++c) {
    const auto header = file.getConfigSection(c)->getHeader();
    // Each section is classed as narrow or wide by its baseline, using the writer's limit. Only
    // the first section of the context's own class that states a disparity range is compared.
    const bool sectionNarrow = header->getBaseline() <= CalibrationWriter::kNarrowBaselineLimit;
    if (sectionNarrow != narrow || !header->exist("m_iMinDisparity"))
      continue;
    // The file's second value counts disparities.
    const long long fileMaximum = static_cast<long long>(header->getMinDisparity()) + header->getMaxDisparity();
    // Example: a file range of 0 64 gives 0..64, and no warning is added when the context reads
    // back 0 and 64. The long long sum keeps a large minimum plus count from overflowing int.
    if (header->getMinDisparity() != minimum || fileMaximum != maximum)
      warnings.push_back("the file's disparity range " + std::to_string(header->getMinDisparity()) + ".." +
                         std::to_string(fileMaximum) + " is not one the library takes; a context uses " +
                         std::to_string(minimum) + ".." + std::to_string(maximum));
    // Only one section is compared. When no section matches, no warning is added.
    break;
  }
  return SteloxErrorOk;
}

}  // namespace

SteloxError reportCalibration(const char* fileName, std::FILE* out, std::vector<std::string>& warnings)
{
  // The reader keeps its result inside the ConfigFile, so load and loadBuffer are checked
  // afterwards through readerError rather than here.
  ConfigFile file;
  if (fileName)
    file.load(std::string(fileName));
  else
    file.loadBuffer(sampleCalibration());
  const SteloxError error = readerError(file);
  if (error != SteloxErrorOk)
    return error;
  printCalibration(file, out);
  // warnings is only appended to and never cleared, so lines from earlier calls remain.
  return printContextRange(file, fileName, out, warnings);
}

}  // namespace SteloxRig
