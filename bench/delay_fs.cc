// korvu-delayfs: a FUSE pass-through that makes a local folder behave like
// a network share: every operation that would cross the network waits a
// fixed time before it is carried out. For the benchmarks only.
//
//   korvu-delayfs DELAY_US SOURCE MOUNTPOINT [FUSE options]
//
// DELAY_US is the wait per operation in microseconds. Waiting operations:
// getattr (and with it every lookup), opendir, readdir, open, create, read,
// write, rename, unlink, mkdir, rmdir, symlink, readlink, link, chmod,
// chown, truncate, utimens, fsync. The kernel keeps no entry or attribute
// cache (timeouts 0), so each of them reaches this process, as each
// reaches the server on a share without client caching. Requests are
// served by several threads (-o max_threads=N), so that waits overlap as
// round trips of independent requests do. Unmount with fusermount3 -u.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int g_root = -1;        // the source folder
long g_delay_us = 0;    // wait per operation

void Delay() {
  if (g_delay_us <= 0) return;
  timespec ts{g_delay_us / 1000000, (g_delay_us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The path below the source folder ("." for the top).
const char* Rel(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

int Status(int result) { return result < 0 ? -errno : 0; }

void* Init(fuse_conn_info*, fuse_config* cfg) {
  cfg->use_ino = 1;
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 0;
  cfg->kernel_cache = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Delay();
  if (fi != nullptr) return Status(fstat(static_cast<int>(fi->fh), st));
  return Status(fstatat(g_root, Rel(path), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) { return Status(faccessat(g_root, Rel(path), mask, 0)); }

int ReadLink(const char* path, char* buf, size_t size) {
  Delay();
  const ssize_t n = readlinkat(g_root, Rel(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  Delay();
  const int fd = openat(g_root, Rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    return -err;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  Delay();
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(dir);
  for (;;) {
    errno = 0;
    const dirent* de = readdir(dir);
    if (de == nullptr) return -errno;
    struct stat st {};
    st.st_ino = de->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(de->d_type));
    if (fill(buf, de->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) return 0;
  }
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int MkDir(const char* path, mode_t mode) {
  Delay();
  return Status(mkdirat(g_root, Rel(path), mode));
}

int Unlink(const char* path) {
  Delay();
  return Status(unlinkat(g_root, Rel(path), 0));
}

int RmDir(const char* path) {
  Delay();
  return Status(unlinkat(g_root, Rel(path), AT_REMOVEDIR));
}

int SymLink(const char* target, const char* path) {
  Delay();
  return Status(symlinkat(target, g_root, Rel(path)));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Delay();
  return Status(renameat2(g_root, Rel(from), g_root, Rel(to), flags));
}

int Link(const char* from, const char* to) {
  Delay();
  return Status(linkat(g_root, Rel(from), g_root, Rel(to), 0));
}

int ChMod(const char* path, mode_t mode, fuse_file_info* fi) {
  Delay();
  if (fi != nullptr) return Status(fchmod(static_cast<int>(fi->fh), mode));
  return Status(fchmodat(g_root, Rel(path), mode, 0));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  Delay();
  if (fi != nullptr) return Status(fchown(static_cast<int>(fi->fh), uid, gid));
  return Status(fchownat(g_root, Rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  Delay();
  if (fi != nullptr) return Status(ftruncate(static_cast<int>(fi->fh), size));
  const int fd = openat(g_root, Rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int result = Status(ftruncate(fd, size));
  close(fd);
  return result;
}

int UTimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
  Delay();
  if (fi != nullptr) return Status(futimens(static_cast<int>(fi->fh), tv));
  return Status(utimensat(g_root, Rel(path), tv, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Delay();
  const int fd = openat(g_root, Rel(path), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Delay();
  const int fd = openat(g_root, Rel(path), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  Delay();
  const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  Delay();
  const ssize_t n = pwrite(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char*, struct statvfs* st) { return Status(fstatvfs(g_root, st)); }

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int FSync(const char*, int data_only, fuse_file_info* fi) {
  Delay();
  const int fd = static_cast<int>(fi->fh);
  return Status(data_only != 0 ? fdatasync(fd) : fsync(fd));
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.access = Access;
  ops.readlink = ReadLink;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.mkdir = MkDir;
  ops.unlink = Unlink;
  ops.rmdir = RmDir;
  ops.symlink = SymLink;
  ops.rename = Rename;
  ops.link = Link;
  ops.chmod = ChMod;
  ops.chown = ChOwn;
  ops.truncate = Truncate;
  ops.utimens = UTimens;
  ops.create = Create;
  ops.open = Open;
  ops.read = Read;
  ops.write = Write;
  ops.statfs = StatFs;
  ops.release = Release;
  ops.fsync = FSync;
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: korvu-delayfs DELAY_US SOURCE MOUNTPOINT [FUSE options]\n");
    return 2;
  }
  char* end = nullptr;
  g_delay_us = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || g_delay_us < 0) {
    std::fprintf(stderr, "korvu-delayfs: DELAY_US must be a whole number of microseconds\n");
    return 2;
  }
  g_root = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_root < 0) {
    std::fprintf(stderr, "korvu-delayfs: cannot open %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  umask(0);
  // fuse_main gets the program name, the mount point and the options.
  std::vector<char*> args{argv[0]};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  const fuse_operations ops = Operations();
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
