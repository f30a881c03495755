/*
 * Writes a new file under an unguessable name beside the target, then renames it over the target,
 * so the old entry is never written through.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "sys/replace_file.h"

namespace korvu::sys {

namespace {

Error WriteAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes; EINTR retries, and any other failure returns its errno.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Error ReplaceFileContents(const std::string& posix, std::string_view bytes) {
  struct stat old;
  // lstat means a link at the name is never followed; only an existing regular file's bits are
  // kept.
  const bool keep_mode = lstat(posix.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::random_device random;
  const std::string temp = posix + ".~" + std::to_string(getpid()) + "-" +
                           std::to_string((static_cast<uint64_t>(random()) << 32) ^ random()) + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  Error err = WriteAll(fd, bytes);
  if (err == 0 && keep_mode && fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  // fsync before the rename, so the data is on disk before the name points at it.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), posix.c_str()) != 0) err = errno;
  if (err != 0) unlink(temp.c_str());
  return err;
}

}  // namespace korvu::sys
