#include "sys/posix_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>

#include "sys/small_sums.h"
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

// Gives a time left unchanged (UTIME_OMIT) the file's present value when
// the other one is set: exfat-fuse, among others, drops the whole change
// when one of the two is omitted, and every copy would keep the time of its
// making. `st` is the file's status, or null when it could not be read
// (the times then go as they are).
void FillOmittedTime(const struct stat* st, struct timespec ts[2]) {
  if (st == nullptr) return;
  if (ts[0].tv_nsec == UTIME_OMIT) ts[0] = st->st_atim;
  if (ts[1].tv_nsec == UTIME_OMIT) ts[1] = st->st_mtim;
}

// Exactly one of the two times is to stay as it is.
bool OneTimeOmitted(const struct timespec ts[2]) {
  return (ts[0].tv_nsec == UTIME_OMIT) != (ts[1].tv_nsec == UTIME_OMIT);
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

Error ReadFull(int fd, void* buf, size_t n, size_t* got, uint64_t* position = nullptr, uint64_t end = 0) {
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
    if (position != nullptr) {
      *position += static_cast<uint64_t>(r);
      // A short read that ends where the file ended when it was opened has
      // met the end: no further call is needed to find that out (a small
      // file is read in one call instead of two).
      if (done < n && *position == end) break;
    }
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

// Times and permission bits from a status.
FileTimes TimesOf(const struct stat& st) {
  FileTimes times;
  times.access_ns = ToNs(st.st_atim);
  times.write_ns = ToNs(st.st_mtim);
  times.change_ns = ToNs(st.st_ctim);
  times.mode = st.st_mode & 07777;
  times.uid = st.st_uid;
  times.gid = st.st_gid;
  times.links = static_cast<uint32_t>(st.st_nlink);
  times.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  return times;
}

Error FdTimes(int fd, FileTimes* times) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  *times = TimesOf(st);
  return 0;
}

// The extended attributes a copy carries: the user's own, and the POSIX
// ACLs, whose raw values carry the ACL without an ACL library.
bool IsCarriedAttribute(std::string_view name) {
  return name.substr(0, 5) == "user." || name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// Reads the carried attributes of one file through `list` (as listxattr:
// buffer, size) and `get` (as getxattr: name, buffer, size). A file system
// without extended attributes has none; an attribute removed meanwhile is
// left out.
template <typename List, typename Get>
Error ReadAttributes(List list, Get get, std::vector<ExtendedAttribute>* out) {
  out->clear();
  std::string names;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size <= 0) return size == 0 || errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;  // ERANGE: the list grew meanwhile
  }
  for (size_t pos = 0; pos < names.size();) {
    const std::string name(names.c_str() + pos);
    pos += name.size() + 1;
    if (!IsCarriedAttribute(name)) continue;
    ExtendedAttribute attribute{name, {}};
    bool present = true;
    for (;;) {
      const ssize_t size = get(name.c_str(), nullptr, 0);
      if (size < 0) {
        if (errno != ENODATA) return errno;
        present = false;
        break;
      }
      attribute.value.resize(static_cast<size_t>(size));
      const ssize_t got = get(name.c_str(), attribute.value.data(), attribute.value.size());
      if (got >= 0) {
        attribute.value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno == ENODATA) {
        present = false;
        break;
      }
      if (errno != ERANGE) return errno;
    }
    if (present) out->push_back(std::move(attribute));
  }
  return 0;
}

Error ReadFdAttributes(int fd, std::vector<ExtendedAttribute>* out) {
  return ReadAttributes([fd](char* buf, size_t size) { return flistxattr(fd, buf, size); },
                        [fd](const char* name, char* buf, size_t size) { return fgetxattr(fd, name, buf, size); },
                        out);
}

