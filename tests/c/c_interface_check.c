/* A plain C99 program using only <stelox.h>: the version and message texts
 * must come back exactly. Exit status 0 when all hold. */
#include <stelox.h>
#include <stelox_calibration.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

/* Every failed expectation adds one; main exits with 1 when any occurred. */
static int failures = 0;

/* Compares exactly with strcmp and prints both texts on a mismatch. */
static void expectText(const char* got, const char* want)
{
  if (strcmp(got, want) != 0) {
    fprintf(stderr, "expected \"%s\", got \"%s\"\n", want, got);
    ++failures;
  }
}

/* A two-lens calibration with placeholder warp tables. */
static const char* const kCalibration =
    "Version \"GEMLO 4.0\"\nProduct gemlo\nSerialNumber 77\nPartId GM2-C\n"
    "FocalLength 0.8 1.1\nImageCenter 0.5 0.5\nBaseLine 0.12\nResolution 480 640\n"
    "CameraConfiguration 2CameraHorizontal\n"
    "BeginCamera\nId 0\nPosition 0 0 0\nGain 1.0\nRectifiedSpline 1 2\nDistortedSpline 3 4\nEndCamera\n"
    "BeginCamera\nId 1\nPosition -1 0 0\nGain 1.0\nRectifiedSpline 1 2\nDistortedSpline 3 4\nEndCamera\n"
    "BeginWarp\nId 1\nNumberKnots 5\nKnotsX 0 0 0 0 1\nKnotsY 0 0 0 0 1\nNumberCoefs 1 1\nCoefs 0.5\nEndWarp\n"
    "BeginWarp\nId 2\nNumberKnots 5\nKnotsX 0 0 0 0 1\nKnotsY 0 0 0 0 1\nNumberCoefs 1 1\nCoefs 0.5\nEndWarp\n"
    "BeginWarp\nId 3\nNumberKnots 5\nKnotsX 0 0 0 0 1\nKnotsY 0 0 0 0 1\nNumberCoefs 1 1\nCoefs 0.5\nEndWarp\n"
    "BeginWarp\nId 4\nNumberKnots 5\nKnotsX 0 0 0 0 1\nKnotsY 0 0 0 0 1\nNumberCoefs 1 1\nCoefs 0.5\nEndWarp\n";

/* Loads a context, sets parameters and runs one frame without
 * rectification; every call must give its documented result. */
