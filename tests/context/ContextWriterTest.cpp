// Context files: the current context reloads with its settings, written
// twice gives the same text except the date; the default context repeats
// the loaded lines.
#include "context/ContextFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using context_fixtures::configuration;
using context_fixtures::ContextHandle;

namespace {

// Reads a whole file into a string. A file that cannot be opened gives an empty string, which then
// fails the comparisons that use it.
std::string readFile(const std::string& path)
{
  std::ifstream stream(path);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Keeps every line that does not start with "Date ", each with a trailing newline, so two writes
// of the same context compare equal apart from their write date.
std::string withoutDateLines(const std::string& text)
{
  std::istringstream lines(text);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("Date ", 0) != 0)
      kept += line + "\n";
  return kept;
}

TEST(ContextWriter, CurrentContextRoundTrip)
{
  const std::string wide = configuration("", "0.24");
  // Runs once for a narrow-only file and once for narrow followed by wide, so the writer is
  // checked with one and with two configurations.
  for (const std::string& text : {configuration(), configuration() + wide}) {
    ContextHandle context(text);
    ASSERT_NE(context.get(), nullptr);
    // Each setter moves its value off the default, so the reload below shows that the value came
    // from the written file.
    ASSERT_EQ(steloxSetStereoMask(context, 9), SteloxErrorOk);
    ASSERT_EQ(steloxSetTextureValidationThreshold(context, 12.5f), SteloxErrorOk);
    ASSERT_EQ(steloxSetDisparity(context, 0, 48), SteloxErrorOk);
    ASSERT_EQ(steloxSetBackForthValidation(context, 1), SteloxErrorOk);
    ASSERT_EQ(steloxSetSurfaceValidationMapping(context, 7), SteloxErrorOk);
    ASSERT_EQ(steloxSetUniqueValidation(context, 1), SteloxErrorOk);
    ASSERT_EQ(steloxSetUniqueValidationThreshold(context, 0.15f), SteloxErrorOk);
    ASSERT_EQ(steloxSetUniqueValidationMapping(context, 9), SteloxErrorOk);
    ASSERT_EQ(steloxSetEdgePrefilter(context, SteloxEdgePrefilterGradient), SteloxErrorOk);
    const std::string first = testing::TempDir() + "context_writer_first.txt";
    const std::string second = testing::TempDir() + "context_writer_second.txt";
    ASSERT_EQ(steloxWriteCurrentContextToFile(context, first.c_str()), SteloxErrorOk);

    ContextHandle reloaded;
    // On failure the streamed file text shows what the writer produced.
    ASSERT_EQ(steloxGetDefaultContextFromFile(reloaded.out(), first.c_str()), SteloxErrorOk) << readFile(first);
    int mask = 0, minimum = -1, maximum = -1, backForth = 0, unique = 0;
    float threshold = 0, uniqueThreshold = 0;
    unsigned char mapping = 0, uniqueMapping = 0;
    steloxGetStereoMask(reloaded, &mask);
    steloxGetTextureValidationThreshold(reloaded, &threshold);
    steloxGetDisparity(reloaded, &minimum, &maximum);
    steloxGetBackForthValidation(reloaded, &backForth);
    steloxGetSurfaceValidationMapping(reloaded, &mapping);
    steloxGetUniqueValidation(reloaded, &unique);
    steloxGetUniqueValidationThreshold(reloaded, &uniqueThreshold);
    steloxGetUniqueValidationMapping(reloaded, &uniqueMapping);
    SteloxEdgePrefilter prefilter = SteloxEdgePrefilterBandPass;
    steloxGetEdgePrefilter(reloaded, &prefilter);
    EXPECT_EQ(prefilter, SteloxEdgePrefilterGradient);
    EXPECT_EQ(mask, 9);
    EXPECT_FLOAT_EQ(threshold, 12.5f);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 48);
    EXPECT_EQ(backForth, 1);
    EXPECT_EQ(mapping, 7);
    EXPECT_EQ(unique, 1);
    EXPECT_FLOAT_EQ(uniqueThreshold, 0.15f);
    EXPECT_EQ(uniqueMapping, 9);

    // Writing the reloaded context again must give the same text apart from the Date line, so
    // write, load and write again is stable.
    ASSERT_EQ(steloxWriteCurrentContextToFile(reloaded, second.c_str()), SteloxErrorOk);
    const std::string firstText = readFile(first);
    EXPECT_NE(firstText.find("\nDate "), std::string::npos);
    // Pins the exact spacing and number format the writer uses for the threshold.
    EXPECT_NE(firstText.find("TextureValidationThreshold  12.5\n"), std::string::npos);
    EXPECT_EQ(withoutDateLines(firstText), withoutDateLines(readFile(second)));
    std::remove(first.c_str());
    std::remove(second.c_str());
  }
}

TEST(ContextWriter, DefaultContextRepeatsTheLoadedLines)
{
  // The default writer repeats the loaded text byte for byte. The stereo mask set to 9 is not
  // written, and the reload reads the default 7.
  ContextHandle context(configuration());
  ASSERT_EQ(steloxSetStereoMask(context, 9), SteloxErrorOk);
  const std::string path = testing::TempDir() + "context_writer_default.txt";
  ASSERT_EQ(steloxWriteDefaultContextToFile(context, path.c_str()), SteloxErrorOk);
  EXPECT_EQ(readFile(path), configuration());
  ContextHandle reloaded;
  ASSERT_EQ(steloxGetDefaultContextFromFile(reloaded.out(), path.c_str()), SteloxErrorOk);
  int mask = 0;
  steloxGetStereoMask(reloaded, &mask);
  EXPECT_EQ(mask, 7);
  std::remove(path.c_str());
}

TEST(ContextWriter, UnwritableFiles)
{
  ContextHandle context(configuration());
  // A path under a missing directory gives a file write error from both writers, while a null name
  // gives an invalid filename instead.
  EXPECT_EQ(steloxWriteCurrentContextToFile(context, "/nonexistent/folder/context.txt"), SteloxErrorFileWrite);
  EXPECT_EQ(steloxWriteDefaultContextToFile(context, "/nonexistent/folder/context.txt"), SteloxErrorFileWrite);
  EXPECT_EQ(steloxWriteCurrentContextToFile(context, nullptr), SteloxErrorInvalidFilename);
}

}  // namespace
