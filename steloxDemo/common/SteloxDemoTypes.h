// Constants and small value types shared by every part of the demo.
#ifndef STELOXDEMO_STELOXDEMOTYPES_H
#define STELOXDEMO_STELOXDEMOTYPES_H

#include <QMetaType>
#include <QString>

#include <array>
#include <cstdint>

namespace SteloxDemo {

// A save request: the base path the user chose (no extension), the file
// dialog's name filter that was chosen and its extension (".png", ".ppm" or
// ".pgm"). Every saved file is name + suffix + extension.
struct FileDefinition_t {
  QString name;
  QString filter;
  QString extension;
};

// An image size in pixels.
struct Resolution_t {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline bool operator==(const Resolution_t& a, const Resolution_t& b)
{
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Resolution_t& a, const Resolution_t& b)
{
  return !(a == b);
}

struct RGBAColour_t {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

inline bool operator==(const RGBAColour_t& a, const RGBAColour_t& b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
inline bool operator!=(const RGBAColour_t& a, const RGBAColour_t& b)
{
  return !(a == b);
}

// The three anchor colours of a disparity colour scale.
struct ColourScheme_t {
  RGBAColour_t first;
  RGBAColour_t middle;
  RGBAColour_t last;
};

inline bool operator==(const ColourScheme_t& a, const ColourScheme_t& b)
{
  return a.first == b.first && a.middle == b.middle && a.last == b.last;
}
inline bool operator!=(const ColourScheme_t& a, const ColourScheme_t& b)
{
  return !(a == b);
}

// Which image of the pipeline a feed window shows; the index into a view
// context's display bitmaps.
enum BitmapIdentificator_t {
  RAW_RIGHT = 0,   // reference camera
  RAW_CENTRE = 1,  // middle sensor of a three-sensor camera
  RAW_LEFT = 2,
  RAW_SIDE_BY_SIDE = 3,
  RECTIFIED_RIGHT = 4,
  RECTIFIED_CENTRE = 5,  // reserved, never produced
  RECTIFIED_LEFT = 6,
  EDGE_RIGHT = 7,
  EDGE_CENTRE = 8,  // reserved, never produced
  EDGE_LEFT = 9,
  DISPARITY = 10,
  DISTANCE = 11,
};

// Display bitmaps per view context (index 12 is not used).
constexpr int DISPLAY_BITMAP_COUNT = 13;

// Which validation invalidated a disparity pixel.
enum validationID_t {
  VALIDATION_TEXTURE = 0,
  VALIDATION_UNIQUENESS = 1,
  VALIDATION_SUBPIXEL = 2,
  VALIDATION_SURFACE = 3,
  VALIDATION_BACKFORTH = 4,
};
constexpr int VALIDATION_COUNT = 5;

// A file-dialog name filter with the extension it stands for.
struct FileFormat {
  const char* filter;
  const char* extension;
};

extern const FileFormat PNG_FORMAT;
extern const FileFormat PPM_FORMAT;
extern const FileFormat PGM_FORMAT;
extern const FileFormat CONTEXT_FORMAT;

// Suffixes appended to a save request's name.
extern const char* const SUFFIX_RAW_SIDE_BY_SIDE;  // "_Raw_SideBySide"
extern const char* const SUFFIX_RAW_LEFT;
extern const char* const SUFFIX_RAW_RIGHT;
extern const char* const SUFFIX_RECTIFIED_LEFT;
extern const char* const SUFFIX_RECTIFIED_RIGHT;
extern const char* const SUFFIX_EDGE_LEFT;
extern const char* const SUFFIX_EDGE_RIGHT;
extern const char* const SUFFIX_RAW_DISPARITY;
extern const char* const SUFFIX_CURRENT;
extern const char* const SUFFIX_DEFAULT;

struct ResolutionEntry {
  Resolution_t resolution;
  const char* label;  // width " x " height
};
constexpr int RESOLUTION_COUNT = 15;
// Offered by a sub-window's resolution selector: at most the first eleven.
constexpr int RESOLUTION_SELECTOR_LIMIT = 11;
extern const std::array<ResolutionEntry, RESOLUTION_COUNT> RESOLUTION_LIST;

extern const std::array<RGBAColour_t, VALIDATION_COUNT> VALIDATION_COLOURS;
extern const ColourScheme_t DEFAULT_COLOUR_SCHEME;
extern const RGBAColour_t FILL_COLOUR;     // below the minimum disparity; invalid pixels in colour mode
extern const RGBAColour_t INVALID_COLOUR;  // invalid pixels in grey mode without validation colours

// The largest allowed difference between a processor's maximum and minimum
// disparity (whole pixels).
constexpr unsigned MAX_DISPARITY_RANGE = 4079;

// Registers the value types that travel through queued signals under their
// qualified names. Call before the application object exists.
void RegisterMetaTypes();

// Registers the compiled-in pictures (icon, logo, colour scales). The other
// bundle, Qt's configuration file, belongs to the program alone (main.cpp):
// it points Qt at plug-ins relative to the installed program.
void RegisterResources();

}  // namespace SteloxDemo

Q_DECLARE_METATYPE(SteloxDemo::FileDefinition_t)
Q_DECLARE_METATYPE(SteloxDemo::Resolution_t)
Q_DECLARE_METATYPE(SteloxDemo::RGBAColour_t)
Q_DECLARE_METATYPE(SteloxDemo::ColourScheme_t)
Q_DECLARE_METATYPE(SteloxDemo::BitmapIdentificator_t)
Q_DECLARE_METATYPE(SteloxDemo::validationID_t)

#endif
