// Writing a file so that it appears under its name only when complete: the
// content goes to a hidden temporary file in the same folder, which is then
// renamed over the name (one step on one file system). A reader never sees
// half a file, and a failed or cancelled write leaves the name as it was.
// Only POSIX and the standard library: every tool, the Python module and the
// SDK stand-in write their files through it.
#ifndef STELOX_RIG_FILEREPLACEMENT_H
#define STELOX_RIG_FILEREPLACEMENT_H

#include <cstddef>
#include <functional>
#include <string>

namespace SteloxRig {

// write(temporary) writes the whole file under the temporary name
// FOLDER/.NAME.partial-PID-N.EXT (unique among threads and processes; the
// extension is kept for writers that choose the format by it) and says
// whether it succeeded. keep, when given, is asked between the write and the
// rename; false abandons the file. The temporary file is removed whenever
// the name is not replaced. Returns 0 when path holds the new content, else
// an errno value: the write's (EIO when it left none), ECANCELED when keep
// said no, or the rename's.
int replaceFile(const std::string& path, const std::function<bool(const std::string& temporary)>& write,
                const std::function<bool()>& keep = nullptr);

// replaceFile with these bytes as the content.
int replaceFileWithBytes(const std::string& path, const void* bytes, std::size_t size,
                         const std::function<bool()>& keep = nullptr);

}  // namespace SteloxRig

#endif