// Sets the attributes on an open file: the user's own first, the ACLs last
// (an ACL may take the owner's write permission, which setting the user's
// attributes needs). A file whose owner may not write gets that permission
// for the while. ENOTSUP when the file system holds some of them not (the
// others are set).
Error WriteFdAttributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
  if (attributes.empty()) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  const mode_t mode = st.st_mode & 07777;
  const bool lend_write = (mode & S_IWUSR) == 0;
  if (lend_write && fchmod(fd, mode | S_IWUSR) != 0) return errno;
  Error result = 0;
  bool acl_set = false;
  for (const bool acls : {false, true}) {
    for (const ExtendedAttribute& a : attributes) {
      if ((a.name.rfind("system.", 0) == 0) != acls) continue;
      if (fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) == 0) {
        acl_set = acl_set || acls;
        continue;
      }
      if (errno != ENOTSUP) {
        result = errno;
        break;
      }
      result = ENOTSUP;
    }
    if (result != 0 && result != ENOTSUP) break;
  }
  // An ACL that was set gives the file its own permission bits.
  if (lend_write && !acl_set && fchmod(fd, mode) != 0 && result == 0) result = errno;
  return result;
}

class PosixFile : public File {
 public:
  // `size` is the file's size when it was opened, when known (-1 when not):
  // a read that stops short exactly there needs no call to find the end.
  explicit PosixFile(int fd, int64_t size = -1) : fd_(fd), end_(size) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Error Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return EBADF;
    if (end_ < 0) return ReadFull(fd_, buf, n, got);
    return ReadFull(fd_, buf, n, got, &position_, static_cast<uint64_t>(end_));
  }
  Error Write(const void* buf, size_t n) override {
    if (fd_ < 0) return EBADF;
    return WriteFull(fd_, buf, n);
  }
  Error Seek(uint64_t offset) override {
    if (fd_ < 0) return EBADF;
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
    position_ = offset;
    return 0;
  }
  Error Size(uint64_t* size) override {
    if (fd_ < 0) return EBADF;
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  Error GetTimes(FileTimes* times) override {
    if (fd_ < 0) return EBADF;
    return FdTimes(fd_, times);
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
  int64_t end_;
  uint64_t position_ = 0;
};

// A file with holes: fewer blocks on its disk than its size needs (a
// little slack, as small files may take less than their size where the
// file system keeps them inline).
bool HasHoles(const struct stat& st) {
  constexpr off_t kSlack = 64 * 1024;
  return st.st_size > kSlack && static_cast<off_t>(st.st_blocks) * 512 + kSlack < st.st_size;
}

// Copies the byte range [from, to) of `in` to the same place in `out`.
Error CopyRange(int in, int out, off_t from, off_t to, CopyStage* stage) {
  off_t in_pos = from;
  off_t out_pos = from;
  while (in_pos < to) {
    const size_t want = static_cast<size_t>(std::min<off_t>(to - in_pos, static_cast<off_t>(kRangeChunk)));
    const ssize_t n = copy_file_range(in, &in_pos, out, &out_pos, want, 0);
    if (n > 0) continue;
    if (n == 0) return 0;  // the source ended early: it shrank meanwhile
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) *stage = CopyStage::kWriteTarget;
      return errno;
    }
    // Not offered here: this part by read and write.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!buf) return ENOMEM;
    while (in_pos < to) {
      const size_t chunk = static_cast<size_t>(std::min<off_t>(to - in_pos, static_cast<off_t>(kBufferSize)));
      const ssize_t got = pread(in, buf.get(), chunk, in_pos);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *stage = CopyStage::kReadSource;
        return errno;
      }
      if (got == 0) return 0;
      for (ssize_t put = 0; put < got;) {
        const ssize_t w = pwrite(out, buf.get() + put, static_cast<size_t>(got - put), in_pos + put);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          *stage = CopyStage::kWriteTarget;
          return errno;
        }
        put += w;
      }
      in_pos += got;
    }
  }
  return 0;
}

// Copies a file with holes part by part (SEEK_DATA, SEEK_HOLE), so that
// its copy has the same holes instead of blocks of zeros, then gives the
// copy the source's size. EINVAL when the source's file system cannot say
// where its data is (then nothing was written).
Error CopyDataParts(int in, int out, uint64_t total, const CopyProgress& progress, CopyStage* stage) {
  const off_t size = static_cast<off_t>(total);
  off_t pos = 0;
  while (pos < size) {
    const off_t data = lseek(in, pos, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) return pos == 0 ? EINVAL : errno;
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) return errno;
    hole = std::min(hole, size);
    if (data >= hole) break;
    if (const Error err = CopyRange(in, out, data, hole, stage); err != 0) return err;
    pos = hole;
    if (progress && !progress(static_cast<uint64_t>(pos), total)) return ECANCELED;
  }
  if (ftruncate(out, size) != 0) {
    *stage = CopyStage::kWriteTarget;
    return errno;
  }
  if (progress && !progress(total, total)) return ECANCELED;
  return 0;
}

