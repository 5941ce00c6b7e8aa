// Disparity lookup tables, the colouring of disparity codes with the hover
// and click records, and the settings record.
#include "DemoTestSupport.h"

#include "ColourKernel.h"
#include "DisparityLookupTable.h"
#include "DisparityProcessor.h"
#include "DisplayBitmap.h"
#include "UserPreferences.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// A stereo context from the virtual GM2's calibration at 640 x 480.
class ColouringTest : public ::testing::Test {
protected:
  // Runs once for the whole suite, so every test shares one bus, camera and stereo context, and
  // settings changed on the context carry over between tests.
  static void SetUpTestSuite()
  {
    bus = new BusScope(TWO_CAMERA_BUS);
    camera = new StereoCamera;
    data = new StereoData;
    ASSERT_TRUE(ConnectCameraAndContext(*camera, *data, GM2_SERIAL));
  }
  static void TearDownTestSuite()
  {
    // Objects are deleted in reverse order of creation, so the data goes before the camera and the
    // camera before the bus.
    delete data;
    delete camera;
    delete bus;
  }

  static BusScope* bus;
  static StereoCamera* camera;
  static StereoData* data;
};
BusScope* ColouringTest::bus = nullptr;
StereoCamera* ColouringTest::camera = nullptr;
StereoData* ColouringTest::data = nullptr;

const ColourScheme_t& Scheme()
{
  return DEFAULT_COLOUR_SCHEME;
}

}  // namespace

// Codes are in sixteenths of a disparity, with 16 entries for each step plus 16. For 0 to 240 that
// is 240 * 16 + 16 = 3856 entries, indexed 0 to 3855.
TEST_F(ColouringTest, TablesSpanTheRangeWithFillBelowTheMinimum)
{
  DisparityLookupTable full(0, 240, *data);
  EXPECT_EQ(full.Size(), 3856u);
  EXPECT_EQ(full.ColourAt(0), PackColour(Scheme().first));
  EXPECT_EQ(full.ColourAt(3855), PackColour(Scheme().last));
  EXPECT_EQ(full.GreyAt(0), PackColour({255, 255, 255, 255}));
  EXPECT_EQ(full.GreyAt(3855), PackColour({0, 0, 0, 255}));
  EXPECT_EQ(full.DepthColourAt(0), PackColour(Scheme().first));  // infinitely far
  EXPECT_EQ(full.DepthColourAt(3855), PackColour(Scheme().last));
  // Reads past the end throw rather than wrap.
  EXPECT_THROW(full.ColourAt(3856), std::out_of_range);

  DisparityLookupTable narrow(10, 100, *data);
  EXPECT_EQ(narrow.Size(), 100u * 16 + 16);
  // With a minimum of 10, the 10 * 16 = 160 codes below it are fill in all three scales. The scale
  // starts at 160 and ends at 100 * 16 + 15 = 1615.
  for (std::size_t d = 0; d < 160; ++d) {
    ASSERT_EQ(narrow.ColourAt(d), PackColour(FILL_COLOUR)) << d;
    ASSERT_EQ(narrow.GreyAt(d), PackColour(FILL_COLOUR)) << d;
    ASSERT_EQ(narrow.DepthColourAt(d), PackColour(FILL_COLOUR)) << d;
  }
  EXPECT_EQ(narrow.ColourAt(160), PackColour(Scheme().first));
  EXPECT_EQ(narrow.DepthColourAt(160), PackColour(Scheme().first));
  EXPECT_EQ(narrow.ColourAt(1615), PackColour(Scheme().last));
}

TEST_F(ColouringTest, InvertingTheSchemeSwapsTheEndsOfTheColourAndDepthScales)
{
  DisparityLookupTable table(0, 240, *data);
  const unsigned generation = table.Generation();
  // Passing the scheme and direction the table already has leaves its generation unchanged; false
  // reverses the direction and rebuilds it.
  table.SetColourScheme(Scheme(), true);  // unchanged: no rebuild
  EXPECT_EQ(table.Generation(), generation);
  table.SetColourScheme(Scheme(), false);
  EXPECT_NE(table.Generation(), generation);
  EXPECT_EQ(table.ColourAt(0), PackColour(Scheme().last));
  EXPECT_EQ(table.ColourAt(3855), PackColour(Scheme().first));
  EXPECT_EQ(table.DepthColourAt(0), PackColour(Scheme().last));
  EXPECT_EQ(table.DepthColourAt(3855), PackColour(Scheme().first));
  // The grey scale does not follow the colour scheme.
  EXPECT_EQ(table.GreyAt(0), PackColour({255, 255, 255, 255}));
}

