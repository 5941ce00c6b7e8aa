// The images of a stereo context's last frame, per lens (0 right, 1 left):
// the raw views of the caller's pair, the rectified and edge images, the
// rectified colour images, the disparity image and the surface labels; the
// caller's own output buffers; and the windows handed out through the
// interface.
//
// One code path serves both image kinds: Pixel is unsigned char for grey
// images and Pixel8x4 for colour images.
#ifndef STELOX_CONTEXT_IMAGESTORE_H
#define STELOX_CONTEXT_IMAGESTORE_H

#include "image/Image.h"
#include "image/PixelTypes.h"
#include "stelox.h"

#include <memory>

class ContextGeometry;

class ImageStore {
public:
  static constexpr int kLensCount = 2;

  // A library-owned, packed image (row increment = cols), or a caller's
  // buffer of the rectified size.
  template <typename T>
  struct OwnedImage {
    Image<T> image;
    std::unique_ptr<T[]> memory;
    bool external = false;  // the pixels are the caller's
  };

  ImageStore() = default;
  // Raw and disparity images are shared views; the rectified, edge and colour
  // images of the library are copied into buffers of the copy's own, while
  // caller buffers stay shared (the copy writes into them too). Stereo inputs
  // are rebuilt by the next stereo run from the copy's own images.
  ImageStore(const ImageStore& other);
  ImageStore& operator=(const ImageStore&) = delete;
  // Views are released before the memory they borrow.
  ~ImageStore();

  // The raw view and the rectified image of a lens, of either kind.
  template <typename Pixel>
  Image<Pixel>& raw(int lens);
  template <typename Pixel>
  OwnedImage<Pixel>& rectified(int lens);
  OwnedImage<unsigned char>& edge(int lens) { return m_edge[lens]; }
  Image<unsigned char>& stereoInput(int lens) { return m_stereoInput[lens]; }
  Image<unsigned char>* stereoInputs() { return m_stereoInput; }
  Image<unsigned short>& disparity() { return m_disparity; }
  Image<unsigned int>& surfaceMap() { return m_surfaceMap; }

  const Image<unsigned char>& rectifiedImage(int lens) const { return m_rectified[lens].image; }
  const Image<unsigned char>& edgeImage(int lens) const { return m_edge[lens].image; }
  const Image<Pixel8x4>& rectifiedColourImage(int lens) const { return m_rectifiedColour[lens].image; }
  const Image<unsigned short>& disparityImage() const { return m_disparity; }

  // Library images of this size (a caller buffer is reused at it);
  // SteloxErrorBadAlloc when memory runs out.
  template <typename T>
  static SteloxError ensureSize(OwnedImage<T>& owned, const ImageDim& size);
  // The grey rectified and edge images of both lenses at this size.
  SteloxError ensureGreyImages(const ImageDim& size);

  // ---- Interface ----------------------------------------------------------
  // The output window of an image; lens is InvalidLens for an unknown camera.
  SteloxError getImage(SteloxImageType type, int lens, const ContextGeometry& geometry, SteloxImage& out) const;
  SteloxError getImage16(const ContextGeometry& geometry, SteloxImage16& out) const;
  SteloxError getColorImage(SteloxColorImageType type, int lens, const ContextGeometry& geometry,
                            SteloxColorImage& out) const;
  // A null buffer gives the image back to the library.
  SteloxError setImageBuffer(unsigned char* buffer, SteloxImageType type, int lens, const ImageDim& size);
  SteloxError setImage16Buffer(unsigned short* buffer, const ImageDim& size);
  SteloxError setColorImageBuffer(SteloxColorPixel* buffer, int lens, const ImageDim& size);

private:
  template <typename T>
  static void copyOwned(OwnedImage<T>& to, const OwnedImage<T>& from);
  template <typename T>
  static SteloxError setBuffer(OwnedImage<T>& owned, T* buffer, const ImageDim& size);

  Image<Pixel8x4> m_rawColour[kLensCount];
  Image<unsigned char> m_rawMono[kLensCount];
  OwnedImage<unsigned char> m_rectified[kLensCount];
  OwnedImage<unsigned char> m_edge[kLensCount];
  Image<unsigned char> m_stereoInput[kLensCount];
  OwnedImage<Pixel8x4> m_rectifiedColour[kLensCount];
  Image<unsigned short> m_disparity;
  Image<unsigned int> m_surfaceMap;
};

template <>
inline Image<unsigned char>& ImageStore::raw<unsigned char>(int lens)
{
  return m_rawMono[lens];
}
template <>
inline Image<Pixel8x4>& ImageStore::raw<Pixel8x4>(int lens)
{
  return m_rawColour[lens];
}
template <>
inline ImageStore::OwnedImage<unsigned char>& ImageStore::rectified<unsigned char>(int lens)
{
  return m_rectified[lens];
}
template <>
inline ImageStore::OwnedImage<Pixel8x4>& ImageStore::rectified<Pixel8x4>(int lens)
{
  return m_rectifiedColour[lens];
}

// A caller buffer is reused at the new size; a library buffer is replaced
// only when the size changes.
template <typename T>
SteloxError ImageStore::ensureSize(OwnedImage<T>& owned, const ImageDim& size)
{
  if (owned.image.size() == size && owned.image.nRowInc() == size.cols)
    return SteloxErrorOk;
  if (owned.external) {
    owned.image = Image<T>(size.rows, size.cols, owned.image.bufferptr());
    return SteloxErrorOk;
  }
  try {
    auto memory = std::make_unique<T[]>(static_cast<std::size_t>(size.rows) * size.cols);
    owned.image = Image<T>(size.rows, size.cols, memory.get());
    owned.memory = std::move(memory);
  } catch (const std::bad_alloc&) {
    return SteloxErrorBadAlloc;
  }
  return SteloxErrorOk;
}

#endif
