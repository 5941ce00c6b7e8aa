#include "FileReplacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileReplacementTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    char name[] = "/tmp/stelox-replace-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_folder = name;
  }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  // Every name in the folder: the replaced file, and nothing left behind.
  std::vector<std::string> names() const
  {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(m_folder))
      found.push_back(entry.path().filename().string());
    return found;
  }

  static std::string read(const std::string& file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path m_folder;
};

TEST_F(FileReplacementTest, ReplacesTheFileOnlyWhenTheWriteCompletes)
{
  const std::string target = path("disparity.png");
  std::ofstream(target) << "old";

  EXPECT_EQ(SteloxRig::replaceFileWithBytes(target, "new", 3), 0);
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"disparity.png"});

  // The writer sees a hidden name in the same folder that keeps the
  // extension; a failed write leaves the old content and no temporary file.
  std::string seen;
  const int failed = SteloxRig::replaceFile(target, [&](const std::string& temporary) {
    seen = temporary;
    std::ofstream(temporary) << "half";
    return false;
  });
  EXPECT_EQ(failed, EIO);
  EXPECT_EQ(fs::path(seen).parent_path(), m_folder);
  EXPECT_EQ(fs::path(seen).filename().string().rfind(".disparity.partial-", 0), 0u) << seen;
  EXPECT_EQ(fs::path(seen).extension(), ".png");
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"disparity.png"});
}

TEST_F(FileReplacementTest, KeepDecidesBetweenTheWriteAndTheRename)
{
  const std::string target = path("summary.json");
  EXPECT_EQ(SteloxRig::replaceFileWithBytes(target, "{}", 2, [] { return false; }), ECANCELED);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(SteloxRig::replaceFileWithBytes(target, "{}", 2, [] { return true; }), 0);
  EXPECT_EQ(read(target), "{}");
}

TEST_F(FileReplacementTest, ReportsTheErrnoOfWhatFailed)
{
  // No such folder: the temporary file cannot be made.
  EXPECT_EQ(SteloxRig::replaceFileWithBytes(path("missing/cloud.ply"), "x", 1), ENOENT);
  // A folder under the name: the rename fails and the written file goes.
  fs::create_directory(path("cloud.ply"));
  EXPECT_EQ(SteloxRig::replaceFileWithBytes(path("cloud.ply"), "x", 1), EISDIR);
  EXPECT_EQ(names(), std::vector<std::string>{"cloud.ply"});
}

}  // namespace