TEST_F(ColouringTest, RangeChangesRebuildTheTables)
{
  DisparityLookupTable table(0, 240, *data);
  table.SetMaxDisparity(100);
  // A maximum of 100 gives 100 * 16 + 16 = 1616 entries.
  EXPECT_EQ(table.Size(), 1616u);
  table.SetMinDisparity(10);
  EXPECT_EQ(table.ColourAt(159), PackColour(FILL_COLOUR));
  EXPECT_EQ(table.ColourAt(160), PackColour(Scheme().first));
  table.SetDisparityRange(0, 50);
  // Setting both ends at once to 0 and 50 gives 50 * 16 + 16 = 816 entries, the last at 815.
  EXPECT_EQ(table.Size(), 816u);
  EXPECT_EQ(table.DepthColourAt(815), PackColour(Scheme().last));
}

TEST(DisparityTexts, ValidDisparityAndDistance)
{
  // Disparity text is the code divided by 16: 800 gives 50.000, and 17 gives 1.0625, shown as
  // 1.063.
  EXPECT_EQ(DisparityText(800), QStringLiteral("50.000"));
  // Distance is focal length times baseline over disparity: 800 * 0.12 / 50 = 1.920.
  EXPECT_EQ(DistanceText(800, 800.0f, 0.12f), QStringLiteral("1.920"));
  EXPECT_EQ(DisparityText(17), QStringLiteral("1.063"));
}

TEST(ColourKernel, ScalarRowTakesTheLowThreeBytesOfEachEntry)
{
  // The table and the codes are filled from a fixed seed, so each run checks the same values; each
  // code indexes the table directly.
  std::vector<std::uint32_t> table(DISPLAY_TABLE_SIZE);
  std::mt19937 random(5);
  for (std::uint32_t& entry : table)
    entry = random();
  std::vector<std::uint16_t> row(37);
  for (std::uint16_t& d : row)
    d = static_cast<std::uint16_t>(random());
  // One extra byte set to 0xAB lies past the 3 bytes per pixel; it must be untouched afterwards,
  // so the kernel writes nothing past the row.
  std::vector<std::uint8_t> rgb(row.size() * 3 + 1, 0xAB);
  ColourDisparityRowScalar(row.data(), table.data(), rgb.data(), row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Each pixel takes the entry's lowest byte first, then bits 8 to 15, then bits 16 to 23; the
    // top byte is dropped.
    EXPECT_EQ(rgb[3 * i], table[row[i]] & 0xFF);
    EXPECT_EQ(rgb[3 * i + 1], (table[row[i]] >> 8) & 0xFF);
    EXPECT_EQ(rgb[3 * i + 2], (table[row[i]] >> 16) & 0xFF);
  }
  EXPECT_EQ(rgb.back(), 0xAB);
}

// The colouring over a disparity image the test writes: the context matches
// into a buffer of ours, whose codes are then replaced.
class ColouringOfCodes : public ColouringTest {
protected:
  // Runs before each test: it registers this test's buffer, builds a processor over 0 to 240 and
  // runs stereo once so that a disparity image exists.
  void SetUp() override
  {
    const Resolution_t size = data->Resolution();
    rows = static_cast<int>(size.height);
    cols = static_cast<int>(size.width);
    // The disparity buffer covers the rectified image; ours has room for any.
    disparity.assign(static_cast<std::size_t>(rows) * cols * 4, 0);
    // Registering the buffer makes the context write its reference-camera disparity into it, and
    // Set then overwrites codes there.
    ASSERT_EQ(steloxSetImage16Buffer(data->GetCurrentContext(), disparity.data(), SteloxImage16TypeDisparity,
                                     SteloxCameraReference),
              SteloxErrorOk);
    // The processor fills the hovered, second and clicked records that the tests read after
    // Colour.
    processor = std::make_unique<DisparityProcessor>(0, 240, *data, hovered, second, clicked);
    // One stereo run on a flat grey pair so that a disparity image exists.
    std::vector<unsigned char> grey(static_cast<std::size_t>(rows) * cols, 128);
    SteloxImage right{rows, cols, cols, grey.data()}, left{rows, cols, cols, grey.data()};
    SteloxMonoStereoPair pair{};
    ASSERT_EQ(data->RectifyMono(left, right, pair), SteloxErrorOk);
    ASSERT_EQ(data->Stereo(), SteloxErrorOk);
    ASSERT_EQ(data->DisparityImage16(image), SteloxErrorOk);
  }
  void TearDown() override
  {
    // The buffer is unregistered because the shared context outlives this test's vector.
    steloxUnsetImage16Buffer(data->GetCurrentContext(), SteloxImage16TypeDisparity, SteloxCameraReference);
  }

  void Set(int row, int col, unsigned short code)
  {
    // rowIncrement is in bytes, so the row is found through a byte pointer before indexing the
    // column as 16-bit codes.
    reinterpret_cast<unsigned short*>(reinterpret_cast<unsigned char*>(image.data) + row * image.rowIncrement)[col] =
        code;
  }
  // QImage::pixel takes x then y, so the column comes first.
  QRgb Pixel(int row, int col) const { return bitmap.image.pixel(col, row); }