static void checkContextFamilies(void)
{
  SteloxContext context = NULL;
  SteloxContext copy = NULL;
  SteloxMonoStereoPair pair;
  SteloxImage right, left, image;
  SteloxImage16 disparity;
  static unsigned char pixels[2][24 * 32];
  int rows = 0, cols = 0, mask = 0, serial = 0;
  size_t i;

  /* A null context must give SteloxErrorInvalidContext. */
  if (steloxSetStereoMask(NULL, 9) != SteloxErrorInvalidContext)
    ++failures;
  /* Loading from a null buffer fails and leaves the output context NULL. */
  if (steloxGetDefaultContextFromMemory(&context, NULL) != SteloxErrorNullBuffer || context != NULL)
    ++failures;
  if (steloxGetDefaultContextFromMemory(&context, kCalibration) != SteloxErrorOk) {
    fprintf(stderr, "the calibration does not load\n");
    ++failures;
    /* The remaining checks need a loaded context, so the function stops here. */
    return;
  }
  if (steloxGetSerialNumber(context, &serial) != SteloxErrorOk || serial != 77)
    ++failures;
  /* Mask 8 is rejected and 9 accepted, then 9 is read back. */
  if (steloxSetStereoMask(context, 8) != SteloxErrorInvalidSetting)
    ++failures;
  if (steloxSetStereoMask(context, 9) != SteloxErrorOk)
    ++failures;
  if (steloxGetStereoMask(context, &mask) != SteloxErrorOk || mask != 9)
    ++failures;
  /* Rows and columns come from the calibration's "Resolution 480 640" line. */
  if (steloxGetResolution(context, &rows, &cols) != SteloxErrorOk || rows != 480 || cols != 640)
    ++failures;
  /* The copy is taken before the original is destroyed; every later call in this function uses
     only the copy, so it must outlive the original. */
  if (steloxCopyContext(context, &copy) != SteloxErrorOk)
    ++failures;
  if (steloxDestroyContext(context) != SteloxErrorOk)
    ++failures;

  /* Two different byte patterns, i * 7 and i * 7 + 3 modulo 256, so the right and left views can
     be told apart. */
  for (i = 0; i < sizeof(pixels[0]); ++i) {
    pixels[0][i] = (unsigned char)(i * 7);
    pixels[1][i] = (unsigned char)(i * 7 + 3);
  }
  right.rows = 24;
  right.cols = 32;
  right.rowIncrement = 32;
  right.data = pixels[0];
  /* Left takes right's 24 by 32 layout and only its pixel pointer changes. */
  left = right;
  left.data = pixels[1];
  if (steloxBuildMonoStereoPairFromBuffers(&right, &left, &pair) != SteloxErrorOk)
    ++failures;
  if (steloxSetRectify(copy, 0) != SteloxErrorOk)
    ++failures;
  /* With rectification turned off, stereo before steloxRectify must give
     SteloxErrorRectificationNotDone. */
  if (steloxStereo(copy) != SteloxErrorRectificationNotDone)
    ++failures;
  if (steloxRectify(copy, &pair) != SteloxErrorOk)
    ++failures;
  if (steloxStereo(copy) != SteloxErrorOk)
    ++failures;
  /* With rectification off the rectified left image keeps the input pixels: index 5 must be 5 * 7
     + 3 = 38. */
  if (steloxGetImage(copy, SteloxImageTypeRectified, SteloxCameraLeft, &image) != SteloxErrorOk || image.rows != 24 ||
      image.cols != 32 || image.data[5] != pixels[1][5])
    ++failures;
  if (steloxGetImage16(copy, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity) != SteloxErrorOk ||
      disparity.data == NULL)
    ++failures;
  if (steloxDestroyContext(copy) != SteloxErrorOk)
    ++failures;
}

/* A two-sided difference test without fabs; e.g. near(100.005, 100, 0.01) holds because both
   differences are at most 0.01. */
static int near(float a, float b, float tolerance)
{
  return a - b <= tolerance && b - a <= tolerance;
}

/* Transform files and 3D conversion reach C callers under plain C names: a
 * transform written and read back, and a point and its position. */
static void checkThreeDFamily(void)
{
  static const char* const kTransformFile = "stelox_c_interface_check.trans";
  SteloxContext context = NULL;
  SteloxTransform written, read;
  SteloxImage3d* image = NULL;
  float x = 0, y = 0, z = 0, row = 0, col = 0, disparity = 0;
  int r, c;

  /* An identity matrix with a translation of 1.5 in matrix[0][3], written to a file and read back
     for exact comparison. */
  memset(&written, 0, sizeof written);
  for (r = 0; r < 4; ++r)
    written.matrix[r][r] = 1.0;
  written.matrix[0][3] = 1.5;
  memset(&read, 0, sizeof read);
  if (steloxWriteTransformToFile(kTransformFile, &written) != SteloxErrorOk)
    ++failures;
  if (steloxGetTransformFromFile(kTransformFile, &read) != SteloxErrorOk)
    ++failures;
  for (r = 0; r < 4; ++r)
    for (c = 0; c < 4; ++c)
      if (read.matrix[r][c] != written.matrix[r][c])
        ++failures;
  remove(kTransformFile);

  if (steloxGetDefaultContextFromMemory(&context, kCalibration) != SteloxErrorOk) {
    ++failures;
    return;
  }
  if (steloxSetSteloxToWorldTransform(context, &written) != SteloxErrorOk)
    ++failures;
  /* A point at row 100, column 200, disparity 8 is converted to world coordinates and back, and
     must return within 0.01 in position and 0.001 in disparity. */
  if (steloxRCDToWorldXYZ(context, 100.0f, 200.0f, 8.0f, &x, &y, &z) != SteloxErrorOk)
    ++failures;
  if (steloxWorldXYZToRCD(context, x, y, z, &row, &col, &disparity) != SteloxErrorOk || !near(row, 100.0f, 0.01f) ||
      !near(col, 200.0f, 0.01f) || !near(disparity, 8.0f, 0.001f))
    ++failures;
  if (steloxCreateImage3d(context, &image) != SteloxErrorOk || image == NULL)
    ++failures;
  /* Destroying the 3D image must also set the caller's pointer to NULL. */
  if (steloxDestroyImage3d(&image) != SteloxErrorOk || image != NULL)
    ++failures;
  steloxDestroyContext(context);
}

