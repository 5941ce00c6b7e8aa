/*
 * Colours each disparity frame through a 65536-entry display table. The table is built from the
 * DisparityLookupTable and cached under a key holding every setting that changes it, so each pixel
 * costs one lookup. Invalid codes depend on the matcher: the built-in matcher's codes from 0xFF00
 * up carry their validation in the low byte, while the OpenCV matchers' codes lie below the
 * minimum. After colouring, the same image yields the hovered pixel's texts and the clicked
 * pixel's 3D point, and the result is copied into the display bitmap under its lock.
 */
#include "DisparityProcessor.h"

#include "ColourKernel.h"
#include "DisplayBitmap.h"
#include "Precondition.h"
#include "SafeFileWriter.h"
#include "StereoData.h"

#include <cstring>

namespace SteloxDemo {

namespace {

// Low byte of an invalid code -> the validation that rejected the pixel.
struct ValidationCode {
  unsigned lowByte;
  validationID_t id;
  const char* disparityText;
  const char* distanceText;
};
constexpr ValidationCode VALIDATION_CODES[] = {
    {251, VALIDATION_BACKFORTH, "Invalidated by BackForth", "Invalidated by Backforth"},
    {252, VALIDATION_SURFACE, "Invalidated by Surface", "Invalidated by Surface"},
    {253, VALIDATION_SUBPIXEL, "Invalidated by Subpixel", "Invalidated by Subpixel"},
    {254, VALIDATION_UNIQUENESS, "Invalidated by Uniqueness", "Invalidated by Uniqueness"},
    {255, VALIDATION_TEXTURE, "Invalidated by Texture", "Invalidated by Texture"},
};

const ValidationCode* FindValidation(unsigned code)
{
  // Only the low byte is compared: 0xFFFD gives 253, the subpixel entry; bytes with no entry give
  // null.
  for (const ValidationCode& entry : VALIDATION_CODES)
    if ((code & 0xFFu) == entry.lowByte)
      return &entry;
  return nullptr;
}

}  // namespace

QString DisparityText(unsigned d)
{
  // Code 40 gives "2.500".
  return QString::number(d / 16.0, 'f', 3);
}

QString DistanceText(unsigned d, float focalLength, float baseline)
{
  // With baseline 0.1, focal length 800 and d = 40, this gives 80 / 2.5, shown as "32.000".
  return QString::number(double(baseline) * focalLength / (d / 16.0), 'f', 3);
}

// The comma expression in m_table's initialiser runs both range checks before the table is built
// and then passes minDisp on. Members are initialised in declaration order, so m_data is already
// bound when the table reads it.
DisparityProcessor::DisparityProcessor(unsigned minDisp, unsigned maxDisp, StereoData& data, PixelInfo_t& hovered,
                                       PixelInfo_t& second, CentreOfRotation_t& clicked)
    : m_data(data),
      m_minDisparity(minDisp),
      m_maxDisparity(maxDisp),
      m_hovered(hovered),
      m_second(second),
      m_clicked(clicked),
      m_table((STELOX_DEMO_REQUIRE(maxDisp > minDisp),
               STELOX_DEMO_REQUIRE((maxDisp - minDisp) <= SteloxDemo::MAX_DISPARITY_RANGE), minDisp),
              maxDisp, data)
{
  // The context gets the same range the table was built for.
  m_data.UpdateDisparityRange(minDisp, maxDisp);
}

void DisparityProcessor::UpdateDisparityRange(unsigned newMin, unsigned newMax)
{
  STELOX_DEMO_REQUIRE(newMin <= newMax);
  STELOX_DEMO_REQUIRE((newMax - newMin) <= SteloxDemo::MAX_DISPARITY_RANGE);
  m_minDisparity = newMin;
  m_maxDisparity = newMax;
  m_table.SetDisparityRange(newMin, newMax);
}

void DisparityProcessor::SetColourScheme(const ColourScheme_t& scheme, bool nearToFar)
{
  m_table.SetColourScheme(scheme, nearToFar);
}

void DisparityProcessor::SetValidationColour(validationID_t id, RGBAColour_t colour)
{
  if (id != VALIDATION_TEXTURE && id != VALIDATION_SUBPIXEL && id != VALIDATION_SURFACE && id != VALIDATION_BACKFORTH)
    return;
  // The version changes only on a real change, so the cached display table is rebuilt only then.
  if (m_validationColours[id] != colour) {
    m_validationColours[id] = colour;
    ++m_colourVersion;
  }
}

void DisparityProcessor::RefreshFocalLength()
{
  m_table.RefreshFocalLength(m_data);
}

bool DisparityProcessor::IsInvalid(unsigned d, bool openCV) const
{
  // The built-in matcher marks rejected pixels with 0xFF00 + a mapping byte;
  // the OpenCV matchers write values below their minimum instead. A code
  // beyond the table (a range change still on its way) is shown as invalid.
  if (openCV ? d < m_minDisparity * 16 : d > 0xFEFF)
    return true;
  return d >= m_table.Size();
}

std::uint32_t DisparityProcessor::InvalidColour(unsigned d, bool colourActive, bool showValidation) const
{
  // Only the grey scale with showValidation maps validation codes to their colours; OpenCV
  // rejects, being below 0xFF00, fall back to INVALID_COLOUR.
  if (showValidation && !colourActive) {
    const ValidationCode* validation = d > 0xFEFF ? FindValidation(d) : nullptr;
    return PackColour(validation ? m_validationColours[validation->id] : INVALID_COLOUR);
  }
  return PackColour(colourActive ? FILL_COLOUR : INVALID_COLOUR);
}

const std::vector<std::uint32_t>& DisparityProcessor::DisplayTable(const DisplayTableKey& key)
{
  // The size check makes the first call build the table whatever the stored key holds.
  if (key == m_displayTableKey && m_displayTable.size() == DISPLAY_TABLE_SIZE)
    return m_displayTable;
  m_displayTable.resize(DISPLAY_TABLE_SIZE);
  for (unsigned d = 0; d < DISPLAY_TABLE_SIZE; ++d) {
    // Invalid codes are tested first, so the lookups below only receive codes below Size().
    if (IsInvalid(d, key.openCV))
      m_displayTable[d] = InvalidColour(d, key.colourActive, key.showValidation);
    else if (key.useDepth)
      m_displayTable[d] = m_table.DepthColourAt(d);
    else
      m_displayTable[d] = key.colourActive ? m_table.ColourAt(d) : m_table.GreyAt(d);
  }
  m_displayTableKey = key;
  return m_displayTable;
}

void DisparityProcessor::DescribeHoveredPixel(const SteloxImage16& image, bool openCV)
{
  const QPoint location = m_hovered.location;
  // A location outside the image leaves the previous texts in place.
  if (location.x() < 0 || location.y() < 0 || location.x() >= image.cols || location.y() >= image.rows)
    return;
  // rowIncrement counts bytes, so the row is found through a byte pointer before reading 16-bit
  // codes.
  const auto* row = reinterpret_cast<const unsigned char*>(image.data) +
                    static_cast<std::ptrdiff_t>(location.y()) * image.rowIncrement;
  const unsigned d = reinterpret_cast<const std::uint16_t*>(row)[location.x()];
  if (IsInvalid(d, openCV)) {
    const ValidationCode* validation = d > 0xFEFF ? FindValidation(d) : nullptr;
    // Codes without a validation (an OpenCV matcher's rejected pixel) have no
    // disparity to show either.
    m_hovered.disparity = validation ? validation->disparityText : "Not Available";
    m_hovered.distance = validation ? validation->distanceText : "Not Available";
    return;
  }
  m_hovered.disparity = DisparityText(d);
  m_hovered.distance = DistanceText(d, m_data.ContextFocalLength(), m_data.ContextBaseline());
}

void DisparityProcessor::LocateClickedPixel(const SteloxImage16& image, bool openCV)
{
  const QPoint location = m_clicked.location;
  // With no pending request, a location outside the image, or an invalid code, x, y and z keep
  // their previous values.
  if (!m_clicked.request || location.x() < 0 || location.y() < 0 || location.x() >= image.cols ||
      location.y() >= image.rows)
    return;
  const auto* row = reinterpret_cast<const unsigned char*>(image.data) +
                    static_cast<std::ptrdiff_t>(location.y()) * image.rowIncrement;
  const unsigned d = reinterpret_cast<const std::uint16_t*>(row)[location.x()];
  if (IsInvalid(d, openCV))
    return;
  const Point3_t point = m_data.PointFromDisparity(location.x(), location.y(), static_cast<unsigned short>(d));
  m_clicked.x = point.x;
  m_clicked.y = point.y;
  m_clicked.z = point.z;
}

QString DisparityProcessor::TakeUnwrittenFile()
{
  QString file;
  // Swapping leaves m_unwrittenFile empty, so each failure is reported once; a later failing save
  // replaces a path that was not yet taken.
  file.swap(m_unwrittenFile);
  return file;
}

bool DisparityProcessor::Colour(DisplayBitmap& bitmap, bool useDepth, bool save, const FileDefinition_t& request,
                                bool colourActive, bool showValidation)
{
  SteloxImage16 image{};
  if (m_data.DisparityImage16(image) != SteloxErrorOk || !image.data || image.rows < 1 || image.cols < 1)
    return false;
  if (save) {
    const QString path = request.name + SUFFIX_RAW_DISPARITY + PGM_FORMAT.extension;
    // The lambda writes the image to the temporary path it is given; on failure the path is kept
    // for TakeUnwrittenFile.
    if (!WriteFileSafely(path,
                         [&](const char* temporary) { return steloxSaveImage16(&image, temporary) == SteloxErrorOk; }))
      m_unwrittenFile = path;
  }

  // Output rows are packed with no padding: 640 x 480 gives 1920-byte rows and 921600 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * 3;
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(image.rows);
  if (m_output.size() < bytes)
    m_output.resize(bytes);

  const bool openCV = m_data.UsesOpenCV();
  DisplayTableKey key;
  // The key holds every setting that changes a table entry; minDisparity is included because the
  // OpenCV invalid test reads it.
  key.generation = m_table.Generation();
  key.useDepth = useDepth;
  key.colourActive = colourActive;
  key.showValidation = showValidation;
  key.openCV = openCV;
  key.minDisparity = m_minDisparity;
  key.colourVersion = m_colourVersion;
  const std::uint32_t* table = DisplayTable(key).data();

  const auto* source = reinterpret_cast<const unsigned char*>(image.data);
  for (int row = 0; row < image.rows; ++row)
    ColourDisparityRowScalar(
        reinterpret_cast<const std::uint16_t*>(source + static_cast<std::ptrdiff_t>(row) * image.rowIncrement), table,
        m_output.data() + row * rowBytes, static_cast<std::size_t>(image.cols));

  // Both read the same image after colouring and before the bitmap lock is taken.
  DescribeHoveredPixel(image, openCV);
  LocateClickedPixel(image, openCV);

  // The bitmap's lock is held only to copy in the finished pixels. QImage wraps the buffer without
  // copying it, so the buffer and the image are replaced together under the lock.
  QWriteLocker locker(&bitmap.lock);
  bitmap.buffer.resize(static_cast<int>(bytes));
  std::memcpy(bitmap.buffer.data(), m_output.data(), bytes);
  bitmap.image = QImage(reinterpret_cast<const uchar*>(bitmap.buffer.constData()), image.cols, image.rows,
                        static_cast<int>(rowBytes), QImage::Format_RGB888);
  return true;
}

}  // namespace SteloxDemo
