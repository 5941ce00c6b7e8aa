// One image of a view context's pipeline as the feed windows show it.
//
// The processing thread replaces `image` only under the write lock; feed
// windows and file saving read it under the read lock. The lock is not
// recursive, and is taken alone or inside the frame manager's context lock,
// never the other way round.
#ifndef STELOXDEMO_DISPLAYBITMAP_H
#define STELOXDEMO_DISPLAYBITMAP_H

#include "SteloxDemoTypes.h"

#include <QByteArray>
#include <QImage>
#include <QReadWriteLock>

#include <array>

namespace SteloxDemo {

struct DisplayBitmap {
  QImage image;
  // Owns the pixels when `image` views memory that came from the library
  // (the library's own buffers change with the next frame).
  QByteArray buffer;
  QReadWriteLock lock;
};

using DisplayBitmaps = std::array<DisplayBitmap, DISPLAY_BITMAP_COUNT>;

}  // namespace SteloxDemo

#endif
