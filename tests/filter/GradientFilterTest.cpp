// Clipped horizontal gradient: every form against the scalar reference on odd
// widths, unaligned rows and both image edges, and the whole filter against
// OpenCV's Sobel derivative (mirrored borders) clipped the same way on a real
// image.
#include "TestData.h"
#include "filter/gradient/GradientFilter.h"
#include "simd/SimdDetector.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Stelox;

TEST(GradientFilter, FormsMatchReference)
{
  std::vector<std::pair<const char*, GradientRowFunction>> forms = {{"sse2", Sse2::gradientRow}};
  if (SimdDetector().avx2Detected())
    forms.push_back({"avx2", Avx2::gradientRow});
  std::mt19937 rng(41);
  // Full-range values reach both clip limits; a gentle ramp stays inside them.
  std::uniform_int_distribution<int> value(0, 255);
  for (int cols = 0; cols <= 100; ++cols) {
    for (int offset : {0, 1, 5}) {
      std::vector<unsigned char> rows[3];
      for (int i = 0; i < 3; ++i) {
        rows[i].resize(cols + offset);
        for (int c = 0; c < cols + offset; ++c)
          rows[i][c] = static_cast<unsigned char>(cols % 2 ? value(rng) : (c * 3 + i * 7 + value(rng) % 3) & 0xff);
      }
      const unsigned char* above = rows[0].data() + offset;
      const unsigned char* centre = rows[1].data() + offset;
      const unsigned char* below = rows[2].data() + offset;
      std::vector<unsigned char> expected(cols + offset + 40, 0xcd);
      Scalar::gradientRow(above, centre, below, expected.data() + offset, cols);
      for (const auto& [name, form] : forms) {
        std::vector<unsigned char> got(cols + offset + 40, 0xcd);
        form(above, centre, below, got.data() + offset, cols);
        ASSERT_EQ(got, expected) << name << " cols=" << cols << " offset=" << offset;
      }
    }
  }
}

// OpenCV's derivative with its default mirrored border, clipped and offset.
cv::Mat clippedSobel(const cv::Mat& grey)
{
  cv::Mat gradient;
  cv::Sobel(grey, gradient, CV_16S, 1, 0, 3);
  cv::Mat expected(grey.size(), CV_8U);
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c)
      expected.at<unsigned char>(r, c) = static_cast<unsigned char>(
          kGradientZero + std::clamp<int>(gradient.at<short>(r, c), -kGradientClip, kGradientClip));
  return expected;
}

TEST(GradientFilter, EqualsClippedSobelOnARealImageAtEveryLevel)
{
  STELOX_SKIP_WITHOUT_DATA("stereo/tsukuba-2001/imL.png");
  const cv::Mat scene = cv::imread(std::string(STELOX_DATA_DIR) + "/stereo/tsukuba-2001/imL.png", cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(scene.empty());
  // An odd-sized window at an odd offset: unaligned rows of an odd width.
  const cv::Mat grey = scene(cv::Rect(3, 5, 301, 211)).clone();
  const cv::Mat expected = clippedSobel(grey);
  Image<unsigned char> in(grey.rows, grey.cols);
  for (int r = 0; r < grey.rows; ++r)
    std::copy_n(grey.ptr<unsigned char>(r), grey.cols, in[r].data());
  const cpu_extension_t saved = SimdDetector::levelCeiling();
  for (cpu_extension_t level : {CPU_EXTENSION_NONE, CPU_EXTENSION_SSE2, CPU_EXTENSION_AVX2}) {
    SimdDetector::setLevelCeiling(level);
    Image<unsigned char> outFull(grey.rows + 2, grey.cols + 3);
    outFull.init(7);
    Image<unsigned char> out = outFull.region(1, 1, grey.rows, grey.cols);
    horizontalGradientFilter(out, in);
    int clipped = 0;
    for (int r = 0; r < grey.rows + 2; ++r) {
      for (int c = 0; c < grey.cols + 3; ++c) {
        const bool inside = r >= 1 && r <= grey.rows && c >= 1 && c <= grey.cols;
        const int want = inside ? expected.at<unsigned char>(r - 1, c - 1) : 7;
        ASSERT_EQ(outFull[r][c], want) << "level " << level << " at " << r << ',' << c;
        clipped += inside && (want == kGradientZero - kGradientClip || want == kGradientZero + kGradientClip);
      }
    }
    EXPECT_GT(clipped, 1000) << "the scene exercises the clip";
  }
  SimdDetector::setLevelCeiling(saved);
}

// Tiny images: the mirror of a single row or column is itself (OpenCV agrees
// from two rows and columns up); an empty input writes nothing.
TEST(GradientFilter, SmallAndEmptyImages)
{
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{1, 1}, {1, 9}, {9, 1}, {2, 2}, {2, 40}, {3, 35}}) {
    cv::Mat grey(rows, cols, CV_8U);
    Image<unsigned char> in(rows, cols), out(rows, cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        in[r][c] = grey.at<unsigned char>(r, c) = static_cast<unsigned char>((r * 91 + c * c * 13) & 0xff);
    horizontalGradientFilter(out, in);
    if (cols == 1) {
      for (int r = 0; r < rows; ++r)
        EXPECT_EQ(out[r][0], kGradientZero) << rows << 'x' << cols;
      continue;
    }
    const cv::Mat source = rows == 1 ? cv::Mat(cv::repeat(grey, 3, 1)) : grey;
    const cv::Mat expected = clippedSobel(source);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        EXPECT_EQ(out[r][c], expected.at<unsigned char>(rows == 1 ? 1 : r, c))
            << rows << 'x' << cols << " at " << r << ',' << c;
  }
  Image<unsigned char> empty, out(2, 2);
  out.init(7);
  horizontalGradientFilter(out, empty);
  EXPECT_EQ(out[1][1], 7);
}

}  // namespace
