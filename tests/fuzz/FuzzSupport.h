// Helpers shared by the fuzz targets: the readers under test take file
// names, so each input is written to a private scratch file first.
#ifndef STELOX_FUZZ_FUZZSUPPORT_H
#define STELOX_FUZZ_FUZZSUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A scratch folder of this process (several fuzzing jobs may run at once),
// created on first use.
inline const std::string& scratchFolder()
{
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/stelox-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
      std::abort();
    return pattern;
  }();
  return folder;
}

inline std::string scratchPath(const std::string& name)
{
  return scratchFolder() + "/" + name;
}

// Writes the bytes to the scratch file `name` and returns its path.
inline std::string writeScratch(const std::string& name, const uint8_t* data, size_t size)
{
  const std::string path = scratchPath(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size)
    std::abort();
  std::fclose(file);
  return path;
}

// Traps (a finding) when a reader breaks its own promise.
inline void check(bool condition)
{
  if (!condition)
    __builtin_trap();
}

}  // namespace fuzz

#endif
