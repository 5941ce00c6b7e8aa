/*
 * Turns a folder or a pair-list file into a list of named stereo pairs, and splits such a list
 * into shards. findPairs decides by what the path is. A folder is walked recursively, and left
 * images are matched to right partners by their file names; a list file gives its pairs line by
 * line. Both routes collect each pair's folder and bare stem and hand them to pairNames, which
 * names every pair and adds a counted suffix to repeats. shardPairs then picks every count-th pair
 * for one of several runs.
 */
#include "PairList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace SteloxCli {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void failure(const std::string& message)
{
  throw MatchError(MatchError::Kind::Failure, message);
}

bool isImageFile(const fs::path& path)
{
  // Extensions are compared in lower case, so IMG.PNG and im0.Tiff both count.
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  static const std::set<std::string> kExtensions = {".png", ".jpg", ".jpeg", ".pgm", ".ppm", ".tif", ".tiff", ".bmp"};
  return kExtensions.count(extension) != 0;
}

// The right partner's name of a left file's stem, and the stem without its
// side word; false when the stem names no left image.
bool rightPartner(const std::string& stem, std::string& partner, std::string& bare)
{
  // A stem equal to a known view name gives its partner and an empty bare stem. The whole stem
  // must match, so im0a is not a left view.
  static const std::pair<const char*, const char*> kViews[] = {{"im0", "im1"}, {"im2", "im6"}, {"view1", "view5"}};
  for (const auto& [leftView, rightView] : kViews)
    if (stem == leftView) {
      partner = rightView;
      bare = "";
      return true;
    }
  static const std::pair<const char*, const char*> kWords[] = {{"left", "right"}, {"Left", "Right"}, {"LEFT", "RIGHT"}};
  // Among the three spellings of left, the one found furthest right wins and is replaced in place.
  // Example: cam_left gives the partner cam_right and the bare stem cam_, which pairNames trims to
  // cam.
  std::size_t best = std::string::npos;
  const char* replacement = nullptr;
  std::size_t length = 0;
  for (const auto& [word, other] : kWords) {
    const std::size_t at = stem.rfind(word);
    if (at != std::string::npos && (best == std::string::npos || at > best)) {
      best = at;
      replacement = other;
      length = std::strlen(word);
    }
  }
  if (best != std::string::npos) {
    partner = stem.substr(0, best) + replacement + stem.substr(best + length);
    bare = stem.substr(0, best) + stem.substr(best + length);
    return true;
  }
  // Last comes a trailing L: 0001L pairs with 0001R and bare stem 0001, while imL pairs with imR
  // and its bare stem im becomes empty. A stem of L alone is too short.
  if (stem.size() >= 2 && stem.back() == 'L') {
    partner = stem.substr(0, stem.size() - 1) + "R";
    bare = stem.substr(0, stem.size() - 1);
    if (bare == "im")
      bare.clear();
    return true;
  }
  return false;
}

std::string trimmed(const std::string& text)
{
  // Strips separators from both ends; a text made only of separators becomes empty.
  const char* const kTrim = "-_. ";
  const std::size_t first = text.find_first_not_of(kTrim);
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(kTrim) - first + 1);
}

// Names for pairs given as (relative folder, bare stem), made unique.
std::vector<std::string> pairNames(const std::vector<std::pair<std::string, std::string>>& places)
{
  // Pairs are counted per folder first, because a folder holding a single pair is named after the
  // folder alone, without the stem.
  std::map<std::string, int> perFolder;
  for (const auto& place : places)
    ++perFolder[place.first];
  std::vector<std::string> names;
  std::map<std::string, int> used;
  for (const auto& [folder, bare] : places) {
    std::string name;
    const std::string stem = trimmed(bare);
    // Otherwise an empty stem falls back to the folder name, or to pair at the top level.
    if (!folder.empty() && perFolder[folder] == 1)
      name = folder;
    else if (stem.empty())
      name = folder.empty() ? "pair" : folder;
    else
      name = folder.empty() ? stem : folder + "/" + stem;
    // A repeated name gets its count as a suffix. Example: a root folder holding both im0/im1 and
    // imL/imR gives two empty stems, named pair and pair-2.
    const int seen = ++used[name];
    names.push_back(seen == 1 ? name : name + "-" + std::to_string(seen));
  }
  return names;
}

std::string relativeFolder(const fs::path& file, const fs::path& root)
{
  const std::string folder = file.parent_path().lexically_relative(root).generic_string();
  // Files directly in the root give "" rather than ".".
  return folder == "." ? "" : folder;
}