// Copies the data of an open regular file into an open empty one: reflink,
// else copy_file_range, else read/write. `total` is the source's size. On
// failure `*stage` (optional) says which side failed where that is known:
// an input/output error of copy_file_range, which may come from either
// side, is followed by read/write for the rest, which tells.
//
// A file system that has no reflinks at all is remembered (by device), so
// the attempt costs one system call per file system, not one per file.
Error CopyFds(int in, int out, const struct stat& source, const CopyProgress& progress,
              CopyStage* stage = nullptr) {
  const dev_t in_dev = source.st_dev;
  const uint64_t total = static_cast<uint64_t>(source.st_size);
  CopyStage unused;
  if (stage == nullptr) stage = &unused;
  *stage = CopyStage::kUnknown;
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
  if (HasHoles(source)) {
    const Error err = CopyDataParts(in, out, total, progress, stage);
    if (err != EINVAL) return err;  // EINVAL: holes cannot be found here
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
      if (err == EIO) {
        use_range = false;  // the rest by read and write, which says which side fails
        break;
      }
      if (err == ENOSPC || err == EDQUOT || err == EFBIG) *stage = CopyStage::kWriteTarget;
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
    // A transfer that stops short of what was asked exactly at the size the
    // source had when it was opened has met the end of the file: no further
    // call is needed to find that out (most files take one call).
    if (done == total && static_cast<size_t>(n) < kRangeChunk) break;
  }
  if (use_range) return 0;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
  if (!buf) return ENOMEM;
  for (;;) {
    size_t got = 0;
    if (const Error err = ReadFull(in, buf.get(), kBufferSize, &got); err != 0) {
      *stage = CopyStage::kReadSource;
      return err;
    }
    if (got == 0) break;
    if (const Error err = WriteFull(out, buf.get(), got); err != 0) {
      *stage = CopyStage::kWriteTarget;
      return err;
    }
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
  Error err = CopyFds(in, out, st, progress);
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

// Renames a file over whatever file is at `to`; a folder there is never
// replaced (rename(2) refuses to put a file over a folder).
Error RenameOver(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno == EISDIR ? EEXIST : errno;
}

// How this process can give a file made without a name (O_TMPFILE) a name.
enum LinkMethod : int {
  kLinkUnknown,    // not found out yet
  kLinkEmptyPath,  // linkat(fd, "", AT_EMPTY_PATH): privileged, or kernel 6.10 and later
  kLinkProc,       // linkat of /proc/self/fd/N, following it
  kLinkNone,       // neither: new files get a temporary name
};
std::atomic<int> g_link_method{kLinkUnknown};

Error LinkFd(int fd, const std::string& to, int how) {
  if (how == kLinkEmptyPath) return linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  char proc[48];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Finds out how to name a file made without a name in `dir`, by making a
// second, empty one there and naming it `probe` for a moment (a file that
// had a name once cannot be linked again, so the probe is never the file
// that is to be kept). kLinkUnknown when the answer is open (the name was
// taken, or an error that says nothing about the method).
int ProbeLinkMethod(const std::string& dir, const std::string& probe) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return kLinkUnknown;
  int result = kLinkNone;
  for (int how : {kLinkEmptyPath, kLinkProc}) {
    const Error err = LinkFd(fd, probe, how);
    if (err == 0) {
      unlink(probe.c_str());
      result = how;
      break;
    }
    // A refused form fails with ENOENT (a security module's refusal with
    // EPERM or EACCES); /proc may be missing.
    if (err != ENOENT && err != EPERM && err != EACCES) {
      result = kLinkUnknown;
      break;
    }
  }
  close(fd);
  return result;
}

// File systems whose new files may be made without a name: local ones that
// offer O_TMPFILE and report no write errors at close (which a file without
// a name could not be closed for before it is linked). They are the local
// disk file systems of OnLocalDisk too.
bool IsUnnamedFriendly(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// A new file of PosixFs (see NewFile). Made without a name (kUnnamed),
// under the temporary name (kNamed), or under the target's own name
// (kInPlace, for measurements only).
class PosixNewFile : public NewFile {
 public:
  enum class Kind { kUnnamed, kNamed, kInPlace };

  PosixNewFile(int fd, Kind kind, int link, std::string target, std::string temp)
      : fd_(fd), kind_(kind), link_(link), target_(std::move(target)), temp_(std::move(temp)) {}
  ~PosixNewFile() override { Discard(); }

  int fd() const { return fd_; }
  Kind kind() const { return kind_; }
  // The file carries kPendingCopyMark, to drop before it takes its name.
  void set_marked(bool marked) { marked_ = marked; }

  Error Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (const Error err = Open(); err != 0) return err;
    return ReadFull(fd_, buf, n, got);
  }
  Error Write(const void* buf, size_t n) override {
    if (const Error err = Open(); err != 0) return err;
    return WriteFull(fd_, buf, n);
  }
  Error Seek(uint64_t offset) override {
    if (const Error err = Open(); err != 0) return err;
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }
  Error Size(uint64_t* size) override {
    if (const Error err = Open(); err != 0) return err;
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  Error GetTimes(FileTimes* times) override {
    if (const Error err = Open(); err != 0) return err;
    return FdTimes(fd_, times);
  }
  Error Sync() override {
    if (const Error err = Open(); err != 0) return err;
    return fsync(fd_) != 0 ? errno : 0;
  }
  // A file without a name stays open: closing it would lose it. The file
  // systems where such files are made report no write errors at close.
  Error Close() override {
    if (kind_ == Kind::kUnnamed || fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) != 0 ? errno : 0;
  }
  Error SetTimes(int64_t access_ns, int64_t write_ns) override {
    if (done_) return EBADF;
    if (owing_) {
      if (access_ns != kTimeOmit) owed_access_ns_ = access_ns;
      if (write_ns != kTimeOmit) owed_write_ns_ = write_ns;
      owed_ = true;
      access_ns = write_ns = placeholder_ns_;
    }
    struct timespec ts[2] = {FromNs(access_ns), FromNs(write_ns)};
    if (OneTimeOmitted(ts)) {
      struct stat st;
      const bool known = fd_ >= 0 ? fstat(fd_, &st) == 0 : stat(Name().c_str(), &st) == 0;
      FillOmittedTime(known ? &st : nullptr, ts);
    }
    if (fd_ >= 0) return futimens(fd_, ts) == 0 ? 0 : errno;
    return utimensat(AT_FDCWD, Name().c_str(), ts, 0) == 0 ? 0 : errno;
  }
  Error SetMode(uint32_t mode) override {
    if (done_) return EBADF;
    const mode_t m = static_cast<mode_t>(mode & 07777);
    if (fd_ >= 0) return fchmod(fd_, m) == 0 ? 0 : errno;
    return chmod(Name().c_str(), m) == 0 ? 0 : errno;
  }

  void OweTimes(int64_t placeholder_ns) override {
    owing_ = placeholder_ns != kTimeOmit;
    placeholder_ns_ = placeholder_ns;
    owed_ = false;
    owed_access_ns_ = owed_write_ns_ = kTimeOmit;
  }
  bool OwedTimes(int64_t* access_ns, int64_t* write_ns) const override {
    if (!owed_) return false;
    *access_ns = owed_access_ns_;
    *write_ns = owed_write_ns_;
    return true;
  }

  Error SetOwner(uint32_t uid, uint32_t gid) override {
    if (done_) return EBADF;
    if (fd_ >= 0) return fchown(fd_, uid, gid) == 0 ? 0 : errno;
    return lchown(Name().c_str(), uid, gid) == 0 ? 0 : errno;
  }

  Error SetExtendedAttributes(const std::vector<ExtendedAttribute>& attributes) override {
    if (done_) return EBADF;
    if (attributes.empty()) return 0;
    if (const Error err = Open(); err != 0) return err;
    return WriteFdAttributes(fd_, attributes);
  }

  Error Commit(bool replace) override {
    if (done_) return EBADF;
    switch (kind_) {
      case Kind::kInPlace:
        if (const Error err = Close(); err != 0) return err;
        break;
      case Kind::kNamed: {
        if (const Error err = Close(); err != 0) return err;
        // A copy in place that kept the mark would still be an ordinary
        // file (only temporary names are asked about): not worth failing.
        if (marked_) static_cast<void>(lremovexattr(temp_.c_str(), kPendingCopyMark));
        const Error err = replace ? RenameOver(temp_, target_) : RenameNoReplace(temp_, target_);
        if (err != 0) return err;
        break;
      }
      case Kind::kUnnamed:
        if (const Error err = replace ? LinkOver() : LinkFd(fd_, target_, link_); err != 0) return err;
        break;
    }
    done_ = true;
    if (fd_ >= 0) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) return errno;
    }
    return 0;
  }

  void Discard() override {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (kind_ != Kind::kUnnamed) unlink(Name().c_str());
  }

 private:
  // The name the file has now (none for an unnamed one).
  const std::string& Name() const { return kind_ == Kind::kInPlace ? target_ : temp_; }

  // Reopens a named file that Close has closed.
  Error Open() {
    if (fd_ >= 0) return 0;
    if (done_ || kind_ == Kind::kUnnamed) return EBADF;
    const int fd = open(Name().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
  }

  // A link cannot replace: the file gets the temporary name first (another
  // free one if that is taken), which is then renamed over the target.
  Error LinkOver() {
    std::string name = temp_;
    Error err = LinkFd(fd_, name, link_);
    for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
      name = TempNameBeside(target_);
      err = LinkFd(fd_, name, link_);
    }
    if (err != 0) return err;
    err = RenameOver(name, target_);
    if (err != 0) unlink(name.c_str());
    return err;
  }

  int fd_;
  const Kind kind_;
  const int link_;
  const std::string target_;
  const std::string temp_;
  bool done_ = false;  // committed or discarded
  bool marked_ = false;
  // OweTimes: SetTimes sets the placeholder and keeps what it was asked.
  bool owing_ = false;
  bool owed_ = false;
  int64_t placeholder_ns_ = kTimeOmit;
  int64_t owed_access_ns_ = kTimeOmit;
  int64_t owed_write_ns_ = kTimeOmit;
};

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

// Every folder is made closed: a copy of a private folder must never be
// readable by others, not even until its own mode is given to it.
Error MakeDirs(const std::string& p) {
  if (mkdir(p.c_str(), 0700) == 0) return 0;
  Error err = errno;
  if (err == ENOENT) {
    const std::string parent = DirName(p);
    if (parent == p) return err;
    if (const Error perr = MakeDirs(parent); perr != 0) return perr;
    if (mkdir(p.c_str(), 0700) == 0) return 0;
    err = errno;
  }
  if (err == EEXIST) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return ENOTDIR;
  }
  return err;
}

