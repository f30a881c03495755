// Small questions about one path that the preview and execution both ask:
// does a file exist, is a folder empty, how many files does a tree hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "sys/fs.h"

namespace korvu::preview {

// True when `path` is a folder that lists no entry at all. A folder that
// cannot be listed (missing, denied) counts as not empty.
bool IsEmptyFolder(sys::Fs& fs, std::string_view path);

// The files of every kind in the folder `path` and all its subfolders
// (hidden ones included): what deleting the folder takes with it. Folders
// reached through a link are not entered; folders that cannot be listed
// count nothing.
int64_t CountFilesInTree(sys::Fs& fs, std::string_view path);

// True when a file of any kind (not a folder) exists at `path`, hidden,
// system entries and broken links included.
bool FileExistsAnyKind(sys::Fs& fs, std::string_view path);

// True when the folder `outer` is the folder `inner` or holds it: by name
// (without regard to case) or on disk, where `outer` is `inner` or a folder
// above it by device and inode, so that two names for one folder (a drive
// letter and the path it maps to) are caught. A safety question: a folder
// that cannot be asked about holds nothing on disk.
bool FolderHoldsFolder(sys::Fs& fs, std::string_view outer, std::string_view inner);

}  // namespace korvu::preview