/* The OpenCV matchers run for a C caller that links the library alone. */
static void checkOpenCVFamily(void)
{
  SteloxContext context = NULL;
  SteloxMonoStereoPair pair;
  SteloxImage right, left;
  SteloxImage16 disparity;
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  static unsigned char pixels[2][24 * 32];
  int minimum = 0, count = 0;
  size_t i;

  if (steloxGetDefaultContextFromMemory(&context, kCalibration) != SteloxErrorOk) {
    ++failures;
    return;
  }
  /* Left pixel i is computed from i - 2 the way right pixel i is from i, so for every i of at
     least 2 the left view equals the right view two positions earlier. */
  for (i = 0; i < sizeof(pixels[0]); ++i) {
    pixels[0][i] = (unsigned char)((i * 2654435761u) >> 24);
    pixels[1][i] = (unsigned char)(((i - 2) * 2654435761u) >> 24);
  }
  right.rows = 24;
  right.cols = 32;
  right.rowIncrement = 32;
  right.data = pixels[0];
  left = right;
  left.data = pixels[1];
  if (steloxBuildMonoStereoPairFromBuffers(&right, &left, &pair) != SteloxErrorOk)
    ++failures;
  if (steloxSetStereoAlgorithm(context, SteloxStereoAlgorithmBlockMatching) != SteloxErrorOk)
    ++failures;
  if (steloxGetStereoAlgorithm(context, &algorithm) != SteloxErrorOk || algorithm != SteloxStereoAlgorithmBlockMatching)
    ++failures;
  /* A disparity range with minimum 0 and count 16 must read back unchanged. */
  if (steloxSetOpenCVDisparityRange(context, 0, 16) != SteloxErrorOk)
    ++failures;
  if (steloxGetOpenCVDisparityRange(context, &minimum, &count) != SteloxErrorOk || minimum != 0 || count != 16)
    ++failures;
  if (steloxSetRectify(context, 0) != SteloxErrorOk)
    ++failures;
  if (steloxRectify(context, &pair) != SteloxErrorOk)
    ++failures;
  if (steloxStereo(context) != SteloxErrorOk)
    ++failures;
  /* The disparity image must match the 24 by 32 input size. */
  if (steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity) != SteloxErrorOk ||
      disparity.rows != 24 || disparity.cols != 32 || disparity.data == NULL)
    ++failures;
  steloxDestroyContext(context);
}

/* Image files reach C callers: a grey image saved, loaded back, made into
 * a side-by-side pair and released by the library. */
