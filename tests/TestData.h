// The real stereo and chessboard pairs the tests read: tests/data in the
// repository, or the folder the build's STELOX_DATA_DIR names. A test whose
// data is missing there says which file it lacks and is skipped.
#ifndef STELOX_TESTS_TESTDATA_H
#define STELOX_TESTS_TESTDATA_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// relative: a file or folder under the data folder, e.g.
// "stereo/tsukuba-2001/imL.png".
inline std::string testDataPath(const std::string& relative)
{
  return std::string(STELOX_DATA_DIR) + "/" + relative;
}

#define STELOX_SKIP_WITHOUT_DATA(relative)                \
  do {                                                    \
    const std::string dataPath_ = testDataPath(relative); \
    if (!std::filesystem::exists(dataPath_))              \
      GTEST_SKIP() << "test data missing: " << dataPath_; \
  } while (0)

#endif
