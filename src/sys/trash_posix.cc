// The desktop's trash, as freedesktop.org lays it out, through GIO:
// the home trash for entries on the home file system, $topdir/.Trash/$uid
// or $topdir/.Trash-$uid on other volumes, with a .trashinfo file that
// holds the URL-encoded original path, so the desktop can restore it.
#include <gio/gio.h>

#include <cerrno>
#include <string>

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

}  // namespace

Error PosixFs::Trash(std::string_view path) {
  std::string posix;
  if (const Error err = Map(path, &posix); err != 0) return err;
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

}  // namespace korvu::sys
