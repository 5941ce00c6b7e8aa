// SDK images: owned or viewed pixels, conversion between pixel formats and
// the PPM / PGM writers.

#include "Vantix2.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Vantix2 {

namespace {

// Largest pixel buffer an image may own; larger requests are refused rather
// than attempted.
constexpr std::size_t kMaxImageBytes = std::size_t(1) << 30;

bool isColourFormat(PixelFormat f)
{
  // The colour formats are the packed three-byte and four-byte ones. The fourth byte of Rgbu8 and
  // Bgru8 is not a colour.
  return f == PixelFormatRgb8 || f == PixelFormatBgr8 || f == PixelFormatRgbu8 || f == PixelFormatBgru8;
}
bool isBayerFormat(PixelFormat f)
{
  return f == PixelFormatRaw8 || f == PixelFormatRaw16;
}
bool isSixteenBit(PixelFormat f)
{
  return f == PixelFormatMono16 || f == PixelFormatRaw16;
}

// Byte positions of red, green and blue within a colour pixel.
struct ChannelOrder {
  int red, green, blue;
};
ChannelOrder channelOrder(PixelFormat f)
{
  // For Bgr8 and Bgru8 the pixel bytes run blue, green, red, so red sits at byte 2. Every other
  // format is read as red at 0, green at 1 and blue at 2.
  return (f == PixelFormatBgr8 || f == PixelFormatBgru8) ? ChannelOrder{2, 1, 0} : ChannelOrder{0, 1, 2};
}

// Colour (0 red, 1 green, 2 blue) of the mosaic position (row, col).
int bayerColour(BayerTileFormat tile, unsigned row, unsigned col)
{
  static const int kTiles[4][4] = {
      {0, 1, 1, 2},  // RGGB
      {1, 0, 2, 1},  // GRBG
      {1, 2, 0, 1},  // GBRG
      {2, 1, 1, 0},  // BGGR
  };
  // The tile's value minus one picks the table row, so callers pass only a tile other than None,
  // as Convert checks. The parities of row and col then pick the entry. For example, (1, 0) in
  // RGGB gives index 2, which is green.
  return kTiles[static_cast<int>(tile) - 1][(row & 1) * 2 + (col & 1)];
}

unsigned char greyOf(unsigned red, unsigned green, unsigned blue)
{
  // The weights add up to 256, so shifting right by 8 gives a weighted mean, and the 128 rounds
  // it. Pure red 255 gives (19635 + 128) >> 8 = 77.
  return static_cast<unsigned char>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

// Bilinear demosaic: each colour of a pixel is the rounded mean of the
// positions of that colour in its 3 x 3 neighbourhood (inside the image),
// which gives the pixel's own value for its own colour.
void demosaic(const unsigned char* grey, unsigned rows, unsigned cols, BayerTileFormat tile,
              std::vector<unsigned char>& rgb)
{
  rgb.resize(std::size_t(rows) * cols * 3);
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned c = 0; c < cols; ++c) {
      unsigned sum[3] = {0, 0, 0};
      unsigned count[3] = {0, 0, 0};
      // A pixel's own colour is taken only from its centre sample. The other two colours come from
      // neighbours inside the image. At corner (0, 0) of RGGB this means red from the pixel
      // itself, green from two neighbours and blue from one.
      const int own = bayerColour(tile, r, c);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const long rr = long(r) + dr, cc = long(c) + dc;
          if (rr < 0 || cc < 0 || rr >= long(rows) || cc >= long(cols))
            continue;
          const int colour = bayerColour(tile, unsigned(rr), unsigned(cc));
          if (colour == own && (dr != 0 || dc != 0))
            continue;
          sum[colour] += grey[std::size_t(rr) * cols + std::size_t(cc)];
          ++count[colour];
        }
      }
      unsigned char* out = &rgb[(std::size_t(r) * cols + c) * 3];
      // The rounded mean is (sum + count / 2) / count. A colour with no sample in reach stays 0,
      // which can happen only in images one row or one column wide.
      for (int k = 0; k < 3; ++k)
        out[k] = static_cast<unsigned char>(count[k] ? (sum[k] + count[k] / 2) / count[k] : 0);
    }
  }
}

}  // namespace

// Pixels either point into owned or at the caller's memory. Stride is the number of bytes per row,
// and dataSize is the number of bytes the pixels may span.
struct Image::Data {
  unsigned rows = 0;
  unsigned cols = 0;
  unsigned stride = 0;
  PixelFormat format = PixelFormatNone;
  BayerTileFormat bayer = BayerTileFormat::None;
  std::vector<unsigned char> owned;
  unsigned char* pixels = nullptr;  // owned.data() or the caller's memory
  unsigned dataSize = 0;
  TimeStamp stamp;
  ColorProcessing processing = ColorProcessing::Default;
};

