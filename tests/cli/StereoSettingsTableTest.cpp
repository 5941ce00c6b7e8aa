// The settings table's rows against the library: each row's getter reads
// what its setter wrote at both ends of its documented range, the built-in
// matcher's setters refuse the first value outside it, and no two rows share
// a name on any front end.
#include "RectifiedCalibration.h"
#include "StereoSettingsTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using SteloxSettings::Kind;
using SteloxSettings::Setting;
using SteloxSettings::Value;

class StereoSettingsTableTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string text = SteloxRig::rectifiedCalibrationText(480, 640, 500.0, 0.1);
    ASSERT_EQ(steloxGetDefaultContextFromMemory(&m_context, text.c_str()), SteloxErrorOk);
    ASSERT_EQ(steloxSetResolution(m_context, 480, 640), SteloxErrorOk);
  }
  void TearDown() override { steloxDestroyContext(m_context); }

  SteloxContext m_context = nullptr;
};

TEST_F(StereoSettingsTableTest, EachRowReadsBackWhatItSetAtTheEndsOfItsRange)
{
  for (const Setting& row : SteloxSettings::stereoSettings()) {
    std::vector<Value> values;
    if (row.count == 2) {
      values.push_back({row.minimum, row.minimum + 16});
    } else {
      values.push_back({row.minimum, 0.0});
      if (std::isfinite(row.maximum))
        values.push_back({row.maximum, 0.0});
    }
    for (const Value& value : values) {
      ASSERT_EQ(row.set(m_context, value), SteloxErrorOk) << row.key << " " << value[0];
      Value read{};
      ASSERT_EQ(row.get(m_context, read), SteloxErrorOk) << row.key;
      EXPECT_EQ(read[0], value[0]) << row.key;
      if (row.count == 2) {
        EXPECT_EQ(read[1], value[1]) << row.key;
      }
    }
  }
}

TEST_F(StereoSettingsTableTest, TheBuiltinMatchersSettersRefuseTheFirstValueOutsideTheRange)
{
  for (const Setting& row : SteloxSettings::stereoSettings()) {
    if (row.matcher != SteloxSettings::Matcher::Builtin || row.count != 1 || row.kind == Kind::OnOff ||
        row.kind == Kind::Mapping)
      continue;
    EXPECT_EQ(row.set(m_context, {row.minimum - row.step, 0.0}), SteloxErrorInvalidSetting) << row.key;
    if (std::isfinite(row.maximum)) {
      EXPECT_EQ(row.set(m_context, {row.maximum + row.step, 0.0}), SteloxErrorInvalidSetting) << row.key;
    }
  }
}

TEST(StereoSettingsTable, NamesAreUniqueOnEveryFrontEnd)
{
  std::set<std::string> keys, options, keywords, summaryKeys, contextKeys;
  for (const Setting& row : SteloxSettings::stereoSettings()) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    // A null name is left out of its front end.
    for (const auto& [names, name] :
         {std::pair{&options, row.option}, std::pair{&keywords, row.keyword},
          std::pair{&summaryKeys, row.summaryKeys[0]}, std::pair{&summaryKeys, row.summaryKeys[1]},
          std::pair{&contextKeys, row.contextKey}}) {
      EXPECT_TRUE(!name || names->insert(name).second) << name;
    }
    EXPECT_EQ(row.kind == Kind::Choice, !row.choices.empty()) << row.key;
  }
}

}  // namespace
