// What a two-way sync remembers of a folder pair between its runs: for each
// file the two folders held alike when a run ended without an error, its
// path below the folders, its size and its modification time on each side.
// The next preview tells by it what changed on which side since then.
//
// One state file per folder pair lives in the user's state folder
// ($XDG_STATE_HOME/korvu, else ~/.local/state/korvu), never inside the
// synced folders. The file is binary: a header with a format version and
// both folders, the records in ascending path order (each path stored as
// the length it shares with the path before it and the rest), and a CRC-32
// of everything before it. It is written to a new file, flushed and renamed
// over the old one, so a crash leaves the old state or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::app {

// One file as the last sync left it on both sides.
struct SyncRecord {
  std::string_view path;  // below the folder pair, folders joined by "\"
  uint64_t size = 0;      // the same on both sides
  int64_t left_mtime_ns = 0;
  int64_t right_mtime_ns = 0;
};

// The records of one folder pair, looked up by path. All paths live in one
// buffer, so a million records cost a few tens of MB.
class SyncState {
 public:
  // Adds a record (in any order; Finish sorts). False when the buffer is
  // full (4 GiB of paths).
  bool Add(std::string_view path, uint64_t size, int64_t left_mtime_ns, int64_t right_mtime_ns);
  // Sorts the records by path (bytes) and keeps the first of equal paths.
  void Finish();
  // The record of `path`; false when there is none. Only after Finish.
  bool Find(std::string_view path, SyncRecord* record) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  SyncRecord At(size_t i) const;
  void Clear();
  void Reserve(size_t records, size_t path_bytes);

 private:
  struct Entry {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint64_t size = 0;
    int64_t left_ns = 0;
    int64_t right_ns = 0;
  };
  std::string_view PathOf(const Entry& e) const { return std::string_view(paths_).substr(e.offset, e.length); }

  std::string paths_;
  std::vector<Entry> entries_;
  bool sorted_ = true;
};

// The format version a state file carries; files of other versions are not
// read (the pair is then synced as on its first run).
inline constexpr uint32_t kSyncStateVersion = 1;

// The state file's bytes for the pair `left` and `right` (drive form, no
// trailing backslash). `state` must be finished.
std::string EncodeSyncState(std::string_view left, std::string_view right, const SyncState& state);
// Reads a state file's bytes. False when they are not a state file of this
// version, are damaged, or belong to another folder pair.
bool DecodeSyncState(std::string_view bytes, std::string_view left, std::string_view right, SyncState* state);

// The user's state folder for sync states, in drive form without trailing
// backslash: $XDG_STATE_HOME/korvu when that is a full path, else
// $HOME/.local/state/korvu; empty when neither can be told.
std::string SyncStateFolder(const sys::DriveMap& drives);
// The name of the pair's state file: the last names of both folders (only
// letters, digits, ".", "-" and "_" kept) and a 64-bit hash of both full
// paths, as "Docs~Docs-Copy~0123456789abcdef.sync".
std::string SyncStateFileName(std::string_view left, std::string_view right);

// Reads the state of the pair from `folder`. ENOENT when the pair has none;
// EBADMSG when the file is not one this version can use (damaged, another
// version, another pair); another error when it could not be read.
[[nodiscard]] sys::Error LoadSyncState(sys::Fs& fs, std::string_view folder, std::string_view left,
                                       std::string_view right, SyncState* state);
// Writes the state of the pair into `folder` (made when missing): to a new
// file, flushed, then renamed over the old one.
[[nodiscard]] sys::Error SaveSyncState(sys::Fs& fs, std::string_view folder, std::string_view left,
                                       std::string_view right, const SyncState& state);

}  // namespace korvu::app
