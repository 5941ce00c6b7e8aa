/*
 * Checks that raw ParseError and RectifyError values, cast from plain integers, map to the
 * interface error codes, and that rectifyErrorMessage gives each value its text. Casting integers
 * also covers values no enumerator names, including INT32_MIN and INT32_MAX, which all end in the
 * unknown code or the 'Unknown error' text.
 */
#include "context/SteloxHelper.h"
#include "rectify/RectifyError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(SteloxHelper, ParseResultsMapToInterfaceErrors)
{
  // Indexed by ParseError value 0 to 13: 0 maps to success, 1 to a file read error and 5 to an
  // allocation failure; every other value means a corrupt configuration.
  const SteloxError expected[] = {
      SteloxErrorOk,
      SteloxErrorFileRead,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorBadAlloc,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
      SteloxErrorCorruptConfigurationFile,
  };
  for (int32_t value = 0; value < 14; ++value)
    EXPECT_EQ(SteloxHelper::parseToSteloxError(static_cast<ParseError>(value)), expected[value]) << value;
  // 14 is the first value past the table.
  for (int32_t value : {14, 99, INT32_MAX, -1, INT32_MIN})
    EXPECT_EQ(SteloxHelper::parseToSteloxError(static_cast<ParseError>(value)), SteloxErrorUnknown) << value;
}

TEST(SteloxHelper, RectifyResultsMapToInterfaceErrors)
{
  // Every result from the section checks up to the unused value before the
  // point search is a corrupt configuration.
  for (int32_t value = RectifyErrorInvalidSection; value < RectifyErrorSearchFailed; ++value) {
    EXPECT_EQ(SteloxHelper::rectifyToSteloxError(static_cast<RectifyError>(value)), SteloxErrorCorruptConfigurationFile)
        << value;
  }
  // These results map to their own codes: allocation failures, a warper that cannot be built,
  // adjustment or shift errors and a failed point search.
  const struct {
    RectifyError result;
    SteloxError expected;
  } named[] = {
      {RectifyErrorOk, SteloxErrorOk},
      {RectifyErrorReallocate, SteloxErrorBadAlloc},
      {RectifyErrorBuildWarper, SteloxErrorRectificationDataFailure},
      {RectifyErrorAllocate, SteloxErrorBadAlloc},
      {RectifyErrorRectifiedAdjustment, SteloxErrorInvalidInternalSetting},
      {RectifyErrorRawAdjustment, SteloxErrorInvalidInternalSetting},
      {RectifyErrorInvalidShift, SteloxErrorInvalidInternalSetting},
      {RectifyErrorSearchFailed, SteloxErrorCannotUnrectifyPixel},
  };
  for (const auto& c : named)
    EXPECT_EQ(SteloxHelper::rectifyToSteloxError(c.result), c.expected) << c.result;
  // Values with no mapping, both near the named ones and far away, of either sign.
  for (int32_t value : {24, 25, 1000, INT32_MAX, -1, INT32_MIN})
    EXPECT_EQ(SteloxHelper::rectifyToSteloxError(static_cast<RectifyError>(value)), SteloxErrorUnknown) << value;
}

TEST(RectifyError, MessagesAndUnknownValues)
{
  struct Case {
    int32_t value;
    const char* message;
  };
  // 6, 10 and 21 to 24 lie inside the numeric span yet get the same 'Unknown error' text as 99 and
  // -1.
  const Case cases[] = {
      {0, "The operation completed successfully."},
      {1, "Failed to reallocate memory"},
      {2, "Failed to build Warper"},
      {3, "Failed to allocate memory"},
      {4, "Failed to set rectified adjustment"},
      {5, "Failed to set raw adjustment"},
      {6, "Unknown error"},
      {7, "Invalid section in config file"},
      {8, "Invalid product name"},
      {9, "Invalid expected number of lens"},
      {10, "Unknown error"},
      {11, "Lens Data Id doesn't exist"},
      {12, "Focal length doesn't exist"},
      {13, "Image centre coordinates don't exist"},
      {14, "Gain doesn't exist"},
      {15, "Invalid warp data"},
      {16, "Warp data id don't exist"},
      {17, "Warp data don't exist"},
      {18, "No configurations in the config file"},
      {19, "To many configurations sections in the config file"},
      {20, "Invalid configuration file"},
      {21, "Unknown error"},
      {22, "Unknown error"},
      {23, "Unknown error"},
      {24, "Unknown error"},
      {99, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(rectifyErrorMessage(static_cast<RectifyError>(c.value)), c.message) << c.value;
}
