#include "match/StxSegmentContext.h"

#include "match/ThreadPool.h"
#include "match/surfacerowbits/SurfaceRowBits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
int g_nLastTableSize = 0;
int g_nPeakTableSize = 0;
}

namespace {

void recordTableSize(unsigned labels)
{
  const int size = static_cast<int>(labels);
  __atomic_store_n(&g_nLastTableSize, size, __ATOMIC_RELAXED);
  int peak = __atomic_load_n(&g_nPeakTableSize, __ATOMIC_RELAXED);
  while (size > peak &&
         !__atomic_compare_exchange_n(&g_nPeakTableSize, &peak, size, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

// trunc(scale * difference + 0.5), kept inside a range where the comparisons
// cannot overflow.
long long similarityThreshold(double scaled)
{
  const double rounded = std::trunc(scaled + 0.5);
  if (!(rounded > -1.0))
    return -1;  // negative or NaN: nothing is similar
  return rounded > 1e9 ? 1000000000LL : static_cast<long long>(rounded);
}

// Disparities differ by at most 65535: a larger threshold joins everything.
int disparityThreshold(double difference)
{
  return static_cast<int>(std::min(similarityThreshold(16.0 * difference), 65535LL));
}

void startTables(StxUIntVector& equivalence, StxUIntVector& sizes)
{
  equivalence.clear();
  sizes.clear();
  equivalence[0] = 0;
  sizes[0] = 0;
  equivalence.setCount(1);
  sizes.setCount(1);
}

// Room for one new label per pixel of a row.
void growForRow(StxUIntVector& equivalence, StxUIntVector& sizes, int rowIncrement)
{
  equivalence.resize(static_cast<unsigned>(rowIncrement) + equivalence.count());
  sizes.resize(equivalence.capacity());
}

unsigned newLabel(StxUIntVector& equivalence, StxUIntVector& sizes)
{
  const unsigned label = equivalence.count();
  equivalence[label] = label;
  sizes[label] = 1;
  equivalence.setCount(label + 1);
  sizes.setCount(label + 1);
  return label;
}

unsigned findRoot(unsigned* parent, unsigned label)
{
  // Mostly the parent is the root already; then nothing is written.
  const unsigned up = parent[label];
  if (parent[up] == up)
    return up;
  // Path halving: every label on the way skips to its grandparent, which also
  // carries a smaller number, so parents stay smaller than their children.
  while (parent[label] != label) {
    parent[label] = parent[parent[label]];
    label = parent[label];
  }
  return label;
}

// Joins the surfaces of two labels; the larger root takes the smaller as its
// parent, which is returned. Parents therefore always carry smaller numbers.
unsigned join(unsigned* parent, unsigned first, unsigned second)
{
  first = findRoot(parent, first);
  second = findRoot(parent, second);
  const unsigned smaller = first < second ? first : second;
  const unsigned larger = first < second ? second : first;
  parent[larger] = smaller;
  return smaller;
}

// Step 1 of compressLabels, over labels first .. end-1 whose parents lie in
// that range too: every entry becomes its root, which sums the sizes of its
// surface. (Only roots' sizes are read afterwards; the others keep theirs.)
void compressTables(unsigned* parent, unsigned* sizes, unsigned first, unsigned end)
{
  // Parents always carry smaller numbers, so theirs are final already.
  for (unsigned l = first; l < end; ++l) {
    if (parent[l] == l)
      continue;
    const unsigned root = parent[parent[l]];
    parent[l] = root;
    sizes[root] += sizes[l];
  }
}

// Every label first .. end-1, whose parents lie in that range too, takes its
// root as its parent (the sizes are summed into the roots already).
void flattenParents(unsigned* parent, unsigned first, unsigned end)
{
  // Parents always carry smaller numbers, so theirs are final already.
  for (unsigned l = first; l < end; ++l)
    parent[l] = parent[parent[l]];
}

void fillRows(Image<unsigned int>& labels, int first, int end)
{
  for (int y = first; y < end; ++y)
    std::fill_n(labels[y].data(), labels.nRowInc(), 0u);
}

// Bit helpers over the row words of SurfaceRowBits, forced inline: they run
// once or more per run.

// The first set bit from .. to-1, or `to` when there is none (from < to).
[[gnu::always_inline]] inline int nextBit(const uint64_t* words, int from, int to)
{
  int w = from >> 6;
  const int last = (to - 1) >> 6;
  uint64_t word = words[w] & (~uint64_t{0} << (from & 63));
  while (word == 0) {
    if (++w > last)
      return to;
    word = words[w];
  }
  return std::min((w << 6) + __builtin_ctzll(word), to);
}

// Whether any bit from .. to-1 (from < to) is set.
[[gnu::always_inline]] inline bool anyBit(const uint64_t* words, int from, int to)
{
  const int a = from >> 6, b = (to - 1) >> 6;
  const uint64_t low = ~uint64_t{0} << (from & 63), high = ~uint64_t{0} >> (63 - ((to - 1) & 63));
  if (a == b)
    return (words[a] & low & high) != 0;
  if ((words[a] & low) != 0)
    return true;
  for (int w = a + 1; w < b; ++w)
    if (words[w] != 0)
      return true;
  return (words[b] & high) != 0;
}

// Sets pixels s .. e-1 of a row of `end` pixels to `code`. Runs to mark are
// mostly a few pixels long, of random lengths, and a loop per pixel
// mispredicts its end at nearly every run (on real scenes that was most of
// the marking's time); four pixels at a time are written instead, those past
// the run with the values they had (bands are whole rows: no other thread
// writes the row).
inline void fillRun(unsigned short* row, int s, int e, int end, unsigned short code)
{
  if (e + 3 > end) {
    std::fill(row + s, row + e, code);
    return;
  }
  // The first n pixels of four, n = 0 .. 4, in memory order.
  static constexpr unsigned short kFirst[5][4] = {{0, 0, 0, 0},
                                                  {0xFFFF, 0, 0, 0},
                                                  {0xFFFF, 0xFFFF, 0, 0},
                                                  {0xFFFF, 0xFFFF, 0xFFFF, 0},
                                                  {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
  uint64_t pattern = code;
  pattern |= pattern << 16;
  pattern |= pattern << 32;
  for (int p = s; p < e; p += 4) {
    uint64_t mask, pixels;
    std::memcpy(&mask, kFirst[std::min(e - p, 4)], sizeof mask);
    std::memcpy(&pixels, row + p, sizeof pixels);
    pixels = (pixels & ~mask) | (pattern & mask);
    std::memcpy(row + p, &pixels, sizeof pixels);
  }
}

// Top bit of a run's start: the run's first pixel is one the pixel-by-pixel
// labelling gives a new label (different from its left neighbour and from
// the pixel above).
constexpr unsigned kSeedBit = 0x80000000u;

// The runs of one row in one table: label l covers columns starts[l] (without
// kSeedBit) .. ends[l]-1.
struct RowRuns {
  const unsigned* starts;
  const unsigned* ends;
  unsigned first, end;  // labels of the row
  unsigned offset;      // added to a label to find it in the joined table
};

// Joins the run over columns s .. e-1 (root `root`) to every run of the row
// above that it touches through a pair of similar pixels (`up`: the row's up
// bits; those outside the above row's runs are passed over), from above
// label `from` on; returns the first above label that may still touch a later
// run of the row, and leaves the run's root in `root`. Each above run is
// found from the first up bit under it, so that runs passing above without
// one cost no test of their own. `sizes` hold the size of each root's whole
// tree: a root that takes another as its parent adds its size to the
// parent's.
[[gnu::always_inline]] inline unsigned joinRunToRowAbove(unsigned* parent, unsigned* sizes, unsigned& root, int s,
                                                         int e, const RowRuns& above, unsigned from, const uint64_t* up)
{
  for (int c = nextBit(up, s, e); c < e;) {
    while (from < above.end && static_cast<int>(above.ends[from]) <= c)
      ++from;
    if (from == above.end)
      break;
    const int aboveStart = static_cast<int>(above.starts[from] & ~kSeedBit);
    if (aboveStart > c) {
      // Not under a run: the next up bit under one.
      c = aboveStart < e ? nextBit(up, aboveStart, e) : e;
      continue;
    }
    const unsigned other = findRoot(parent, above.offset + from);
    if (other != root) {
      const unsigned smaller = std::min(other, root), larger = std::max(other, root);
      parent[larger] = smaller;
      sizes[smaller] += sizes[larger];
      root = smaller;
    }
    const int aboveEnd = static_cast<int>(above.ends[from]);
    c = aboveEnd < e ? nextBit(up, aboveEnd, e) : e;
  }
  return from;
}

}  // namespace

// Work memory of one band: its runs (labels 1 .., in raster order; label 0
// is the background), where each row's labels begin, and the row bit words.
// Columns count from the first labelled column. The band's parents and sizes
// live in the joined table, from entry `offset` on: label l is entry
// offset + l there, and parents are entries of the joined table.
struct StxSegmentContext::BandTables {
  StxUIntVector starts;             // first column of each run, with kSeedBit
  StxUIntVector ends;               // one past its last column
  std::vector<unsigned> rowLabels;  // first label of each row, then one past the last
  std::vector<uint64_t> rowBits;    // 8 rows of bit words
  std::vector<uint64_t> edgeUp;     // up bits of the band's first row, joined across the edge later
  std::vector<unsigned> markList;   // runs of one row to mark
  unsigned offset = 0;              // added to a label to find it in the joined table
  unsigned seeds = 0;               // seeds of all its runs
  unsigned marked = 0;              // seeds of its runs on small surfaces

  RowRuns row(size_t index) const
  {
    return {starts.data(), ends.data(), rowLabels[index], rowLabels[index + 1], offset};
  }

  // Labels rows begin .. end-1 of the columns first .. first+count-1 (the
  // processed area starts at firstRow) into the joined table's entries
  // offset .. offset + (end - begin) count, one pass of row bits and one walk
  // over the runs per row, and compresses them: each run's entry then holds
  // the band's root of its surface, whose size counts the band's part of it.
  // A run joins the background (entry offset) when its first pixel is
  // similar to the unlabelled or invalid pixel on its left or any pixel
  // similar to an unlabelled or invalid pixel above it. In the band's first
  // row after firstRow the runs above belong to another band: only the up
  // bits are kept, for the joining at the band edge.
  void label(const Image<unsigned short>& disparity, unsigned* p, unsigned* size, int begin, int end, int firstRow,
             int first, int count, int threshold, const SurfaceRowBitsKernels& kernels)
  {
    const int words = surfaceRowWords(count);
    rowBits.resize(8 * static_cast<size_t>(words));
    uint64_t* valid = rowBits.data();
    uint64_t* left = valid + words;
    uint64_t* up = left + words;
    uint64_t* validAbove = up + words;
    uint64_t* runStarts = validAbove + words;
    uint64_t* runLasts = runStarts + words;
    uint64_t* backgroundUp = runLasts + words;
    uint64_t* linkUp = backgroundUp + words;
    edgeUp.resize(static_cast<size_t>(words));
    rowLabels.resize(static_cast<size_t>(end - begin + 1));
    p[offset] = offset;
    size[offset] = 0;

    std::fill_n(validAbove, words, uint64_t{0});
    if (begin > firstRow && begin < end)
      kernels.rowBits({validAbove, runStarts, runLasts, disparity[begin - 1].data(), nullptr, first, count, threshold});

    // The runs joining the background straight away are summed apart, so
    // that its entry is not written at every one of them.
    unsigned next = 1, seedCount = 0, backgroundSize = 0;
    for (int y = begin; y < end; ++y) {
      kernels.rowBits(
          {valid, left, up, disparity[y].data(), y > 0 ? disparity[y - 1].data() : nullptr, first, count, threshold});
      // A pixel continues the run on its left when both are valid and
      // similar; runs start at valid pixels that do not, and end at valid
      // pixels whose right neighbour does not.
      uint64_t carry = 0, previous = 0;
      for (int w = 0; w < words; ++w) {
        const uint64_t continues = valid[w] & left[w] & ((valid[w] << 1) | carry);
        carry = valid[w] >> 63;
        runStarts[w] = valid[w] & ~continues;
        if (w > 0)
          runLasts[w - 1] = valid[w - 1] & ~((previous >> 1) | (continues << 63));
        previous = continues;
        backgroundUp[w] = up[w] & ~validAbove[w];
        linkUp[w] = up[w] & validAbove[w];
      }
      if (words > 0)
        runLasts[words - 1] = valid[words - 1] & ~(previous >> 1);
      if (y == begin && begin > firstRow)
        std::copy_n(up, words, edgeUp.data());

      // Room for one new run per column.
      starts.resize(next + static_cast<unsigned>(count) + 1);
      ends.resize(starts.capacity());
      unsigned* const s0 = starts.data();
      unsigned* const e0 = ends.data();
      rowLabels[static_cast<size_t>(y - begin)] = next;
      const bool linked = y > begin;
      const RowRuns above{s0, e0, linked ? rowLabels[static_cast<size_t>(y - begin - 1)] : 0u, linked ? next : 0u,
                          offset};
      unsigned from = above.first;
      // The k-th run start pairs with the k-th run end.
      int lastWord = 0;
      uint64_t lasts = words > 0 ? runLasts[0] : 0;
      for (int w = 0; w < words; ++w) {
        const uint64_t leftWord = left[w], upWord = up[w];
        for (uint64_t startBits = runStarts[w]; startBits != 0; startBits &= startBits - 1) {
          const int s = (w << 6) + __builtin_ctzll(startBits);
          while (lasts == 0)
            lasts = runLasts[++lastWord];
          const int e = (lastWord << 6) + __builtin_ctzll(lasts) + 1;
          lasts &= lasts - 1;
          const unsigned l = next++;
          const uint64_t startBit = startBits & (0 - startBits);
          const bool similarLeft = (leftWord & startBit) != 0;
          const bool seed = ((leftWord | upWord) & startBit) == 0;
          seedCount += seed;
          s0[l] = static_cast<unsigned>(s) | (seed ? kSeedBit : 0u);
          e0[l] = static_cast<unsigned>(e);
          size[offset + l] = static_cast<unsigned>(e - s);
          bool background, touchesAbove;
          if (w == ((e - 1) >> 6)) {
            const uint64_t range = (~uint64_t{0} << (s & 63)) & (~uint64_t{0} >> (63 - ((e - 1) & 63)));
            background = (backgroundUp[w] & range) != 0;
            touchesAbove = (linkUp[w] & range) != 0;
          } else {
            background = anyBit(backgroundUp, s, e);
            touchesAbove = anyBit(linkUp, s, e);
          }
          const bool joinsBackground = similarLeft || background;
          backgroundSize += joinsBackground ? static_cast<unsigned>(e - s) : 0u;
          unsigned root = offset + (joinsBackground ? 0u : l);
          p[offset + l] = root;
          if (linked && touchesAbove)
            from = joinRunToRowAbove(p, size, root, s, e, above, from, linkUp);
        }
      }
      std::swap(valid, validAbove);
    }
    rowLabels[static_cast<size_t>(end - begin)] = next;
    seeds = seedCount;
    size[offset] += backgroundSize;
    flattenParents(p, offset + 1, offset + next);
  }
};

StxSegmentContext::StxSegmentContext() = default;
StxSegmentContext::~StxSegmentContext() = default;

unsigned StxSegmentContext::compressLabels(StxUIntVector& equivalence, StxUIntVector& sizes, unsigned minimumSize)
{
  const unsigned labels = equivalence.count();
  recordTableSize(labels);
  if (labels < 2)
    return 0;
  compressTables(equivalence.data(), sizes.data(), 1, labels);
  unsigned marked = 0;
  for (unsigned l = 1; l < labels; ++l) {
    if (sizes[equivalence[l]] >= minimumSize)
      equivalence[l] = 0;
    else
      ++marked;
  }
  return marked;
}

unsigned StxSegmentContext::SegmentIntoRegions(Image<unsigned short> disparity, Image<unsigned int> labels,
                                               double difference, unsigned minimumSize, unsigned short code,
                                               unsigned border)
{
  return segmentBands(disparity, labels, difference, minimumSize, code, border, nullptr, 1);
}

unsigned StxSegmentContext::SegmentIntoRegions(Image<unsigned short> disparity, Image<unsigned int> labels,
                                               double difference, unsigned minimumSize, unsigned short code,
                                               unsigned border, ThreadPool& pool, unsigned bands)
{
  return segmentBands(disparity, labels, difference, minimumSize, code, border, &pool, bands);
}

// Each band labels its rows' runs into its own part of the joined table and
// compresses them on the thread that labelled it: each run then points to its
// band's root of its surface, whose size counts the band's part of it. (The
// parts have room for a run per pixel, 8 bytes a pixel in all, so that no
// table is copied together on one thread after the bands.) Once all bands are
// done each band's background joins label 0, and the runs of each band's
// first row are joined to those of the row above in the band before: a root
// that takes a parent adds its size to it, so every root left measures its
// whole surface. The marking pass, banded again, follows each run to its root
// and also counts the labels of small surfaces.
unsigned StxSegmentContext::segmentBands(Image<unsigned short>& disparity, Image<unsigned int>& labels,
                                         double difference, unsigned minimumSize, unsigned short code, unsigned border,
                                         ThreadPool* pool, unsigned bands)
{
  const int rows = disparity.nRows(), cols = disparity.nCols();
  const int rowIncrement = labels.nRowInc();
  const int f = static_cast<int>(border / 2 + border % 2);
  const int firstRow = std::min(f, rows), endRow = std::max(firstRow, rows - f);
  const int firstCol = std::min(f, cols), endCol = std::max(firstCol, cols - f);
  const int threshold = disparityThreshold(difference);
  // A negative threshold has no 16-bit form; it only comes from a negative
  // difference, which the settings refuse, so the scalar form serves it.
  const SurfaceRowBitsKernels& rowBitsKernels =
      surfaceRowBitsKernelsFor(threshold < 0 ? CPU_EXTENSION_NONE : SimdDetector::processLevel());

  const int processedRows = endRow - firstRow;
  const int count = std::max(1, std::min(static_cast<int>(std::max(bands, 1u)), processedRows));
  const auto bandBegin = [&](int band) {
    return firstRow + static_cast<int>(static_cast<long long>(band) * processedRows / count);
  };
  while (m_bandTables.size() < static_cast<size_t>(count))
    m_bandTables.push_back(std::make_unique<BandTables>());
  const unsigned columns = static_cast<unsigned>(endCol - firstCol);
  unsigned total = 0;
  for (int band = 0; band < count; ++band) {
    m_bandTables[band]->offset = total;
    total += 1 + static_cast<unsigned>(bandBegin(band + 1) - bandBegin(band)) * columns;
  }
  m_equivalence.resize(total);
  m_sizes.resize(m_equivalence.capacity());
  m_equivalence.setCount(total);
  m_sizes.setCount(total);

  // The band loops reach the pool as they are: wrapping them in a
  // std::function would allocate every frame. Each thread taking part claims
  // the next band still free, so that one that starts late (a worker woken
  // from sleep) or meets a cluttered part of the image, where runs are short
  // and many, takes fewer bands instead of holding up the others.
  const auto forEachBand = [&](const auto& body) {
    if (pool != nullptr && count > 1) {
      std::atomic<int> next{0};
      const unsigned threads = std::min(static_cast<unsigned>(count), std::max(pool->size(), 1u));
      pool->forEach(threads, [&](unsigned) {
        for (int band; (band = next.fetch_add(1, std::memory_order_relaxed)) < count;)
          body(static_cast<unsigned>(band));
      });
    } else {
      for (int band = 0; band < count; ++band)
        body(static_cast<unsigned>(band));
    }
  };

  forEachBand([&](unsigned band) {
    const int begin = bandBegin(static_cast<int>(band)), end = bandBegin(static_cast<int>(band) + 1);
    if (band == 0)
      fillRows(labels, 0, firstRow);
    if (static_cast<int>(band) == count - 1)
      fillRows(labels, endRow, labels.nRows());
    for (int y = begin; y < end; ++y) {
      unsigned* labelRow = labels[y].data();
      std::fill(labelRow, labelRow + firstCol, 0u);
      std::fill(labelRow + endCol, labelRow + rowIncrement, 0u);
    }
    m_bandTables[band]->label(disparity, m_equivalence.data(), m_sizes.data(), begin, end, firstRow, firstCol,
                              static_cast<int>(columns), threshold, rowBitsKernels);
  });

  unsigned seeds = m_bandTables[0]->seeds;
  for (int band = 1; band < count; ++band) {
    const unsigned background = m_bandTables[band]->offset;
    m_equivalence[background] = 0;
    m_sizes[0] += m_sizes[background];
    seeds += m_bandTables[band]->seeds;
  }
  for (int band = 1; band < count; ++band) {
    const BandTables& own = *m_bandTables[band];
    const BandTables& above = *m_bandTables[band - 1];
    const RowRuns edgeRow = own.row(0);
    const RowRuns aboveRow = above.row(above.rowLabels.size() - 2);
    unsigned from = aboveRow.first;
    for (unsigned l = edgeRow.first; l < edgeRow.end; ++l) {
      const int s = static_cast<int>(own.starts[l] & ~kSeedBit), e = static_cast<int>(own.ends[l]);
      if (!anyBit(own.edgeUp.data(), s, e))
        continue;
      unsigned root = findRoot(m_equivalence.data(), own.offset + l);
      from = joinRunToRowAbove(m_equivalence.data(), m_sizes.data(), root, s, e, aboveRow, from, own.edgeUp.data());
    }
  }

  // The pixel-by-pixel labelling makes one label per seed, after label 0.
  recordTableSize(1 + seeds);
  // A label stays marked when its surface is small, the background's labels
  // too (they are counted, never marked).
  const unsigned* root = m_equivalence.data();
  const unsigned* size = m_sizes.data();
  forEachBand([&](unsigned band) {
    BandTables& own = *m_bandTables[band];
    const unsigned* bandRoot = root + own.offset;
    const unsigned* starts = own.starts.data();
    const unsigned* ends = own.ends.data();
    const int begin = bandBegin(static_cast<int>(band)), end = bandBegin(static_cast<int>(band) + 1);
    // The runs to mark are listed first without branching on the (random)
    // surface sizes, then filled.
    own.markList.resize(static_cast<size_t>(endCol - firstCol) + 1);
    const int rowEnd = cols - firstCol;
    unsigned* const list = own.markList.data();
    unsigned marked = 0;
    for (int y = begin; y < end; ++y) {
      unsigned short* row = disparity[y].data() + firstCol;
      unsigned n = 0;
      for (unsigned l = own.rowLabels[y - begin]; l < own.rowLabels[y - begin + 1]; ++l) {
        // The band's root of the run, then the roots it was joined to at
        // band edges: a few steps at most.
        unsigned surface = bandRoot[l];
        while (root[surface] != surface)
          surface = root[surface];
        const unsigned small = size[surface] < minimumSize;
        marked += small & (starts[l] >> 31);
        list[n] = l;
        n += small & (surface != 0);
      }
      for (unsigned i = 0; i < n; ++i)
        fillRun(row, static_cast<int>(starts[list[i]] & ~kSeedBit), static_cast<int>(ends[list[i]]), rowEnd, code);
    }
    own.marked = marked;
  });
  m_smallRegions = 0;
  for (int band = 0; band < count; ++band)
    m_smallRegions += m_bandTables[band]->marked;
  return m_smallRegions;
}

unsigned StxSegmentContext::SegmentIntoRegions(Image<unsigned char> image, Image<unsigned int> labels,
                                               double difference, unsigned char low, unsigned char high,
                                               unsigned minimumSize, unsigned char value)
{
  startTables(m_equivalence, m_sizes);
  labels.init(0u);
  const int rows = image.nRows(), cols = image.nCols();
  const long long threshold = similarityThreshold(difference);
  auto different = [threshold](int a, int b) { return std::abs(a - b) > threshold; };

  for (int y = 0; y < rows; ++y) {
    growForRow(m_equivalence, m_sizes, labels.nRowInc());
    const unsigned char* row = image[y].data();
    const unsigned char* above = y > 0 ? image[y - 1].data() : nullptr;
    unsigned* labelRow = labels[y].data();
    const unsigned* labelAbove = y > 0 ? labels[y - 1].data() : nullptr;
    for (int x = 0; x < cols; ++x) {
      const unsigned char v = row[x];
      if (v < low || v > high)
        continue;
      const bool differentLeft = x == 0 || different(v, row[x - 1]);
      const bool differentUp = y == 0 || different(v, above[x]);
      unsigned label;
      if (differentLeft && differentUp) {
        labelRow[x] = newLabel(m_equivalence, m_sizes);
        continue;
      } else if (differentLeft) {
        label = labelAbove[x];
      } else if (differentUp) {
        label = labelRow[x - 1];
      } else if (labelRow[x - 1] == labelAbove[x]) {
        label = labelRow[x - 1];
      } else {
        label = join(m_equivalence.data(), labelRow[x - 1], labelAbove[x]);
      }
      ++m_sizes[label];
      labelRow[x] = label;
    }
  }
  m_smallRegions = compressLabels(m_equivalence, m_sizes, minimumSize);
  for (int y = 0; y < rows; ++y) {
    unsigned char* row = image[y].data();
    const unsigned* labelRow = labels[y].data();
    for (int x = 0; x < cols; ++x)
      if (m_equivalence[labelRow[x]] != 0)
        row[x] = value;
  }
  return m_smallRegions;
}