  int rows = 0, cols = 0;
  std::vector<unsigned short> disparity;
  SteloxImage16 image{};
  PixelInfo_t hovered, second;
  CentreOfRotation_t clicked;
  std::unique_ptr<DisparityProcessor> processor;
  DisplayBitmap bitmap;
};

TEST_F(ColouringOfCodes, HoveredInvalidPixelsNameTheirValidation)
{
  struct Case {
    unsigned short code;
    const char* disparity;
    const char* distance;
  };
  // Codes 0xFF00 + 251 to 255 each name one validation. The distance text spells back-and-forth as
  // Backforth.
  const Case cases[] = {
      {0xFF00 + 251, "Invalidated by BackForth", "Invalidated by Backforth"},
      {0xFF00 + 252, "Invalidated by Surface", "Invalidated by Surface"},
      {0xFF00 + 253, "Invalidated by Subpixel", "Invalidated by Subpixel"},
      {0xFF00 + 254, "Invalidated by Uniqueness", "Invalidated by Uniqueness"},
      {0xFF00 + 255, "Invalidated by Texture", "Invalidated by Texture"},
  };
  // QPoint is x then y, so this is row 5, column 7, the pixel Set writes.
  hovered.location = QPoint(7, 5);
  for (const Case& c : cases) {
    Set(5, 7, c.code);
    // The flags, as the tests below use them: depth scale, save, file request, colour (not grey)
    // scale, validation colours.
    ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, true, true));
    EXPECT_EQ(hovered.disparity, QString::fromLatin1(c.disparity)) << c.code;
    EXPECT_EQ(hovered.distance, QString::fromLatin1(c.distance)) << c.code;
  }
}

TEST_F(ColouringOfCodes, HoveredValidPixelShowsDisparityAndDistanceOfTheContext)
{
  // The bottom-right pixel is used so the hover lookup is checked at the last row and column.
  hovered.location = QPoint(cols - 1, rows - 1);
  Set(rows - 1, cols - 1, 800);
  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, true, true));
  EXPECT_EQ(hovered.disparity, QStringLiteral("50.000"));
  // The distance uses the context's own focal length and baseline, not fixed numbers.
  EXPECT_EQ(hovered.distance, DistanceText(800, data->ContextFocalLength(), data->ContextBaseline()));
}

TEST_F(ColouringOfCodes, PixelsTakeTheColoursOfTheirScaleAndValidation)
{
  Set(0, 0, 0);             // nearest to infinity: first colour
  Set(0, 1, 3855);          // maximum: last colour
  Set(0, 2, 0xFF00 + 251);  // back-and-forth
  Set(0, 3, 0xFF00 + 252);  // surface
  // 0xFF00 + 250 is an invalid code that no validation claims.
  Set(0, 4, 0xFF00 + 250);  // a code without a validation
  const auto rgb = [](RGBAColour_t c) { return qRgb(c.red, c.green, c.blue); };

  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, true, true));
  ASSERT_EQ(bitmap.image.size(), QSize(cols, rows));
  EXPECT_EQ(Pixel(0, 0), rgb(Scheme().first));
  EXPECT_EQ(Pixel(0, 1), rgb(Scheme().last));
  // On the colour scale every invalid code is drawn as filler, whatever its validation.
  EXPECT_EQ(Pixel(0, 2), rgb(FILL_COLOUR));  // colour scale: invalid pixels are filler
  EXPECT_EQ(Pixel(0, 3), rgb(FILL_COLOUR));

  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, false, true));  // grey scale with validation colours
  EXPECT_EQ(Pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(Pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(Pixel(0, 2), rgb(VALIDATION_COLOURS[VALIDATION_BACKFORTH]));
  EXPECT_EQ(Pixel(0, 3), rgb(VALIDATION_COLOURS[VALIDATION_SURFACE]));
  // Without a validation of its own, code 250 takes the plain invalid colour even when validation
  // colours are on.
  EXPECT_EQ(Pixel(0, 4), rgb(INVALID_COLOUR));

  processor->SetValidationColour(VALIDATION_SURFACE, {1, 2, 3, 255});
  // The uniqueness colour cannot be changed, as with UserPreferences below.
  processor->SetValidationColour(VALIDATION_UNIQUENESS, {9, 9, 9, 255});  // ignored
  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, false, true));
  EXPECT_EQ(Pixel(0, 3), qRgb(1, 2, 3));

  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, false, false));  // grey without validation colours
  EXPECT_EQ(Pixel(0, 2), rgb(INVALID_COLOUR));

  ASSERT_TRUE(processor->Colour(bitmap, true, false, {}, true, true));  // depth scale
  // On the depth scale, code 3855 still gets the scheme's last colour.
  EXPECT_EQ(Pixel(0, 1), rgb(Scheme().last));
}