// Read while the program starts, before any thread could create a file:
// umask() can only be read by setting it.
const mode_t kUmaskAtStart = [] {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}();

}  // namespace

uint32_t OpenFolderMode() { return 0777 & ~kUmaskAtStart; }

PosixFs::PosixFs(const DriveMap& drives) : drives_(drives) {
  // For tests and measurements of the path that file systems without
  // unnamed files take.
  const char* method = std::getenv("KORVU_NEW_FILES");
  if (method != nullptr && std::strcmp(method, "named") == 0) new_file_method_ = NewFileMethod::kNamed;
}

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
  times->mode = st.st_mode & 07777;
  return 0;
}

Error PosixFs::SetTimes(std::string_view path, int64_t access_ns, int64_t write_ns) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  struct timespec ts[2] = {FromNs(access_ns), FromNs(write_ns)};
  if (OneTimeOmitted(ts)) {
    struct stat st;
    FillOmittedTime(stat(posix.c_str(), &st) == 0 ? &st : nullptr, ts);
  }
  return utimensat(AT_FDCWD, posix.c_str(), ts, 0) == 0 ? 0 : errno;
}

Error PosixFs::SyncVolume(std::string_view path) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  const Error err = syncfs(fd) == 0 ? 0 : errno;
  close(fd);
  return err;
}

