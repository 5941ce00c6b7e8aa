// The raw PGM reader: any bytes either leave the image as it was or give an
// image whose pixels are all readable; a loaded image saves and loads again
// unchanged.
#include "FuzzSupport.h"
#include "imageio/PgmFile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // A regular file, as callers read: the reader checks the header against
  // the file's size before it allocates.
  const std::string input = fuzz::writeScratch("input.pgm", data, size);
  Image<unsigned char> image;
  if (!load_pgm(input.c_str(), image))
    return 0;
  const int rows = image.nRows(), cols = image.nCols();
  // Every pixel is read (the sanitizers check the memory behind the rows).
  volatile unsigned sum = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      sum = sum + image[r][c];
  const std::string path = fuzz::scratchPath("saved.pgm");
  if (rows > 0 && cols > 0 && save_pgm(path.c_str(), image)) {
    Image<unsigned char> reread;
    fuzz::check(load_pgm(path.c_str(), reread));
    fuzz::check(reread.nRows() == rows && reread.nCols() == cols);
    for (int r = 0; r < rows; ++r)
      fuzz::check(std::memcmp(&reread[r][0], &image[r][0], cols) == 0);
  }
  return 0;
}
