// Surface validation: joins neighbouring pixels whose values differ by at most
// a set amount into surfaces (one raster pass with a union-find table, one
// compression pass, one marking pass) and marks every surface smaller than a
// set size. The tables are reused from run to run; one run uses a context
// exclusively.
//
// The 16-bit labeller joins runs, not pixels: a run is a longest stretch of
// valid pixels of one row, each similar to its left neighbour, and takes one
// label. The results are those of the pixel-by-pixel raster labelling: the
// same pixels are marked, and the counts (returned count, table statistics)
// still count the labels that labelling would make, one for each pixel that
// is different from both its left neighbour and the pixel above.
#ifndef STELOX_MATCH_STXSEGMENTCONTEXT_H
#define STELOX_MATCH_STXSEGMENTCONTEXT_H

#include "image/Image.h"
#include "match/StxUIntVector.h"
#include "stelox.h"

#include <memory>
#include <vector>

class ThreadPool;

class StxSegmentContext {
public:
  StxSegmentContext();
  virtual ~StxSegmentContext();

  // Disparity images: values above 0xFFEF (invalid codes) are skipped; two
  // values are similar when they differ by at most difference (in disparity
  // pixels, 16 steps each). Only rows and columns f .. size-f-1 are labelled,
  // f = border / 2 rounded up; the row and column just outside that area still
  // take part in the comparisons. Pixels of surfaces below minimumSize become
  // `code`; pixels joined to the unlabelled border keep their values.
  // Returns the number of labels left marked. `labels` (at least the
  // disparity's size) becomes 0 outside the labelled area; inside it is left
  // as it was: the runs and their labels live in the context's tables.
  unsigned SegmentIntoRegions(Image<unsigned short> disparity, Image<unsigned int> labels, double difference,
                              unsigned minimumSize, unsigned short code, unsigned border);

  // The same, with the rows cut into up to `bands` horizontal bands that the
  // calling thread and the pool's workers (as many threads in all as the pool
  // has workers) label and mark, each claiming the next free band; safe from
  // inside a task of that pool. Surfaces are joined across the
  // band edges before they are measured, so the marked pixels, the returned
  // count and the table statistics equal those of the one-band run.
  unsigned SegmentIntoRegions(Image<unsigned short> disparity, Image<unsigned int> labels, double difference,
                              unsigned minimumSize, unsigned short code, unsigned border, ThreadPool& pool,
                              unsigned bands);

  // 8-bit images: only pixels with low <= value <= high take part; every
  // pixel of a surface below minimumSize becomes `value`.
  unsigned SegmentIntoRegions(Image<unsigned char> image, Image<unsigned int> labels, double difference,
                              unsigned char low, unsigned char high, unsigned minimumSize, unsigned char value);

  // Resolves every label to its root and sums the sizes into the roots; then
  // entry l becomes 0 when l's surface has at least minimumSize pixels.
  // Returns the number of labels that stay marked.
  static unsigned compressLabels(StxUIntVector& equivalence, StxUIntVector& sizes, unsigned minimumSize);

  unsigned smallRegionCount() const { return m_smallRegions; }

private:
  struct BandTables;

  unsigned segmentBands(Image<unsigned short>& disparity, Image<unsigned int>& labels, double difference,
                        unsigned minimumSize, unsigned short code, unsigned border, ThreadPool* pool, unsigned bands);

  StxUIntVector m_equivalence;
  StxUIntVector m_sizes;
  unsigned m_smallRegions = 0;
  std::vector<std::unique_ptr<BandTables>> m_bandTables;
};

#endif