bool MayKeepOwners() {
  static const bool root = geteuid() == 0;
  return root;
}

bool OwnedByThisProcess(uint32_t uid, uint32_t gid) {
  static const uid_t euid = geteuid();
  static const gid_t egid = getegid();
  return uid == euid && gid == egid;
}

namespace {

// The groups of user `uid` (its own group `gid` first), from the user
// database; just `gid` for an id without an account.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t gid) {
  std::vector<gid_t> groups{gid};
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return groups;
  int count = 64;
  groups.resize(static_cast<size_t>(count));
  if (getgrouplist(pw.pw_name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw.pw_name, gid, groups.data(), &count) < 0) return {gid};
  }
  groups.resize(static_cast<size_t>(count));
  return groups;
}

// Whether user `uid` (group `gid`) may open `posix` for reading, asked in a
// child process that takes those ids: only system calls there, as a child
// of a process with threads may make.
bool UserMayRead(uid_t uid, gid_t gid, const std::string& posix) {
  const std::vector<gid_t> groups = GroupsOf(uid, gid);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(2);
    }
    const int fd = open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool LinkOwnerMayFollow(const std::string& posix) {
  struct stat link;
  struct stat target;
  if (lstat(posix.c_str(), &link) != 0 || stat(posix.c_str(), &target) != 0) return false;
  if (link.st_uid == 0) return true;
  if (S_ISDIR(target.st_mode)) return target.st_uid == link.st_uid;
  return UserMayRead(link.st_uid, link.st_gid, posix);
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

namespace {

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

// A kept answer for the volume, if any.
bool KnownForVolume(std::mutex& mutex, const std::vector<std::pair<uint64_t, bool>>& known, uint64_t volume,
                    bool* answer) {
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [dev, value] : known) {
    if (dev == volume) {
      *answer = value;
      return true;
    }
  }
  return false;
}

// A folder whose own flag folds case (ext4 and F2FS set it per folder).
bool FolderFoldsCase(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool folds = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  close(fd);
  return folds;
}

// File systems that ignore case throughout, told by their type.
bool TypeIgnoresCase(const struct statfs& fs) {
  constexpr uint64_t kExfat = 0x2011BAB0;
  constexpr uint64_t kNtfs = 0x5346544E;
  constexpr uint64_t kNtfs3 = 0x7366746E;
  constexpr uint64_t kCifs = 0xFF534D42;
  constexpr uint64_t kSmb2 = 0xFE534D42;
  const uint64_t type = static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type));
  return type == MSDOS_SUPER_MAGIC || type == kExfat || type == kNtfs || type == kNtfs3 || type == kCifs ||
         type == kSmb2;
}