Image::Image() : m_data(new Data)
{}

// This constructor wraps the caller's buffer without copying it or checking its size. A null
// buffer records a dataSize of 0.
Image::Image(unsigned rows, unsigned cols, unsigned stride, unsigned char* data, unsigned dataSize, PixelFormat format,
             BayerTileFormat bayer)
    : m_data(new Data)
{
  m_data->rows = rows;
  m_data->cols = cols;
  m_data->stride = stride;
  m_data->format = format;
  m_data->bayer = bayer;
  m_data->pixels = data;
  m_data->dataSize = data ? dataSize : 0;
}

Image::Image(const Image& other) : m_data(new Data)
{
  // A copy always owns its pixels, even when the original only views caller memory.
  DeepCopy(&other);
}

Image& Image::operator=(const Image& other)
{
  if (this != &other)
    DeepCopy(&other);
  return *this;
}

Image::~Image() = default;

Error Image::SetDimensions(unsigned rows, unsigned cols, unsigned stride, PixelFormat format, BayerTileFormat bayer)
{
  const unsigned bits = BitsPerPixel(format);
  if (rows == 0 || cols == 0 || bits == 0)
    return Error(ErrorCode::InvalidParameter, "zero rows or columns, or an unknown pixel format",
                 "Image::SetDimensions");
  // A row must hold every pixel. For example, 640 columns of Rgb8 need a stride of at least 1920
  // bytes.
  if (std::size_t(stride) < std::size_t(cols) * bits / 8)
    return Error(ErrorCode::InvalidParameter, "stride shorter than a row", "Image::SetDimensions");
  const std::size_t bytes = std::size_t(rows) * stride;
  if (bytes > kMaxImageBytes)
    return Error(ErrorCode::InvalidParameter, "image larger than 1 GiB", "Image::SetDimensions");
  Data& d = *m_data;
  try {
    // A new zero-filled buffer is allocated when the image currently views caller memory or its
    // own buffer is too small. Otherwise the old buffer and its bytes are reused.
    if (d.pixels != d.owned.data() || d.owned.size() < bytes) {
      std::vector<unsigned char> fresh(bytes);
      d.owned.swap(fresh);
    }
  } catch (const std::bad_alloc&) {
    return Error(ErrorCode::OutOfMemory, std::string(), "Image::SetDimensions");
  }
  d.pixels = d.owned.data();
  // The 1 GiB limit checked above keeps this size within an unsigned.
  d.dataSize = static_cast<unsigned>(bytes);
  d.rows = rows;
  d.cols = cols;
  d.stride = stride;
  d.format = format;
  d.bayer = bayer;
  return Error();
}

Error Image::DeepCopy(const Image* source)
{
  if (!source)
    return Error(ErrorCode::InvalidParameter, "null source", "Image::DeepCopy");
  if (source == this)
    return Error();
  const Data& s = *source->m_data;
  Data& d = *m_data;
  d.stamp = s.stamp;
  d.processing = s.processing;
  // A source with no pixels empties this image as well, dropping any owned buffer. Only the time
  // stamp and the colour processing are kept.
  if (!s.pixels || s.rows == 0) {
    d = Data();
    d.stamp = s.stamp;
    d.processing = s.processing;
    return Error();
  }
  // The source's claimed rows must lie inside its buffer before anything is copied.
  if (std::size_t(s.rows) * s.stride > s.dataSize)
    return Error(ErrorCode::InvalidParameter, "source buffer smaller than its rows", "Image::DeepCopy");
  const Error error = SetDimensions(s.rows, s.cols, s.stride, s.format, s.bayer);
  if (error != ErrorCode::Ok)
    return error;
  // Whole rows are copied, padding included, because the stride is kept.
  std::memcpy(d.pixels, s.pixels, std::size_t(s.rows) * s.stride);
  return Error();
}

unsigned Image::GetRows() const
{
  return m_data->rows;
}
unsigned Image::GetCols() const
{
  return m_data->cols;
}
unsigned Image::GetStride() const
{
  return m_data->stride;
}
unsigned Image::GetDataSize() const
{
  return m_data->dataSize;
}
PixelFormat Image::GetPixelFormat() const
{
  return m_data->format;
}
BayerTileFormat Image::GetBayerTileFormat() const
{
  return m_data->bayer;
}
unsigned Image::GetBitsPerPixel() const
{
  return BitsPerPixel(m_data->format);
}
unsigned char* Image::GetData()
{
  return m_data->pixels;
}
const unsigned char* Image::GetData() const
{
  return m_data->pixels;
}
TimeStamp Image::GetTimeStamp() const
{
  return m_data->stamp;
}
void Image::SetTimeStamp(const TimeStamp& stamp)
{
  m_data->stamp = stamp;
}

