#include "sys/posix_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>

#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr size_t kRangeChunk = 8u << 20;  // bytes per copy_file_range call
constexpr size_t kBufferSize = 1u << 20;  // read/write fallback buffer

int64_t ToNs(const struct timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct timespec FromNs(int64_t ns) {
  struct timespec ts;
  if (ns == kTimeOmit) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  int64_t sec = ns / 1000000000;
  int64_t rem = ns % 1000000000;
  if (rem < 0) {  // times before 1970: tv_nsec must stay in [0, 1e9)
    rem += 1000000000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem);
  return ts;
}

// Last component of a POSIX path ("" for "/").
std::string_view BaseName(std::string_view posix) {
  while (posix.size() > 1 && posix.back() == '/') posix.remove_suffix(1);
  const size_t slash = posix.rfind('/');
  if (slash == std::string_view::npos) return posix;
  return posix.substr(slash + 1);
}

std::string DirName(std::string_view posix) {
  while (posix.size() > 1 && posix.back() == '/') posix.remove_suffix(1);
  const size_t slash = posix.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(posix.substr(0, slash));
}

// Fills an entry from the status of what it resolves to.
void FillEntry(std::string_view posix_name, const struct stat& st, bool is_link, DirEntry* e) {
  e->name = DriveMap::NameToDrive(posix_name);
  e->is_link = is_link;
  uint32_t attr = 0;
  if (S_ISREG(st.st_mode)) {
    e->kind = EntryKind::kFile;
    attr = kAttrArchive;
    e->size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    e->kind = EntryKind::kDirectory;
    attr = kAttrDirectory;
    if (is_link) attr |= kAttrSystem;
    e->size = 0;
  } else {
    e->kind = EntryKind::kSpecial;
    attr = kAttrSystem;
    e->size = 0;
  }
  if (is_link) attr |= kAttrReparse;
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (!posix_name.empty() && posix_name[0] == '.') attr |= kAttrHidden;
  e->attributes = attr;
  e->mtime_ns = ToNs(st.st_mtim);
  e->dev = static_cast<uint64_t>(st.st_dev);
  e->ino = static_cast<uint64_t>(st.st_ino);
}

// A link whose target is missing or cannot be reached; `lst` is the link's
// own status.
void FillBrokenLink(std::string_view posix_name, const struct stat& lst, DirEntry* e) {
  e->name = DriveMap::NameToDrive(posix_name);
  e->kind = EntryKind::kBrokenLink;
  e->is_link = true;
  e->attributes = kAttrSystem | kAttrReparse;
  if (!posix_name.empty() && posix_name[0] == '.') e->attributes |= kAttrHidden;
  e->size = 0;
  e->mtime_ns = ToNs(lst.st_mtim);
  e->dev = static_cast<uint64_t>(lst.st_dev);
  e->ino = static_cast<uint64_t>(lst.st_ino);
}

// Status of `name` relative to `dirfd`. `d_type` is the listing's hint
// (DT_UNKNOWN when there is none). Costs one status call, two for a link
// the listing did not announce or for a link that turns out broken.
Error StatAt(int dirfd, const char* name, std::string_view posix_name, unsigned char d_type,
             DirEntry* e) {
  struct stat st;
  if (d_type == DT_LNK) {
    if (fstatat(dirfd, name, &st, 0) == 0) {
      FillEntry(posix_name, st, true, e);
      return 0;
    }
    struct stat lst;
    if (fstatat(dirfd, name, &lst, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(lst.st_mode)) {
      FillBrokenLink(posix_name, lst, e);
    } else {
      FillEntry(posix_name, lst, false, e);  // replaced since it was listed
    }
    return 0;
  }
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    FillEntry(posix_name, st, false, e);
    return 0;
  }
  const struct stat lst = st;
  if (fstatat(dirfd, name, &st, 0) == 0) {
    FillEntry(posix_name, st, true, e);
  } else {
    FillBrokenLink(posix_name, lst, e);
  }
  return 0;
}

bool LessByName(const DirEntry& a, const DirEntry& b) {
  const int c = CompareNoCase(a.name, b.name);
  if (c != 0) return c < 0;
  return a.name < b.name;  // names that differ in case only: a fixed order
}

// Opens a regular file without ever blocking on a FIFO. `flags` are the
// access and creation flags. `st_out` (optional) receives the file's status.
Error OpenRegular(const std::string& posix, int flags, mode_t mode, int* fd_out, struct stat* st_out = nullptr) {
  int fd;
  do {
    fd = open(posix.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    // A FIFO without a reader refuses a write open with ENXIO.
    if (err == ENXIO && stat(posix.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return EINVAL;
    // A regular file under another process's lease: wait for the lease
    // break like any open does.
    if (err == EWOULDBLOCK && stat(posix.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      do {
        fd = open(posix.c_str(), flags | O_CLOEXEC, mode);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) err = errno;
    }
    if (fd < 0) return err;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  // O_NONBLOCK changes nothing for reading a regular file; files handed out
  // for writing get plain blocking semantics all the same.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  if (st_out != nullptr) *st_out = st;
  *fd_out = fd;
  return 0;
}

Error ReadFull(int fd, void* buf, size_t n, size_t* got) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    const ssize_t r = read(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return 0;
}

Error WriteFull(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Error Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return EBADF;
    return ReadFull(fd_, buf, n, got);
  }
  Error Write(const void* buf, size_t n) override {
    if (fd_ < 0) return EBADF;
    return WriteFull(fd_, buf, n);
  }
  Error Seek(uint64_t offset) override {
    if (fd_ < 0) return EBADF;
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }
  Error Size(uint64_t* size) override {
    if (fd_ < 0) return EBADF;
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  Error Sync() override {
    if (fd_ < 0) return EBADF;
    return fsync(fd_) != 0 ? errno : 0;
  }
  Error Close() override {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close reports an error (EINTR
    // included), so it is never retried.
    return close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

// Copies the data of an open regular file into an open empty one: reflink,
// else copy_file_range, else read/write. `total` is the source's size.
//
// A file system that has no reflinks at all is remembered (by device), so
// the attempt costs one system call per file system, not one per file.
Error CopyFds(int in, int out, dev_t in_dev, uint64_t total, const CopyProgress& progress) {
  static std::mutex no_reflink_mutex;
  static std::vector<dev_t> no_reflink;
  if (progress && !progress(0, total)) return ECANCELED;
  bool try_clone = total > 0;
  if (try_clone) {
    std::lock_guard<std::mutex> lock(no_reflink_mutex);
    try_clone = std::find(no_reflink.begin(), no_reflink.end(), in_dev) == no_reflink.end();
  }
  if (try_clone) {
    if (ioctl(out, FICLONE, in) == 0) {
      if (progress && !progress(total, total)) return ECANCELED;
      return 0;
    }
    if (errno == EOPNOTSUPP || errno == ENOTTY) {
      std::lock_guard<std::mutex> lock(no_reflink_mutex);
      no_reflink.push_back(in_dev);
    }
  }
  uint64_t done = 0;
  bool use_range = true;
  bool first = true;
  while (use_range) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kRangeChunk, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      if (first && (err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL)) {
        use_range = false;  // not offered here: read and write instead
        break;
      }
      return err;
    }
    if (n == 0) {
      // Some file systems answer 0 at once instead of refusing; then the
      // plain loop finds out whether the source is really empty.
      if (first && total > 0) use_range = false;
      break;
    }
    first = false;
    done += static_cast<uint64_t>(n);
    if (progress && !progress(done, std::max(total, done))) return ECANCELED;
  }
  if (use_range) return 0;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
  if (!buf) return ENOMEM;
  for (;;) {
    size_t got = 0;
    if (const Error err = ReadFull(in, buf.get(), kBufferSize, &got); err != 0) return err;
    if (got == 0) break;
    if (const Error err = WriteFull(out, buf.get(), got); err != 0) return err;
    done += got;
    if (progress && !progress(done, std::max(total, done))) return ECANCELED;
  }
  return 0;
}

// CopyData on POSIX paths. With `keep_attributes` the copy also gets the
// source's permission bits and times (best effort: some file systems keep
// no permissions) and is flushed to disk before it is closed.
Error CopyPosix(const std::string& src, const std::string& dst, const CopyProgress& progress,
                bool keep_attributes) {
  int in = -1;
  struct stat st;
  if (const Error err = OpenRegular(src, O_RDONLY, 0, &in, &st); err != 0) return err;
  // Read-ahead advice pays only for files larger than the default window.
  if (st.st_size >= (1 << 20)) posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  int out;
  do {
    out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  } while (out < 0 && errno == EINTR);
  if (out < 0) {
    const int err = errno;
    close(in);
    return err;
  }
  Error err = CopyFds(in, out, st.st_dev, static_cast<uint64_t>(st.st_size), progress);
  close(in);
  if (err == 0 && keep_attributes) {
    fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    if (fsync(out) != 0) err = errno;
  }
  if (close(out) != 0 && err == 0) err = errno;
  if (err != 0) unlink(dst.c_str());
  return err;
}

// A name beside `target` that is most likely free (for a copy that is
// renamed into place); the caller creates it exclusively.
std::string TempNameBeside(const std::string& target) {
  static std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  const std::string dir = DirName(target);
  char tail[48];
  snprintf(tail, sizeof tail, ".korvu-move-%016llx.tmp", static_cast<unsigned long long>(rng()));
  return (dir == "/" ? std::string() : dir) + "/" + tail;
}

// Renames without replacing an existing target.
Error RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // The file system lacks the flag: check, then rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

Error ReadLink(const std::string& path, std::string* target) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      *target = std::move(buf);
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
}

// Moves a file or a link to another file system: a copy beside the target,
// renamed into place, then the source goes. The target is never left half
// written, and the source is removed only once the copy is complete.
Error MoveAcross(const std::string& from, const std::string& to, bool replace) {
  struct stat lst;
  if (lstat(from.c_str(), &lst) != 0) return errno;
  if (!S_ISREG(lst.st_mode) && !S_ISLNK(lst.st_mode)) return EXDEV;
  struct stat tst;
  if (lstat(to.c_str(), &tst) == 0 && (!replace || S_ISDIR(tst.st_mode))) return EEXIST;
  std::string link_target;
  if (S_ISLNK(lst.st_mode)) {
    if (const Error err = ReadLink(from, &link_target); err != 0) return err;
  }
  std::string tmp;
  Error err = EEXIST;
  for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
    tmp = TempNameBeside(to);
    if (S_ISLNK(lst.st_mode)) {
      err = symlink(link_target.c_str(), tmp.c_str()) == 0 ? 0 : errno;
    } else {
      err = CopyPosix(from, tmp, {}, true);
    }
  }
  if (err != 0) return err;
  err = replace ? (rename(tmp.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(tmp, to);
  if (err != 0) {
    unlink(tmp.c_str());
    return err;
  }
  return unlink(from.c_str()) == 0 ? 0 : errno;
}

Error MakeDirs(const std::string& p) {
  if (mkdir(p.c_str(), 0777) == 0) return 0;
  Error err = errno;
  if (err == ENOENT) {
    const std::string parent = DirName(p);
    if (parent == p) return err;
    if (const Error perr = MakeDirs(parent); perr != 0) return perr;
    if (mkdir(p.c_str(), 0777) == 0) return 0;
    err = errno;
  }
  if (err == EEXIST) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return ENOTDIR;
  }
  return err;
}

}  // namespace

PosixFs::PosixFs(const DriveMap& drives) : drives_(drives) {}

Error PosixFs::Map(std::string_view path, std::string* posix) const {
  return drives_.ToPosix(path, posix) ? 0 : ENOENT;
}

std::string PosixFs::RealPath(std::string_view path) const {
  std::string posix;
  if (!drives_.ToPosix(path, &posix)) posix.clear();
  return posix;
}

Error PosixFs::ListDir(std::string_view dir, std::vector<DirEntry>* out) {
  out->clear();
  std::string posix;
  if (const Error err = Map(dir, &posix); err != 0) return err;
  const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    return err;
  }
  Error result = 0;
  for (;;) {
    errno = 0;
    const struct dirent* de = readdir(d);
    if (de == nullptr) {
      result = errno;
      break;
    }
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    DirEntry e;
    const Error err = StatAt(fd, n, n, de->d_type, &e);
    if (err == ENOENT) continue;  // removed since it was listed
    if (err != 0) {
      result = err;  // e.g. a folder that may be read but not searched
      break;
    }
    out->push_back(std::move(e));
  }
  closedir(d);
  if (result != 0) {
    out->clear();
    return result;
  }
  std::sort(out->begin(), out->end(), LessByName);
  return 0;
}

Error PosixFs::Stat(std::string_view path, DirEntry* out) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  return StatAt(AT_FDCWD, posix.c_str(), BaseName(posix), DT_UNKNOWN, out);
}

Error PosixFs::GetMode(std::string_view path, uint32_t* mode) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return errno;
  *mode = st.st_mode & 07777;
  return 0;
}

Error PosixFs::SetMode(std::string_view path, uint32_t mode) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  return chmod(posix.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

Error PosixFs::SetReadOnly(std::string_view path, bool read_only) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (mode == (st.st_mode & 07777)) return 0;
  return chmod(posix.c_str(), mode) == 0 ? 0 : errno;
}

Error PosixFs::CreateDirs(std::string_view dir) {
  std::string posix;
  if (const Error err = Map(dir, &posix); err != 0) return err;
  return MakeDirs(posix);
}

Error PosixFs::RemoveDir(std::string_view dir) {
  std::string posix;
  if (const Error err = Map(dir, &posix); err != 0) return err;
  if (rmdir(posix.c_str()) == 0) return 0;
  return errno == EEXIST ? ENOTEMPTY : errno;
}

Error PosixFs::DeleteFile(std::string_view path) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  return unlink(posix.c_str()) == 0 ? 0 : errno;
}

Error PosixFs::Rename(std::string_view from, std::string_view to, bool replace) {
  std::string src;
  std::string dst;
  if (const Error err = Map(from, &src); err != 0) return err;
  if (const Error err = Map(to, &dst); err != 0) return err;
  Error err;
  if (replace) {
    struct stat tst;
    struct stat sst;
    if (lstat(dst.c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
      // A folder is never replaced; renaming an entry onto itself (a change
      // of case on a file system that ignores case) is no replacement.
      const bool same = lstat(src.c_str(), &sst) == 0 && sst.st_dev == tst.st_dev &&
                        sst.st_ino == tst.st_ino && EqualsNoCase(src, dst);
      if (!same) return EEXIST;
    }
    err = rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
  } else {
    err = RenameNoReplace(src, dst);
    if (err == EEXIST && src != dst && EqualsNoCase(src, dst)) {
      struct stat tst;
      struct stat sst;
      if (lstat(src.c_str(), &sst) == 0 && lstat(dst.c_str(), &tst) == 0 && sst.st_dev == tst.st_dev &&
          sst.st_ino == tst.st_ino) {
        err = rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
      }
    }
  }
  if (err == EXDEV) return MoveAcross(src, dst, replace);
  return err;
}

Error PosixFs::GetTimes(std::string_view path, FileTimes* times) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return errno;
  times->access_ns = ToNs(st.st_atim);
  times->write_ns = ToNs(st.st_mtim);
  times->change_ns = ToNs(st.st_ctim);
  return 0;
}

Error PosixFs::SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  const struct timespec ts[2] = {FromNs(access_ns), FromNs(write_ns)};
  return utimensat(AT_FDCWD, posix.c_str(), ts, 0) == 0 ? 0 : errno;
}

Error PosixFs::VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  struct statvfs vfs;
  if (statvfs(posix.c_str(), &vfs) != 0) return errno;
  *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
}

Error PosixFs::OpenRead(std::string_view path, std::unique_ptr<File>* file) {
  file->reset();
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  int fd = -1;
  if (const Error err = OpenRegular(posix, O_RDONLY, 0, &fd); err != 0) return err;
  *file = std::make_unique<PosixFile>(fd);
  return 0;
}

Error PosixFs::OpenWrite(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  int flags = O_WRONLY;
  switch (mode) {
    case OpenMode::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case OpenMode::kTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OpenMode::kExisting:
      break;
  }
  int fd = -1;
  if (const Error err = OpenRegular(posix, flags, 0666, &fd); err != 0) return err;
  *file = std::make_unique<PosixFile>(fd);
  return 0;
}

Error PosixFs::CopyData(std::string_view src, std::string_view dst, const CopyProgress& progress) {
  std::string from;
  std::string to;
  if (const Error err = Map(src, &from); err != 0) return err;
  if (const Error err = Map(dst, &to); err != 0) return err;
  return CopyPosix(from, to, progress, false);
}

}  // namespace korvu::sys
