/*
 * Replaces a file by writing a uniquely named hidden sibling and renaming it over the target,
 * removing the sibling on any failure.
 */
#include "FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace SteloxRig {

namespace {

std::string temporaryName(const std::string& path)
{
  // The process id plus a process-wide atomic counter keeps names distinct. For example,
  // "out/cal.txt" becomes "out/.cal.partial-1234-0.txt", while ".profile" has no extension and
  // gives "..profile.partial-1234-0".
  static std::atomic<unsigned> serial{0};
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension stays last; a leading dot (a hidden name) is no extension.
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  return folder + "." + stem + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + extension;
}

}  // namespace

int replaceFile(const std::string& path, const std::function<bool(const std::string& temporary)>& write,
                const std::function<bool()>& keep)
{
  const std::string temporary = temporaryName(path);
  // Cleared so that a write failing without setting errno reports EIO instead of a stale value.
  errno = 0;
  int error = 0;
  if (!write(temporary))
    error = errno != 0 ? errno : EIO;
  else if (keep && !keep())
    error = ECANCELED;
  else if (std::rename(temporary.c_str(), path.c_str()) != 0)
    error = errno;
  // Also reached after a failed rename, so no temporary file is left behind.
  if (error != 0)
    std::remove(temporary.c_str());
  return error;
}

int replaceFileWithBytes(const std::string& path, const void* bytes, std::size_t size,
                         const std::function<bool()>& keep)
{
  return replaceFile(
      path,
      [&](const std::string& temporary) {
        // O_EXCL: never write into a file someone else has made under the name.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
          return false;
        const auto* data = static_cast<const unsigned char*>(bytes);
        std::size_t done = 0;
        int error = 0;
        // Loops over short writes and retries on EINTR. A zero-byte write counts as EIO so the
        // loop cannot spin.
        while (done < size) {
          const ssize_t written = ::write(fd, data + done, size - done);
          if (written < 0 && errno == EINTR)
            continue;
          if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
          }
          done += static_cast<std::size_t>(written);
        }
        // A close failure is reported only when the writes succeeded. errno carries the result
        // back to replaceFile.
        if (close(fd) != 0 && error == 0)
          error = errno;
        errno = error;
        return error == 0;
      },
      keep);
}

}  // namespace SteloxRig