TEST_F(ColouringOfCodes, ClickedValidPixelGivesItsPointWithXAndZNegated)
{
  // 16 * 40 is a disparity of 40.
  Set(100, 200, 16 * 40);
  clicked.location = QPoint(200, 100);
  clicked.request = true;
  ASSERT_TRUE(processor->Colour(bitmap, false, false, {}, true, true));
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(steloxRCD16ToXYZ(data->GetCurrentContext(), 100, 200, 16 * 40, &x, &y, &z), SteloxErrorOk);
  // The clicked point is the library's XYZ for that pixel and code, with x and z negated.
  EXPECT_FLOAT_EQ(clicked.x, -x);
  EXPECT_FLOAT_EQ(clicked.y, y);
  EXPECT_FLOAT_EQ(clicked.z, -z);
}

TEST_F(ColouringOfCodes, SavingWritesTheRawDisparityAsA16BitGreymap)
{
  const QString folder = OutputFolder(QStringLiteral("raw_disparity"));
  // The folder is emptied first so the listing shows only what this save writes.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  FileDefinition_t request{folder + QStringLiteral("/frame"), QString::fromLatin1(PNG_FORMAT.filter),
                           QString::fromLatin1(PNG_FORMAT.extension)};
  Set(0, 0, 1234);
  ASSERT_TRUE(processor->Colour(bitmap, false, true, request, true, true));
  // Whatever format the request names, the raw disparity is saved as a 16-bit PGM named from the
  // base name plus _RawDisparity.
  EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("frame_RawDisparity.pgm")});
  SteloxImage16 saved{};
  ASSERT_EQ(steloxLoadImage16FromFile(QString(folder + "/frame_RawDisparity.pgm").toLocal8Bit().constData(), &saved),
            SteloxErrorOk);
  EXPECT_EQ(saved.rows, rows);
  // The first stored value is the raw code written at (0, 0), not a colour.
  EXPECT_EQ(saved.data[0], 1234);
  steloxFreeImage16(&saved);
}

TEST_F(ColouringTest, PreconditionsStopTheProgramWithTheirCondition)
{
  PixelInfo_t hovered, second;
  CentreOfRotation_t clicked;
  EXPECT_DEATH(DisparityLookupTable(20, 10, *data), "min <= max");
  EXPECT_DEATH(DisparityProcessor(10, 10, *data, hovered, second, clicked), "maxDisp > minDisp");
  // EXPECT_DEATH matches a regular expression, so the parentheses of the asserted condition are
  // escaped.
  EXPECT_DEATH(DisparityProcessor(0, 5000, *data, hovered, second, clicked),
               "\\(maxDisp - minDisp\\) <= SteloxDemo::MAX_DISPARITY_RANGE");
  DisparityLookupTable table(10, 20, *data);
  EXPECT_DEATH(table.SetMinDisparity(21), "newMin <= maxDisparity");
  EXPECT_DEATH(table.SetMaxDisparity(9), "minDisparity <= newMax");
  EXPECT_DEATH(table.SetDisparityRange(5, 4), "newMin <= newMax");
}

TEST(UserPreferences, DefaultsAndValidationColourAccessors)
{
  UserPreferences p;
  EXPECT_EQ(p.minDisparity, 0u);
  EXPECT_EQ(p.maxDisparity, 240u);
  EXPECT_FALSE(p.depthDisplay);
  EXPECT_TRUE(p.colourActive);
  EXPECT_TRUE(p.nearToFar);
  EXPECT_FALSE(p.refresh);
  EXPECT_EQ(p.stereoAlgorithm, SteloxStereoAlgorithmCorrelation);
  EXPECT_EQ(p.colourScheme, DEFAULT_COLOUR_SCHEME);
  const RGBAColour_t red{255, 0, 0, 255};
  // Only these four validations hold a settable colour, each starting from VALIDATION_COLOURS.
  for (validationID_t id : {VALIDATION_TEXTURE, VALIDATION_SUBPIXEL, VALIDATION_SURFACE, VALIDATION_BACKFORTH}) {
    EXPECT_EQ(p.ValidationColour(id), VALIDATION_COLOURS[id]);
    p.SetValidationColour(id, red);
    EXPECT_EQ(p.ValidationColour(id), red);
  }
  p.SetValidationColour(VALIDATION_UNIQUENESS, red);
  // Uniqueness and out-of-range ids ignore the setter and read back as FILL_COLOUR.
  EXPECT_EQ(p.ValidationColour(VALIDATION_UNIQUENESS), FILL_COLOUR);
  EXPECT_EQ(p.ValidationColour(static_cast<validationID_t>(9)), FILL_COLOUR);
}