// Makes a probe file in `dir` and looks it up in the other case. False
// when the folder takes no new file (nothing can be told then).
bool ProbeIgnoresCase(const std::string& dir, bool* ignores) {
  const std::string stem = std::string(kProbeNamePrefix) + std::to_string(getpid());
  const std::string lower = dir + "/" + stem + "-case";
  std::string upper = dir + "/";
  for (const char c : stem + "-case") upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  struct stat other;
  if (lstat(upper.c_str(), &other) == 0) return false;  // a stray name: no clean probe
  const int fd = open(lower.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  // Not by inode: FUSE file systems may number one file per name asked.
  *ignores = lstat(upper.c_str(), &other) == 0 && S_ISREG(other.st_mode);
  (void)unlink(lower.c_str());  // a probe left behind is harmless and hidden
  return true;
}

}  // namespace

Error PosixFs::IgnoresCase(std::string_view dir, bool* ignores) {
  *ignores = false;
  std::string posix;
  if (const Error err = Map(dir, &posix); err != 0) return err;
  if (FolderFoldsCase(posix)) {
    *ignores = true;
    return 0;
  }
  struct statfs fs;
  if (statfs(posix.c_str(), &fs) != 0) return errno;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return errno;
  const uint64_t volume = static_cast<uint64_t>(st.st_dev);
  if (KnownForVolume(case_mutex_, case_by_volume_, volume, ignores)) return 0;
  bool answer = TypeIgnoresCase(fs);
  // A file system that folds case per folder (ext4) was asked above; only
  // an answer that holds for the whole volume is kept.
  if (!answer && fs.f_type == EXT4_SUPER_MAGIC) return 0;
  if (!answer && !ProbeIgnoresCase(posix, &answer)) return 0;
  std::lock_guard<std::mutex> lock(case_mutex_);
  case_by_volume_.emplace_back(volume, answer);
  *ignores = answer;
  return 0;
}