static void checkImageFileFamily(void)
{
  static const char* const kImageFile = "stelox_c_interface_check.pgm";
  /* A 2-row, 4-column grey image holding the values 1 to 8 in row order. */
  static unsigned char pixels[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
  SteloxContext context = NULL;
  SteloxImage saved, loaded;
  SteloxMonoStereoPair pair;

  if (steloxLoadImageFromBuffer(pixels, 2, 4, 4, &saved) != SteloxErrorOk)
    ++failures;
  if (steloxSaveImage(&saved, kImageFile) != SteloxErrorOk)
    ++failures;
  /* The loaded image must have the same size and bytes as the one saved. */
  if (steloxLoadImageFromFile(kImageFile, &loaded) != SteloxErrorOk || loaded.rows != 2 || loaded.cols != 4 ||
      memcmp(loaded.data, pixels, sizeof pixels) != 0)
    ++failures;
  /* Freeing the image must set its data pointer to NULL. */
  if (steloxFreeImage(&loaded) != SteloxErrorOk || loaded.data != NULL)
    ++failures;
  if (steloxGetDefaultContextFromMemory(&context, kCalibration) != SteloxErrorOk)
    ++failures;
  /* The side-by-side file is split into two 2-column views with right on columns 0-1 and left on
     2-3, so left.data[4] is offset 6 of the file, the value 7. */
  if (steloxBuildMonoStereoPairFromFile(context, kImageFile, &pair) != SteloxErrorOk || pair.right.cols != 2 ||
      pair.left.data != pair.right.data + 2 || pair.left.data[4] != 7)
    ++failures;
  if (steloxFreeMonoStereoPair(&pair, 1) != SteloxErrorOk)
    ++failures;
  steloxDestroyContext(context);
  remove(kImageFile);
}

/* Every key the library writes into a context file is one of the public
 * calibration keys. */
#define KEY_TEXT(name) #name,
/* STELOX_CALIBRATION_KEYS applies KEY_TEXT to each key, which turns it into its quoted name
   followed by a comma, filling the array with the key names. */
static const char* const kKeys[] = {STELOX_CALIBRATION_KEYS(KEY_TEXT)};

static void checkCalibrationKeys(void)
{
  static const char kContextFile[] = "c_interface_check_keys.txt";
  SteloxContext context = NULL;
  if (steloxGetDefaultContextFromMemory(&context, kCalibration) != SteloxErrorOk ||
      steloxWriteDefaultContextToFile(context, kContextFile) != SteloxErrorOk) {
    ++failures;
    steloxDestroyContext(context);
    return;
  }
  steloxDestroyContext(context);
  FILE* file = fopen(kContextFile, "r");
  char line[4096];
  int keys = 0;
  while (file && fgets(line, sizeof line, file)) {
    char word[64] = "";
    /* Only lines starting with a letter are checked, and only their first word of up to 63
       characters. */
    if (!isalpha((unsigned char)line[0]) || sscanf(line, "%63s", word) != 1)
      continue;
    size_t i = 0;
    while (i < sizeof kKeys / sizeof kKeys[0] && strcmp(kKeys[i], word) != 0)
      ++i;
    /* The search ran past the end of the list, so the word is not a public key. */
    if (i == sizeof kKeys / sizeof kKeys[0]) {
      fprintf(stderr, "the library writes the key %s, which stelox_calibration.h lacks\n", word);
      ++failures;
    }
    /* Counts keyed lines, repeats included. */
    ++keys;
  }
  if (file)
    fclose(file);
  /* Fewer than 20 keyed lines also counts as a failure, so a nearly empty file cannot pass. */
  if (keys < 20)
    ++failures;
  remove(kContextFile);
}

int main(void)
{
  SteloxVersion version;
  if (steloxGetVersion(NULL) != SteloxErrorNullVersionStructure)
    ++failures;
  /* The library must report version 4.0 with release type 3 and build 4. */
  if (steloxGetVersion(&version) != SteloxErrorOk || version.major != 4 || version.minor != 0 ||
      version.releaseType != 3 || version.build != 4)
    ++failures;
  /* The header the program compiled with belongs to the library it runs on. */
  if (version.major != STELOX_VERSION_MAJOR || version.minor != STELOX_VERSION_MINOR ||
      version.releaseType != STELOX_VERSION_RELEASE_TYPE || version.build != STELOX_VERSION_BUILD) {
    fprintf(stderr, "header version %s differs from the library's\n", STELOX_VERSION_STRING);
    ++failures;
  }
  expectText(steloxVersion(), "Stelox Stereo Vision SDK 4.0 Release 4");
  expectText(steloxErrorToString(SteloxErrorOk), "Function succeeded");
  /* Error texts are compared exactly, including the trailing ". ". */
  expectText(steloxErrorToString(SteloxErrorInvalidRowIncrement), "Invalid Row Increment. ");
  /* Codes out of range, here 51 and -1, both give "Unknown Error". */
  expectText(steloxErrorToString((SteloxError)51), "Unknown Error");
  expectText(steloxErrorToString((SteloxError)-1), "Unknown Error");
  checkContextFamilies();
  checkThreeDFamily();
  checkOpenCVFamily();
  checkImageFileFamily();
  checkCalibrationKeys();
  printf("%s\n", steloxVersion());
  return failures == 0 ? 0 : 1;
}
