// Turns the context's 16-bit disparity image into a colour picture in a
// display bitmap, fills in the texts of the hovered pixel and the 3D point of
// a clicked one.
//
// Threads: Colour runs on the frame-processing thread with the frame
// manager's context lock and display lock (read) held; every change holds the
// display lock for writing. The pixel records belong to the frame grabber (or
// the offline renderer) and are only touched on the processing thread.
#ifndef STELOXDEMO_DISPARITYPROCESSOR_H
#define STELOXDEMO_DISPARITYPROCESSOR_H

#include "DisparityLookupTable.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace SteloxDemo {

struct DisplayBitmap;
class StereoData;

// The info panel's texts for a valid code d (sixteenths of a pixel): the
// disparity in pixels, and baseline x focal length / disparity, each with
// three decimals.
QString DisparityText(unsigned d);
QString DistanceText(unsigned d, float focalLength, float baseline);

class DisparityProcessor {
public:
  // min < max, max - min <= MAX_DISPARITY_RANGE (whole pixels). Builds the
  // table and sets the context's disparity range to (min, max).
  DisparityProcessor(unsigned min, unsigned max, StereoData& data, PixelInfo_t& hovered, PixelInfo_t& second,
                     CentreOfRotation_t& clicked);

  void UpdateDisparityRange(unsigned newMin, unsigned newMax);
  void SetColourScheme(const ColourScheme_t& scheme, bool nearToFar);
  // Texture, subpixel, surface and back-and-forth; other ids are ignored.
  void SetValidationColour(validationID_t id, RGBAColour_t colour);
  // After a resolution change (the focal length in pixels follows the size).
  void RefreshFocalLength();

  // Colours the current disparity image into `bitmap` (taking its write lock
  // only to swap the picture in). useDepth: the depth scale; else the colour
  // scale when colourActive, the grey scale otherwise. With showValidation and
  // the grey scale, invalid pixels take the colour of their validation. With
  // `save`, the raw disparity is written to request.name + "_RawDisparity.pgm".
  // False when there is no disparity image.
  bool Colour(DisplayBitmap& bitmap, bool useDepth, bool save, const FileDefinition_t& request, bool colourActive,
              bool showValidation);

  // The raw disparity file a saving Colour could not write (and forgets it);
  // empty when every one was written.
  QString TakeUnwrittenFile();

  const DisparityLookupTable& Table() const { return m_table; }
  unsigned MinDisparity() const { return m_minDisparity; }
  unsigned MaxDisparity() const { return m_maxDisparity; }

private:
  struct DisplayTableKey {
    unsigned generation = ~0u;
    bool useDepth = false;
    bool colourActive = false;
    bool showValidation = false;
    bool openCV = false;
    unsigned minDisparity = 0;
    unsigned colourVersion = 0;
    bool operator==(const DisplayTableKey& o) const
    {
      return generation == o.generation && useDepth == o.useDepth && colourActive == o.colourActive &&
             showValidation == o.showValidation && openCV == o.openCV && minDisparity == o.minDisparity &&
             colourVersion == o.colourVersion;
    }
  };

  bool IsInvalid(unsigned d, bool openCV) const;
  std::uint32_t InvalidColour(unsigned d, bool colourActive, bool showValidation) const;
  // The colour of every 16-bit code for these settings, rebuilt only when the
  // tables, the mode or the validation colours changed.
  const std::vector<std::uint32_t>& DisplayTable(const DisplayTableKey& key);
  void DescribeHoveredPixel(const SteloxImage16& image, bool openCV);
  void LocateClickedPixel(const SteloxImage16& image, bool openCV);

  StereoData& m_data;
  unsigned m_minDisparity;
  unsigned m_maxDisparity;
  PixelInfo_t& m_hovered;
  PixelInfo_t& m_second;
  CentreOfRotation_t& m_clicked;
  DisparityLookupTable m_table;
  std::array<RGBAColour_t, VALIDATION_COUNT> m_validationColours = VALIDATION_COLOURS;
  unsigned m_colourVersion = 0;
  std::vector<std::uint8_t> m_output;  // 3 bytes a pixel; reused, only grows
  std::vector<std::uint32_t> m_displayTable;
  DisplayTableKey m_displayTableKey;
  QString m_unwrittenFile;
};

}  // namespace SteloxDemo

#endif
