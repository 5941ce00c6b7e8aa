/*
 * Defines the shared constant tables declared in SteloxDemoTypes.h, and the two start-up
 * registrations that main calls before the application object exists: value types for queued
 * signals, and the compiled-in pictures.
 */
#include "SteloxDemoTypes.h"

#include "UserPreferences.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitialisePictures()
{
  Q_INIT_RESOURCE(steloxDemo);
}

namespace SteloxDemo {

// Each extension keeps its leading dot, so a saved file name is just name, suffix and extension
// joined together.
const FileFormat PNG_FORMAT = {"Portable Network Graphics (*.png)", ".png"};
const FileFormat PPM_FORMAT = {"Portable Pixmap Format (*.ppm)", ".ppm"};
const FileFormat PGM_FORMAT = {"Portable Greymap Format (*.pgm)", ".pgm"};
const FileFormat CONTEXT_FORMAT = {"Stelox Stereo Context (*.context *.cal)", ".context"};

const char* const SUFFIX_RAW_SIDE_BY_SIDE = "_Raw_SideBySide";
const char* const SUFFIX_RAW_LEFT = "_Raw_Left";
const char* const SUFFIX_RAW_RIGHT = "_Raw_Right";
const char* const SUFFIX_RECTIFIED_LEFT = "_Rectified_Left";
const char* const SUFFIX_RECTIFIED_RIGHT = "_Rectified_Right";
const char* const SUFFIX_EDGE_LEFT = "_Edge_Left";
const char* const SUFFIX_EDGE_RIGHT = "_Edge_Right";
const char* const SUFFIX_RAW_DISPARITY = "_RawDisparity";
const char* const SUFFIX_CURRENT = "_Current";
const char* const SUFFIX_DEFAULT = "_Default";

// The entries are ordered by increasing size, all 4:3. The selector offers only the first
// RESOLUTION_SELECTOR_LIMIT of them, up to 1280 x 960.
const std::array<ResolutionEntry, RESOLUTION_COUNT> RESOLUTION_LIST = {{
    {{320, 240}, "320 x 240"},
    {{384, 288}, "384 x 288"},
    {{400, 300}, "400 x 300"},
    {{512, 384}, "512 x 384"},
    {{640, 480}, "640 x 480"},
    {{768, 576}, "768 x 576"},
    {{800, 600}, "800 x 600"},
    {{960, 720}, "960 x 720"},
    {{1024, 768}, "1024 x 768"},
    {{1152, 864}, "1152 x 864"},
    {{1280, 960}, "1280 x 960"},
    {{1440, 1080}, "1440 x 1080"},
    {{1600, 1200}, "1600 x 1200"},
    {{1920, 1440}, "1920 x 1440"},
    {{2048, 1536}, "2048 x 1536"},
}};

// Indexed by validationID_t, so the order here must match the enum values.
const std::array<RGBAColour_t, VALIDATION_COUNT> VALIDATION_COLOURS = {{
    {0x1b, 0x9e, 0x77, 255},  // texture
    {0x66, 0xa6, 0x1e, 255},  // uniqueness
    {0x75, 0x70, 0xb3, 255},  // subpixel
    {0xe7, 0x29, 0x8a, 255},  // surface
    {0xd9, 0x5f, 0x02, 255},  // back-and-forth
}};
const ColourScheme_t DEFAULT_COLOUR_SCHEME = {
    {0x5e, 0x3c, 0x99, 255}, {0xf7, 0xf7, 0xf7, 255}, {0xe6, 0x61, 0x01, 255}};
const RGBAColour_t FILL_COLOUR = {0x66, 0x66, 0x66, 255};
// Uses the same value as the subpixel validation colour.
const RGBAColour_t INVALID_COLOUR = {0x75, 0x70, 0xb3, 255};

void RegisterMetaTypes()
{
  // The names given are the qualified ones used in signal signatures. RGBAColour_t,
  // BitmapIdentificator_t and validationID_t are declared as meta types but are not registered
  // here.
  qRegisterMetaType<FileDefinition_t>("SteloxDemo::FileDefinition_t");
  qRegisterMetaType<Resolution_t>("SteloxDemo::Resolution_t");
  qRegisterMetaType<ColourScheme_t>("SteloxDemo::ColourScheme_t");
  qRegisterMetaType<UserPreferences>("SteloxDemo::UserPreferences");
}

void RegisterResources()
{
  InitialisePictures();
}

}  // namespace SteloxDemo