namespace {

// Makes a probe file in `dir`, gives it a time of whole seconds and reads
// it back. False when the folder takes no new file (nothing told then).
bool ProbeKeepsTimes(const std::string& dir, bool* keeps) {
  constexpr time_t kProbeSeconds = 981'173'106;  // 2001-02-03 04:05:06 UTC, even
  const std::string name = dir + "/" + std::string(kProbeNamePrefix) + std::to_string(getpid()) + "-time";
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const struct timespec ts[2] = {{kProbeSeconds, 0}, {kProbeSeconds, 0}};
  const bool set = futimens(fd, ts) == 0;
  close(fd);
  struct stat st;
  const bool read = set && stat(name.c_str(), &st) == 0;
  (void)unlink(name.c_str());  // a probe left behind is harmless and hidden
  if (!read) return false;
  const time_t off = st.st_mtim.tv_sec - kProbeSeconds;
  *keeps = off >= -2 && off <= 2;  // FAT keeps two-second steps
  return true;
}

}  // namespace

Error PosixFs::KeepsTimes(std::string_view dir, bool* keeps) {
  *keeps = true;
  std::string posix;
  if (const Error err = Map(dir, &posix); err != 0) return err;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return errno;
  const uint64_t volume = static_cast<uint64_t>(st.st_dev);
  if (KnownForVolume(case_mutex_, times_by_volume_, volume, keeps)) return 0;
  bool answer = true;
  if (!ProbeKeepsTimes(posix, &answer)) return 0;
  std::lock_guard<std::mutex> lock(case_mutex_);
  times_by_volume_.emplace_back(volume, answer);
  *keeps = answer;
  return 0;
}

Error PosixFs::OpenRead(std::string_view path, std::unique_ptr<File>* file) {
  file->reset();
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  int fd = -1;
  struct stat st;
  if (const Error err = OpenRegular(posix, O_RDONLY, 0, &fd, &st); err != 0) return err;
  *file = std::make_unique<PosixFile>(fd, static_cast<int64_t>(st.st_size));
  return 0;
}

void PosixFs::SumSmallFiles(std::vector<SmallSum>& files) {
  std::vector<std::string> posix(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (Map(files[i].path, &posix[i]) != 0) posix[i].clear();
  }
  SumSmallPosixFiles(posix, files);
}

Error PosixFs::OpenWrite(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  int flags = O_WRONLY;
  switch (mode) {
    case OpenMode::kCreateNew:
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;  // a link in the way is "exists", never followed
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

bool PosixFs::UnnamedAllowedIn(const std::string& dir) {
  std::lock_guard<std::mutex> lock(folder_mutex_);
  if (dir == folder_) return folder_allows_;
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;  // the named open says why
  folder_ = dir;
  folder_allows_ = IsUnnamedFriendly(fs);
  return folder_allows_;
}

void PosixFs::RefuseUnnamedIn(const std::string& dir) {
  std::lock_guard<std::mutex> lock(folder_mutex_);
  folder_ = dir;
  folder_allows_ = false;
}

Error PosixFs::MakeNewFile(const std::string& target, const std::string& temp, uint32_t mode,
                           std::unique_ptr<NewFile>* file, int* fd_out) {
  const mode_t perm = static_cast<mode_t>(mode & 07777);
  using Kind = PosixNewFile::Kind;
  const NewFileMethod method = new_file_method_;
  if (method == NewFileMethod::kInPlace) {
    const int fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, perm);
    if (fd < 0) return errno;
    *fd_out = fd;
    *file = std::make_unique<PosixNewFile>(fd, Kind::kInPlace, kLinkNone, target, temp);
    return 0;
  }
  int link = method == NewFileMethod::kUnnamedByProc ? kLinkProc : g_link_method.load();
  if (method != NewFileMethod::kNamed && link != kLinkNone) {
    const std::string dir = DirName(target);
    if (UnnamedAllowedIn(dir)) {
      const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, perm);
      if (fd >= 0) {
        if (link == kLinkUnknown) {
          link = ProbeLinkMethod(dir, temp);
          if (link != kLinkUnknown) g_link_method.store(link);
        }
        if (link == kLinkEmptyPath || link == kLinkProc) {
          *fd_out = fd;
          *file = std::make_unique<PosixNewFile>(fd, Kind::kUnnamed, link, target, temp);
          return 0;
        }
        close(fd);  // no way to name it: a named file instead
      } else {
        const int err = errno;
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOSYS) return err;
        RefuseUnnamedIn(dir);
      }
    }
  }
  int fd;
  do {
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *fd_out = fd;
  auto named = std::make_unique<PosixNewFile>(fd, Kind::kNamed, kLinkNone, target, temp);
  // Where the file system keeps no extended attributes the file cannot be
  // told from a user's file of such a name, and a crash leaves it as one.
  named->set_marked(fsetxattr(fd, kPendingCopyMark, "1", 1, 0) == 0);
  *file = std::move(named);
  return 0;
}