Error Image::SetColorProcessing(ColorProcessing processing)
{
  // Any value other than these three is refused, and the image keeps its previous setting.
  if (processing != ColorProcessing::Default && processing != ColorProcessing::Off &&
      processing != ColorProcessing::Bilinear)
    return Error(ErrorCode::InvalidParameter, "unknown colour processing", "Image::SetColorProcessing");
  m_data->processing = processing;
  return Error();
}

ColorProcessing Image::GetColorProcessing() const
{
  return m_data->processing;
}

Error Image::Convert(PixelFormat format, Image* destination) const
{
  const char* origin = "Image::Convert";
  if (!destination)
    return Error(ErrorCode::InvalidParameter, "null destination", origin);
  const Data& s = *m_data;
  if (!s.pixels || s.rows == 0 || s.cols == 0)
    return Error(ErrorCode::NotDimensioned, std::string(), origin);
  const unsigned bits = BitsPerPixel(s.format);
  // These checks guard the reads below: a known format, rows wide enough for their pixels, and all
  // rows inside the buffer.
  if (bits == 0 || std::size_t(s.stride) < std::size_t(s.cols) * bits / 8 ||
      std::size_t(s.rows) * s.stride > s.dataSize)
    return Error(ErrorCode::ConversionFailed, "malformed source image", origin);
  // The destination can only be Mono8 or a colour format; 16-bit and raw destinations are refused.
  if (format != PixelFormatMono8 && !isColourFormat(format))
    return Error(ErrorCode::ConversionFailed, "destination must be Mono8 or a colour format", origin);

  const unsigned rows = s.rows, cols = s.cols;
  const std::size_t count = std::size_t(rows) * cols;
  // The source as a grey plane or as red, green, blue triples; built before
  // the destination is dimensioned so that converting into itself works.
  std::vector<unsigned char> grey, rgb;
  try {
    // Colour sources are reordered into red, green, blue triples, stepping three or four bytes per
    // pixel. The padding byte is skipped.
    if (isColourFormat(s.format)) {
      const ChannelOrder order = channelOrder(s.format);
      const unsigned step = bits / 8;
      rgb.resize(count * 3);
      for (unsigned r = 0; r < rows; ++r) {
        const unsigned char* in = s.pixels + std::size_t(r) * s.stride;
        unsigned char* out = &rgb[std::size_t(r) * cols * 3];
        for (unsigned c = 0; c < cols; ++c, in += step, out += 3) {
          out[0] = in[order.red];
          out[1] = in[order.green];
          out[2] = in[order.blue];
        }
      }
    } else {
      grey.resize(count);
      // For example, the word 0x1234 is stored as 34 12, and 0x12 is kept.
      const unsigned high = isSixteenBit(s.format) ? 1 : 0;  // little-endian words: the high byte
      const unsigned step = bits / 8;
      for (unsigned r = 0; r < rows; ++r) {
        const unsigned char* in = s.pixels + std::size_t(r) * s.stride + high;
        unsigned char* out = &grey[std::size_t(r) * cols];
        for (unsigned c = 0; c < cols; ++c)
          out[c] = in[std::size_t(c) * step];
      }
      // Only a raw mosaic with a known tile and Bilinear processing is demosaiced. With Default or
      // Off it stays a grey plane, so a colour destination receives equal red, green and blue.
      if (isBayerFormat(s.format) && s.bayer != BayerTileFormat::None && s.processing == ColorProcessing::Bilinear) {
        demosaic(grey.data(), rows, cols, s.bayer, rgb);
        grey.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    return Error(ErrorCode::OutOfMemory, std::string(), origin);
  }

  const unsigned outStep = BitsPerPixel(format) / 8;
  const TimeStamp stamp = s.stamp;
  // The destination is packed tightly with stride cols × outStep, e.g. 640 × 4 = 2560 for Rgbu8.
  const Error error = destination->SetDimensions(rows, cols, cols * outStep, format, BayerTileFormat::None);
  if (error != ErrorCode::Ok)
    return error;
  destination->SetTimeStamp(stamp);
  unsigned char* out = destination->GetData();
  const ChannelOrder order = channelOrder(format);
  for (std::size_t i = 0; i < count; ++i, out += outStep) {
    const unsigned char red = rgb.empty() ? grey[i] : rgb[3 * i];
    const unsigned char green = rgb.empty() ? grey[i] : rgb[3 * i + 1];
    const unsigned char blue = rgb.empty() ? grey[i] : rgb[3 * i + 2];
    // Mono8 copies a grey source directly and weights a colour source with greyOf.
    if (format == PixelFormatMono8) {
      *out = rgb.empty() ? grey[i] : greyOf(red, green, blue);
      continue;
    }
    out[order.red] = red;
    out[order.green] = green;
    out[order.blue] = blue;
    // The unused fourth byte is filled with 255.
    if (outStep == 4)
      out[3] = 255;
  }
  return Error();
}

namespace {

// Writes a portable image file: P5/P6 binary or P2/P3 text. `maxValue` 255
// takes one byte per sample, 65535 two (big-endian in the binary form).
Error writePortable(const char* path, const PortableImageOption* option, bool colour, unsigned rows, unsigned cols,
                    unsigned maxValue, const std::vector<unsigned>& samples, const char* origin)
{
  if (!path || !*path)
    return Error(ErrorCode::InvalidParameter, "no file name", origin);
  // A null option means binary output.
  const bool binary = option ? option->binaryFile != 0 : true;
  std::FILE* file = std::fopen(path, "wb");
  if (!file)
    return Error(ErrorCode::FileFailed, path, origin);
  const char* magic = colour ? (binary ? "P6" : "P3") : (binary ? "P5" : "P2");
  // The header has the form "magic, cols rows, maxValue". For example, an 8-bit 640 × 480 binary
  // grey file begins "P5", "640 480", "255" on three lines.
  bool ok = std::fprintf(file, "%s\n%u %u\n%u\n", magic, cols, rows, maxValue) > 0;
  const unsigned perRow = cols * (colour ? 3 : 1);
  if (binary) {
    std::vector<unsigned char> line(std::size_t(perRow) * (maxValue > 255 ? 2 : 1));
    for (unsigned r = 0; ok && r < rows; ++r) {
      const unsigned* in = &samples[std::size_t(r) * perRow];
      for (unsigned i = 0; i < perRow; ++i) {
        // Two-byte samples are written high byte first, so 0x1234 becomes the bytes 12 34.
        if (maxValue > 255) {
          line[2 * i] = static_cast<unsigned char>(in[i] >> 8);
          line[2 * i + 1] = static_cast<unsigned char>(in[i]);
        } else {
          line[i] = static_cast<unsigned char>(in[i]);
        }
      }
      ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
  } else {
    for (unsigned r = 0; ok && r < rows; ++r) {
      const unsigned* in = &samples[std::size_t(r) * perRow];
      for (unsigned i = 0; ok && i < perRow; ++i)
        ok = std::fprintf(file, i + 1 < perRow ? "%u " : "%u\n", in[i]) > 0;
    }
  }
  // The file is closed even after a failed write. A failure reported by fclose also yields
  // FileFailed.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok)
    return Error(ErrorCode::FileFailed, path, origin);
  return Error();
}

}  // namespace

Error Image::SaveAsPpm(const char* path, const PortableImageOption* option) const
{
  Image colour;
  Image source(*this);
  // The conversion works on a copy with Bilinear processing, so raw mosaics become colour without
  // changing this image's own setting.
  source.SetColorProcessing(ColorProcessing::Bilinear);
  const Error error = source.Convert(PixelFormatRgb8, &colour);
  if (error != ErrorCode::Ok)
    return error;
  // Convert packs the rows with stride cols × 3, so rows × stride is exactly rows × cols × 3
  // samples.
  std::vector<unsigned> samples(colour.GetData(),
                                colour.GetData() + std::size_t(colour.GetRows()) * colour.GetStride());
  return writePortable(path, option, true, colour.GetRows(), colour.GetCols(), 255, samples, "Image::SaveAsPpm");
}

Error Image::SaveAsPgm(const char* path, const PortableImageOption* option) const
{
  const Data& s = *m_data;
  // Sixteen-bit images are written at full depth, reading little-endian words, when their geometry
  // fits their buffer. All other images go through Mono8.
  if (isSixteenBit(s.format) && s.pixels && s.rows && s.cols && std::size_t(s.stride) >= std::size_t(s.cols) * 2 &&
      std::size_t(s.rows) * s.stride <= s.dataSize) {
    std::vector<unsigned> samples(std::size_t(s.rows) * s.cols);
    for (unsigned r = 0; r < s.rows; ++r) {
      const unsigned char* in = s.pixels + std::size_t(r) * s.stride;
      for (unsigned c = 0; c < s.cols; ++c)
        samples[std::size_t(r) * s.cols + c] = in[2 * c] | (in[2 * c + 1] << 8);
    }
    return writePortable(path, option, false, s.rows, s.cols, 65535, samples, "Image::SaveAsPgm");
  }
  Image grey;
  // This uses the image's own colour processing. A raw mosaic is demosaiced and weighted to grey
  // only under Bilinear; otherwise its samples are written as grey values.
  const Error error = Convert(PixelFormatMono8, &grey);
  if (error != ErrorCode::Ok)
    return error;
  std::vector<unsigned> samples(grey.GetData(), grey.GetData() + std::size_t(grey.GetRows()) * grey.GetStride());
  return writePortable(path, option, false, grey.GetRows(), grey.GetCols(), 255, samples, "Image::SaveAsPgm");
}

}  // namespace Vantix2
