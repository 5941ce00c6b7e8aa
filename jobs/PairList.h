// The pairs of a batch: found in a folder or read from a list file, each with
// the name of its output folder, and split into shards.
//
// In a folder (searched with its subfolders, in byte order of the paths), a
// file whose name without extension
//   - contains "left", "Left" or "LEFT" pairs with the file named with the
//     last such word turned into "right", "Right" or "RIGHT";
//   - ends in "L" pairs with the one ending in "R" (imL / imR);
//   - is "im0", "im2" or "view1" pairs with "im1", "im6" or "view5" (the
//     Middlebury sets' left and right views);
// the partner has the same extension; files without a partner are ignored.
// With sideBySide every image file (.png .jpg .jpeg .pgm .ppm .tif .tiff
// .bmp) is one side-by-side pair.
//
// A list file holds one pair per line: LEFT RIGHT, or one side-by-side FILE;
// a tab separates the two when a path holds spaces; relative paths are
// relative to the list's folder; empty lines and lines starting with # are
// skipped.
//
// Output names: the left file's folder relative to the searched folder (or
// the list's folder) joined with its name without extension and without the
// side word, trimmed of - _ . and spaces; a folder holding only one pair
// gives its own relative path alone. Repeated names get "-2", "-3", ...
#ifndef STELOX_JOBS_PAIRLIST_H
#define STELOX_JOBS_PAIRLIST_H

#include "MatchJob.h"

#include <string>
#include <vector>

namespace SteloxCli {

struct NamedPair {
  std::string name;  // output folder, relative
  PairFiles files;
};

// Pairs of a folder or a list file (a folder when the path is one). Throws
// MatchError: Usage when the path does not exist, Failure when it cannot be
// read or a listed line is malformed.
std::vector<NamedPair> findPairs(const std::string& folderOrList, bool sideBySide);

// Shard index of count (1-based): every count-th pair from the index-th, so
// the shards 1/count .. count/count cover every pair exactly once.
std::vector<NamedPair> shardPairs(const std::vector<NamedPair>& pairs, int index, int count);

}  // namespace SteloxCli

#endif