Error PosixFs::CreateNewFile(std::string_view target, std::string_view temp, uint32_t mode,
                             std::unique_ptr<NewFile>* file) {
  file->reset();
  std::string to;
  std::string tmp;
  if (const Error err = Map(target, &to); err != 0) return err;
  if (const Error err = Map(temp, &tmp); err != 0) return err;
  int fd = -1;
  return MakeNewFile(to, tmp, mode, file, &fd);
}

Error PosixFs::CopyToNewFile(std::string_view src, std::string_view target, std::string_view temp,
                             const CopyProgress& progress, CopyFacts* facts, std::unique_ptr<NewFile>* file) {
  file->reset();
  *facts = CopyFacts();
  std::string from;
  std::string to;
  std::string tmp;
  if (const Error err = Map(src, &from); err != 0) {
    facts->failed_at = CopyStage::kOpenSource;
    return err;
  }
  if (const Error err = Map(target, &to); err != 0) return err;
  if (const Error err = Map(temp, &tmp); err != 0) return err;
  int in = -1;
  struct stat st;
  if (const Error err = OpenRegular(from, O_RDONLY, 0, &in, &st); err != 0) {
    facts->failed_at = CopyStage::kOpenSource;
    return err;
  }
  facts->source = TimesOf(st);
  facts->source_size = static_cast<uint64_t>(st.st_size);
  // Read-ahead advice pays only for files larger than the default window.
  if (st.st_size >= (1 << 20)) posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<NewFile> out;
  int out_fd = -1;
  Error err = MakeNewFile(to, tmp, st.st_mode & 0777, &out, &out_fd);
  if (err != 0) facts->failed_at = CopyStage::kCreateTarget;
  if (err == 0) err = CopyFds(in, out_fd, st, progress, &facts->failed_at);
  if (err == 0) {
    struct stat after;
    if (fstat(in, &after) == 0) {
      facts->source_changed = after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                              after.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
    }
    std::vector<ExtendedAttribute> attributes;
    if (ReadFdAttributes(in, &attributes) == 0) {
      // An attribute the source will not give up is not copied, as cp
      // leaves it; one the new file refuses fails the copy.
      err = WriteFdAttributes(out_fd, attributes);
      if (err == ENOTSUP) {
        facts->attributes_dropped = true;
        err = 0;
      }
      if (err != 0) facts->failed_at = CopyStage::kWriteTarget;
    }
  }
  close(in);
  if (err != 0) {
    if (out) out->Discard();
    return err;
  }
  if (static_cast<PosixNewFile*>(out.get())->kind() == PosixNewFile::Kind::kNamed) {
    if (err = out->Close(); err != 0) {
      facts->failed_at = CopyStage::kWriteTarget;
      out->Discard();
      return err;
    }
  }
  *file = std::move(out);
  return 0;
}

Error PosixFs::GetExtendedAttributes(std::string_view path, std::vector<ExtendedAttribute>* attributes) {
  attributes->clear();
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  const char* p = posix.c_str();
  return ReadAttributes([p](char* buf, size_t size) { return listxattr(p, buf, size); },
                        [p](const char* name, char* buf, size_t size) { return getxattr(p, name, buf, size); },
                        attributes);
}

bool OnLocalDisk(const std::string& posix) {
  struct statfs fs;
  return statfs(posix.c_str(), &fs) == 0 && IsUnnamedFriendly(fs);
}

}  // namespace korvu::sys