std::vector<NamedPair> pairsInFolder(const fs::path& root, bool sideBySide)
{
  std::vector<fs::path> files;
  std::error_code error;
  // Folders that cannot be read are skipped; any other error stops the walk and becomes a Failure.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    // Hidden files are left out by their own name only, so files inside hidden folders are still
    // found.
    if (it->is_regular_file() && isImageFile(it->path()) && it->path().filename().string()[0] != '.')
      files.push_back(it->path());
  }
  if (error)
    failure(root.string() + ": cannot read the folder (" + error.message() + ")");
  // Sorting makes the pairing and the names independent of the order in which the file system
  // lists its entries.
  std::sort(files.begin(), files.end());
  const std::set<fs::path> present(files.begin(), files.end());

  std::vector<PairFiles> pairs;
  std::vector<std::pair<std::string, std::string>> places;
  std::set<fs::path> taken;
  for (const fs::path& file : files) {
    // taken keeps each file in at most one pair.
    if (taken.count(file))
      continue;
    if (sideBySide) {
      pairs.push_back(PairFiles{file.string(), ""});
      places.emplace_back(relativeFolder(file, root), file.stem().string());
      continue;
    }
    std::string partner, bare;
    // Files whose stem names no left view, such as im1 or cam_right, are skipped silently.
    if (!rightPartner(file.stem().string(), partner, bare))
      continue;
    // The partner must sit in the same folder with the same extension: im0.png pairs only with
    // im1.png.
    const fs::path right = file.parent_path() / (partner + file.extension().string());
    if (!present.count(right) || taken.count(right))
      continue;
    taken.insert(file);
    taken.insert(right);
    pairs.push_back(PairFiles{file.string(), right.string()});
    places.emplace_back(relativeFolder(file, root), bare);
  }
  const std::vector<std::string> names = pairNames(places);
  std::vector<NamedPair> named;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    named.push_back(NamedPair{names[i], pairs[i]});
  return named;
}

std::vector<NamedPair> pairsInList(const fs::path& list)
{
  std::ifstream in(list);
  if (!in)
    failure(list.string() + ": cannot read the pair list (" + std::strerror(errno) + ")");
  // Relative paths in the list are resolved from the list's own folder, not from the working
  // directory.
  const fs::path base = list.parent_path();
  const auto resolve = [&](const std::string& path) {
    const fs::path p(path);
    return (p.is_absolute() ? p : base / p).lexically_normal();
  };
  std::vector<PairFiles> pairs;
  std::vector<std::pair<std::string, std::string>> places;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // Lines ending in CR (from CRLF files) are accepted, and blank lines and lines starting with #
    // are skipped.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    // Fields are separated by tabs when the line has one, else by spaces.
    std::vector<std::string> fields;
    if (line.find('\t') != std::string::npos) {
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) {
        const std::size_t begin = field.find_first_not_of(' ');
        if (begin != std::string::npos)
          fields.push_back(field.substr(begin, field.find_last_not_of(' ') - begin + 1));
      }
    } else {
      std::istringstream parts(line);
      for (std::string field; parts >> field;)
        fields.push_back(field);
    }
    // One field is a side-by-side file, and two are a left and a right file; the message gives the
    // list and its line number. Paths are not checked for existence here.
    if (fields.empty() || fields.size() > 2)
      failure(list.string() + ":" + std::to_string(lineNumber) +
              ": expected LEFT RIGHT or one side-by-side file (separate paths with spaces by a tab)");
    const fs::path left = resolve(fields[0]);
    pairs.push_back(PairFiles{left.string(), fields.size() == 2 ? resolve(fields[1]).string() : ""});
    // A side-by-side entry keeps its whole stem. For two files, the left's side word is dropped
    // when rightPartner recognises one; otherwise the stem stays as it is.
    std::string partner, bare = left.stem().string();
    if (fields.size() == 2)
      rightPartner(left.stem().string(), partner, bare);
    // A file outside the list's folder is named after its own folder.
    std::string folder = left.parent_path().lexically_relative(base.empty() ? fs::path(".") : base).generic_string();
    // A relative path starting with .. (outside the list's folder), or an empty one, is replaced
    // by the name of the left file's parent folder.
    if (folder.rfind("..", 0) == 0 || folder.empty())
      folder = left.parent_path().filename().string();
    // A file in the list's own folder gives ".", which becomes no folder.
    if (folder == ".")
      folder.clear();
    places.emplace_back(folder, bare);
  }
  const std::vector<std::string> names = pairNames(places);
  std::vector<NamedPair> named;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    named.push_back(NamedPair{names[i], pairs[i]});
  return named;
}

}  // namespace

std::vector<NamedPair> findPairs(const std::string& folderOrList, bool sideBySide)
{
  struct stat info;
  // A path that does not exist is a Usage error. A folder is walked; anything else is read as a
  // list, where sideBySide plays no part and each line's field count decides.
  if (stat(folderOrList.c_str(), &info) != 0)
    throw MatchError(MatchError::Kind::Usage, folderOrList + ": no such folder or pair list");
  if (S_ISDIR(info.st_mode))
    return pairsInFolder(fs::path(folderOrList), sideBySide);
  return pairsInList(fs::path(folderOrList));
}

std::vector<NamedPair> shardPairs(const std::vector<NamedPair>& pairs, int index, int count)
{
  std::vector<NamedPair> shard;
  // index is 1-based and pairs are dealt round-robin: with count 3, index 2 takes pairs 1, 4 and 7
  // (0-based). A count of 1 or less keeps every pair, and an index outside 1..count gets none.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (count <= 1 || static_cast<int>(i % count) == index - 1)
      shard.push_back(pairs[i]);
  return shard;
}

}  // namespace SteloxCli
