// The images of a stereo context's last frame and the caller's buffers.
#include "context/ImageStore.h"

#include "context/ContextGeometry.h"

#include <new>

namespace {

// The output window (offset, requested size) inside an image; null data when
// the image has no pixels or is not of the geometry the window belongs to
// (a resolution set after the last frame), so the caller never gets a window
// that reaches beyond the pixels.
template <typename Pointer, typename T, typename Record>
void describeWindow(const Image<T>& image, const ImageDim& offset, const ContextGeometry& geometry, Record& out)
{
  const int rows = geometry.outputRows();
  const int cols = geometry.outputCols();
  out.rows = rows;
  out.cols = cols;
  out.rowIncrement = rowInc(image);
  out.data = nullptr;
  if (out.rowIncrement == 0 || offset.rows + rows > image.nRows() || offset.cols + cols > image.nCols())
    return;
  out.data = reinterpret_cast<Pointer>(image.bufferptr() + static_cast<std::ptrdiff_t>(offset.rows) * image.nRowInc() +
                                       offset.cols);
}

bool hasSize(const ImageDim& size)
{
  return size.rows > 0 && size.cols > 0;
}

}  // namespace

ImageStore::ImageStore(const ImageStore& other) : m_disparity(other.m_disparity), m_surfaceMap(other.m_surfaceMap)
{
  for (int lens = 0; lens < kLensCount; ++lens) {
    m_rawColour[lens] = other.m_rawColour[lens];
    m_rawMono[lens] = other.m_rawMono[lens];
    copyOwned(m_rectified[lens], other.m_rectified[lens]);
    copyOwned(m_edge[lens], other.m_edge[lens]);
    copyOwned(m_rectifiedColour[lens], other.m_rectifiedColour[lens]);
  }
}

// Members are destroyed in reverse order; each view is dropped here before
// the memory it may borrow.
ImageStore::~ImageStore()
{
  for (int lens = 0; lens < kLensCount; ++lens) {
    m_stereoInput[lens] = Image<unsigned char>();
    m_rectified[lens].image = Image<unsigned char>();
    m_edge[lens].image = Image<unsigned char>();
    m_rectifiedColour[lens].image = Image<Pixel8x4>();
  }
}

template <typename T>
void ImageStore::copyOwned(OwnedImage<T>& to, const OwnedImage<T>& from)
{
  to.external = from.external;
  if (from.external || from.image.nRows() == 0 || from.image.nCols() == 0) {
    to.image = from.image;
    return;
  }
  const ImageDim size = from.image.size();
  auto memory = std::make_unique<T[]>(static_cast<std::size_t>(size.rows) * size.cols);
  Image<T> copy(size.rows, size.cols, memory.get());
  copy.init(from.image);
  to.image = copy;
  to.memory = std::move(memory);
}

SteloxError ImageStore::ensureGreyImages(const ImageDim& size)
{
  for (int lens = 0; lens < kLensCount; ++lens) {
    if (const SteloxError result = ensureSize(m_rectified[lens], size))
      return result;
    if (const SteloxError result = ensureSize(m_edge[lens], size))
      return result;
  }
  return SteloxErrorOk;
}

SteloxError ImageStore::getImage(SteloxImageType type, int lens, const ContextGeometry& geometry,
                                 SteloxImage& out) const
{
  const Image<unsigned char>* image = nullptr;
  switch (type) {
  case SteloxImageTypeRaw:
    image = &m_rawMono[lens];
    break;
  case SteloxImageTypeRectified:
    image = &m_rectified[lens].image;
    break;
  case SteloxImageTypeEdge:
    image = &m_edge[lens].image;
    break;
  default:
    return SteloxErrorInvalidImageType;
  }
  describeWindow<unsigned char*>(*image, geometry.getOutputOffset(), geometry, out);
  return SteloxErrorOk;
}

SteloxError ImageStore::getImage16(const ContextGeometry& geometry, SteloxImage16& out) const
{
  describeWindow<unsigned short*>(m_disparity, geometry.outputWindowOffset(), geometry, out);
  return SteloxErrorOk;
}

SteloxError ImageStore::getColorImage(SteloxColorImageType type, int lens, const ContextGeometry& geometry,
                                      SteloxColorImage& out) const
{
  const Image<Pixel8x4>* image = nullptr;
  switch (type) {
  case SteloxColorImageTypeRaw:
    image = &m_rawColour[lens];
    break;
  case SteloxColorImageTypeRectified:
    image = &m_rectifiedColour[lens].image;
    break;
  default:
    return SteloxErrorInvalidImageType;
  }
  describeWindow<SteloxColorPixel*>(*image, geometry.getOutputOffset(), geometry, out);
  return SteloxErrorOk;
}

// Setting a buffer on an image that already uses one keeps the first; the
// library's own pixels are released. Unsetting gives the image new library
// pixels (the caller's are not copied).
template <typename T>
SteloxError ImageStore::setBuffer(OwnedImage<T>& owned, T* buffer, const ImageDim& size)
{
  if (buffer != nullptr) {
    if (owned.external)
      return SteloxErrorOk;
    owned.image = Image<T>(size.rows, size.cols, buffer);
    owned.memory.reset();
    owned.external = true;
    return SteloxErrorOk;
  }
  if (!owned.external)
    return SteloxErrorOk;
  try {
    auto memory = std::make_unique<T[]>(static_cast<std::size_t>(size.rows) * size.cols);
    owned.image = Image<T>(size.rows, size.cols, memory.get());
    owned.memory = std::move(memory);
  } catch (const std::bad_alloc&) {
    return SteloxErrorBadAlloc;
  }
  owned.external = false;
  return SteloxErrorOk;
}

SteloxError ImageStore::setImageBuffer(unsigned char* buffer, SteloxImageType type, int lens, const ImageDim& size)
{
  if (type != SteloxImageTypeRectified && type != SteloxImageTypeEdge)
    return SteloxErrorInvalidImageType;
  if (!hasSize(size))
    return SteloxErrorInvalidResolution;
  m_stereoInput[lens] = Image<unsigned char>();
  OwnedImage<unsigned char>& owned = type == SteloxImageTypeRectified ? m_rectified[lens] : m_edge[lens];
  return setBuffer(owned, buffer, size);
}

// The disparity image carries no caller mark: a buffer of another size is
// replaced by the next stereo run, and the caller's buffer is never freed.
SteloxError ImageStore::setImage16Buffer(unsigned short* buffer, const ImageDim& size)
{
  if (!hasSize(size))
    return SteloxErrorInvalidResolution;
  try {
    if (buffer != nullptr)
      m_disparity = Image<unsigned short>(size.rows, size.cols, buffer);
    else
      m_disparity = Image<unsigned short>(size.rows, size.cols);
  } catch (const std::bad_alloc&) {
    return SteloxErrorBadAlloc;
  }
  return SteloxErrorOk;
}

SteloxError ImageStore::setColorImageBuffer(SteloxColorPixel* buffer, int lens, const ImageDim& size)
{
  if (!hasSize(size))
    return SteloxErrorInvalidResolution;
  return setBuffer(m_rectifiedColour[lens], reinterpret_cast<Pixel8x4*>(buffer), size);
}
