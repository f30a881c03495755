// The desktop's trash, as freedesktop.org lays it out, through GIO:
// the home trash for entries on the home file system, $topdir/.Trash/$uid
// or $topdir/.Trash-$uid on other volumes, with a .trashinfo file that
// holds the URL-encoded original path, so the desktop can restore it.
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sys/posix_fs.h"

namespace korvu::sys {

namespace {

Error FromGError(const GError* error) {
  if (error == nullptr || error->domain != G_IO_ERROR) return EIO;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
    case G_IO_ERROR_READ_ONLY: return EROFS;
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_FILENAME_TOO_LONG: return ENAMETOOLONG;
    case G_IO_ERROR_INVALID_FILENAME: return EINVAL;
    case G_IO_ERROR_BUSY: return EBUSY;
    case G_IO_ERROR_CANCELLED: return ECANCELED;
    default: return EIO;
  }
}

Error TrashWithGio(const std::string& posix) {
  // GIO trashes the path itself: a link goes to the trash as a link.
  GFile* file = g_file_new_for_path(posix.c_str());
  GError* error = nullptr;
  const gboolean ok = g_file_trash(file, nullptr, &error);
  Error result = 0;
  if (!ok) result = FromGError(error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(file);
  return result;
}

// The trash names its info file after the entry ("NAME.trashinfo", or
// "NAME.N.trashinfo" after a clash): a name longer than this leaves no room
// for that within the 255 bytes of a name.
constexpr size_t kLongestTrashedName = 255 - 10 - 12;
// What a shortened name keeps of the original, at most.
constexpr size_t kShortenedKeeps = 180;

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A free-looking short name for `name`: its start (cut at a character
// boundary), "~", a random tag, and its extension when that is short.
std::string ShortenedName(const std::string& name) {
  size_t keep = kShortenedKeeps;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string shortened = name.substr(0, keep);
  static std::mt19937_64 random{std::random_device{}()};
  char tag[16];
  snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(random()));
  shortened += tag;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > keep && name.size() - dot <= 16) shortened += name.substr(dot);
  return shortened;
}

// The folders where an info file of an entry of `dir` may be: the home
// trash and the trash folders at the top of dir's volume.
std::vector<std::string> InfoFolders(const std::string& dir) {
  std::vector<std::string> folders;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    folders.push_back(std::string(data_home) + "/Trash/info");
  } else if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.local/share/Trash/info");
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return folders;
  std::string top = dir;
  for (std::string up = DirName(top); up != top; up = DirName(top)) {
    struct stat above;
    if (stat(up.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    top = up;
  }
  const std::string uid = std::to_string(geteuid());
  const std::string root = top == "/" ? std::string() : top;
  folders.push_back(root + "/.Trash/" + uid + "/info");
  folders.push_back(root + "/.Trash-" + uid + "/info");
  return folders;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` as the file at `path`, by a new file renamed over it.
Error ReplaceSmallFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".korvu-new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
    const Error err = errno != 0 ? errno : EIO;
    unlink(temp.c_str());
    return err;
  }
  return 0;
}

// The info file of the entry trashed under `trashed_name` gets `original`
// as the last part of its path again. ENOENT when it cannot be found.
Error GiveBackOriginalName(const std::string& dir, const std::string& trashed_name, const std::string& original) {
  for (const std::string& folder : InfoFolders(dir)) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) continue;
    std::string found;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind(trashed_name + ".", 0) == 0 && name.size() > 10 &&
          name.compare(name.size() - 10, 10, ".trashinfo") == 0) {
        found = folder + "/" + name;
        break;
      }
    }
    closedir(d);
    if (found.empty()) continue;
    std::string info = ReadSmallFile(found);
    const size_t path_at = info.find("\nPath=");
    const size_t line_end = path_at == std::string::npos ? path_at : info.find('\n', path_at + 1);
    if (line_end == std::string::npos) return EINVAL;
    const size_t last_slash = info.rfind('/', line_end);
    const size_t name_at = last_slash != std::string::npos && last_slash > path_at ? last_slash + 1 : path_at + 6;
    char* escaped = g_uri_escape_string(original.c_str(), nullptr, FALSE);
    info.replace(name_at, line_end - name_at, escaped);
    g_free(escaped);
    return ReplaceSmallFile(found, info);
  }
  return ENOENT;
}

// An entry whose name is too long for the trash's info file goes to the
// trash under a shortened name; its info file keeps its original path, so
// that it is restored where and as it was.
Error TrashUnderShortenedName(const std::string& posix) {
  const std::string dir = DirName(posix);
  const std::string original = BaseName(posix);
  const std::string shortened = ShortenedName(original);
  const std::string moved = dir + "/" + shortened;
  if (renameat2(AT_FDCWD, posix.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) != 0) return errno;
  if (const Error err = TrashWithGio(moved); err != 0) {
    static_cast<void>(renameat2(AT_FDCWD, moved.c_str(), AT_FDCWD, posix.c_str(), RENAME_NOREPLACE));
    return err;
  }
  // In the trash by now: an info file that cannot be mended still restores
  // the entry, under its shortened name.
  static_cast<void>(GiveBackOriginalName(dir, shortened, original));
  return 0;
}

}  // namespace

Error PosixFs::Trash(std::string_view path) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
  const Error err = TrashWithGio(posix);
  if (err == 0 || BaseName(posix).size() <= kLongestTrashedName) return err;
  struct stat st;
  if (lstat(posix.c_str(), &st) != 0) return err;  // not there: GIO said why
  return TrashUnderShortenedName(posix);
}

}  // namespace korvu::sys
