/*
 * Keeps a folder pair's sync records in a compact binary file and reads them back. EncodeSyncState
 * writes the magic, the version, both folders and the record count, then one record per path:
 * shared-prefix length, the rest of the path, the size, the zigzagged left time and the zigzagged
 * right-minus-left delta, then a CRC-32 of all that. DecodeSyncState checks the magic and CRC
 * before parsing with Reader, and ReadRecords rebuilds each path into SyncState through Add.
 * SyncState holds every path in one string and indexes it by offset and length; Find needs Finish
 * to have sorted the entries first.
 */
#include "app/sync_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "sys/crc32.h"
#include "sys/encoding.h"
#include "sys/paths.h"

namespace korvu::app {
namespace {

// Decoding rejects any bytes that do not begin with this tag.
constexpr std::string_view kMagic = "KORVUSYN";

// --- Writing --------------------------------------------------------------

void PutVarint(std::string& out, uint64_t v) {
  // Seven bits per byte, lowest first, with the high bit set while more bytes follow: 300 becomes
  // 0xAC 0x02.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Maps signed to unsigned so small magnitudes stay short in a varint: 0→0, -1→1, 1→2, -2→3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// Inverse of ZigZag: 3 → (3>>1)=1 XOR all-ones = -2.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Length first, with no terminator, so the text may hold any byte.
void PutText(std::string& out, std::string_view text) {
  PutVarint(out, text.size());
  out.append(text);
}

// Little-endian; Reader::U32 reads it back the same way.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// For "a\b.txt" after "a\a.txt" this gives 2, so only "b.txt" is stored.
size_t SharedPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// --- Reading --------------------------------------------------------------

// A cursor over the bytes; every read fails (and stays failed) past the end.
struct Reader {
  const unsigned char* p;
  const unsigned char* end;
  bool ok = true;

  // At most ten bytes are read (shift 0 to 63); running off the end, or a tenth byte that still
  // has its high bit set, fails with 0.
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p == end) break;
      const unsigned char byte = *p++;
      v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    ok = false;
    return 0;
  }
  // Checks n against the bytes left before slicing, so a damaged huge length fails instead of
  // reading past the buffer; the view points into the input.
  std::string_view Bytes(uint64_t n) {
    if (!ok || n > static_cast<uint64_t>(end - p)) {
      ok = false;
      return {};
    }
    std::string_view out(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    return out;
  }
  uint32_t U32() {
    const std::string_view b = Bytes(4);
    if (!ok) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return v;
  }
};

// Reads the trailing four bytes; callers must first make sure there are at least four.
uint32_t ReadStoredCrc(std::string_view bytes) {
  Reader tail{reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 4,
              reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
  return tail.U32();
}

// The records of a state file, each path after the one before it.
bool ReadRecords(Reader& r, uint64_t count, SyncState* state) {
  std::string path;
  std::string previous;
  for (uint64_t i = 0; i < count && r.ok; ++i) {
    const uint64_t shared = r.Varint();
    const uint64_t rest_length = r.Varint();
    const std::string_view rest = r.Bytes(rest_length);
    const uint64_t size = r.Varint();
    const int64_t left = UnZigZag(r.Varint());
    const int64_t right = left + UnZigZag(r.Varint());
    // Checked only after all fields, since a failed read just returns 0 or empty; a shared length
    // longer than the previous path is damage.
    if (!r.ok || shared > previous.size()) return false;
    path.assign(previous, 0, static_cast<size_t>(shared));
    path.append(rest);
    if (!state->Add(path, size, left, right)) return false;
    // The new path becomes `previous`; the old buffer is reused by the next assign.
    previous.swap(path);
  }
  return r.ok;
}

// --- Names ----------------------------------------------------------------

uint64_t Fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ULL) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The last name of a folder with only the characters every file system
// takes, at most 40 of them.
std::string TameName(std::string_view folder) {
  std::string out;
  for (const char c : sys::ExtractFileName(sys::RemoveTrailingBackslash(folder))) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (plain && out.size() < 40) out.push_back(c);
  }
  return out.empty() ? "root" : out;
}

// Unset or relative values count as missing, so the caller falls back.
std::string EnvFullPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

}  // namespace

// --- SyncState ------------------------------------------------------------

bool SyncState::Add(std::string_view path, uint64_t size, int64_t left_mtime_ns, int64_t right_mtime_ns) {
  // Offsets and lengths are 32-bit, so the buffer is refused before it could pass UINT32_MAX
  // bytes.
  if (paths_.size() + path.size() > std::numeric_limits<uint32_t>::max()) return false;
  Entry e;
  e.offset = static_cast<uint32_t>(paths_.size());
  e.length = static_cast<uint32_t>(path.size());
  e.size = size;
  e.left_ns = left_mtime_ns;
  e.right_ns = right_mtime_ns;
  paths_.append(path);
  // Stays true only while each path is strictly greater than the last; an equal path also clears
  // it, so Finish then drops duplicates.
  if (sorted_ && !entries_.empty() && !(PathOf(entries_.back()) < path)) sorted_ = false;
  entries_.push_back(e);
  return true;
}

void SyncState::Finish() {
  // Records added in strictly ascending order, as a decoded file is, need no sort.
  if (sorted_) return;
  // Stable, so among equal paths the first one added stays first and unique keeps it.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [this](const Entry& a, const Entry& b) { return PathOf(a) < PathOf(b); });
  const auto last = std::unique(entries_.begin(), entries_.end(),
                                [this](const Entry& a, const Entry& b) { return PathOf(a) == PathOf(b); });
  entries_.erase(last, entries_.end());
  sorted_ = true;
}

// Binary search; only right when the entries are sorted.
bool SyncState::Find(std::string_view path, SyncRecord* record) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [this](const Entry& e, std::string_view p) { return PathOf(e) < p; });
  if (it == entries_.end() || PathOf(*it) != path) return false;
  *record = At(static_cast<size_t>(it - entries_.begin()));
  return true;
}

// The path is a view into paths_ and goes stale after a later Add or Clear.
SyncRecord SyncState::At(size_t i) const {
  const Entry& e = entries_[i];
  return SyncRecord{PathOf(e), e.size, e.left_ns, e.right_ns};
}

void SyncState::Clear() {
  // Swapping with empties gives the memory back; clear() would keep the capacity.
  std::string().swap(paths_);
  std::vector<Entry>().swap(entries_);
  sorted_ = true;
}

void SyncState::Reserve(size_t records, size_t path_bytes) {
  entries_.reserve(records);
  paths_.reserve(path_bytes);
}

// --- The file -------------------------------------------------------------

std::string EncodeSyncState(std::string_view left, std::string_view right, const SyncState& state) {
  std::string out;
  out.reserve(64 + left.size() + right.size() + state.size() * 32);
  out.append(kMagic);
  PutU32(out, kSyncStateVersion);
  PutText(out, left);
  PutText(out, right);
  PutVarint(out, state.size());
  // Empty at first, so the first record shares nothing.
  std::string_view previous;
  for (size_t i = 0; i < state.size(); ++i) {
    const SyncRecord r = state.At(i);
    const size_t shared = SharedPrefix(previous, r.path);
    PutVarint(out, shared);
    PutText(out, r.path.substr(shared));
    PutVarint(out, r.size);
    PutVarint(out, ZigZag(r.left_mtime_ns));
    // The right time is stored as a delta from the left, usually small when both sides were
    // written close together.
    PutVarint(out, ZigZag(r.right_mtime_ns - r.left_mtime_ns));
    previous = r.path;
  }
  // The CRC covers everything from the magic on.
  PutU32(out, sys::Crc32(0, out.data(), out.size()));
  return out;
}

bool DecodeSyncState(std::string_view bytes, std::string_view left, std::string_view right, SyncState* state) {
  state->Clear();
  // The magic, four version bytes and four CRC bytes are the smallest possible file.
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  if (sys::Crc32(0, body.data(), body.size()) != ReadStoredCrc(bytes)) return false;
  Reader r{reinterpret_cast<const unsigned char*>(body.data()) + kMagic.size(),
           reinterpret_cast<const unsigned char*>(body.data()) + body.size()};
  if (r.U32() != kSyncStateVersion) return false;
  const std::string_view stored_left = r.Bytes(r.Varint());
  const std::string_view stored_right = r.Bytes(r.Varint());
  const uint64_t count = r.Varint();
  // Every record takes several bytes, so a count above the body's size is damage; this also bounds
  // Reserve.
  if (!r.ok || stored_left != left || stored_right != right || count > body.size()) return false;
  // Paths are stored without what they share: three times the file is a
  // generous first guess of the buffer.
  state->Reserve(static_cast<size_t>(count), body.size() * 3);
  // Written in ascending order, each path once: a path twice is damage.
  if (!ReadRecords(r, count, state) || r.p != r.end || (state->Finish(), state->size() != count)) {
    state->Clear();
    return false;
  }
  return true;
}

std::string SyncStateFolder(const sys::DriveMap& drives) {
  std::string base = EnvFullPath("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = EnvFullPath("HOME");
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return sys::RemoveTrailingBackslash(drives.ToDriveForm(base + "/korvu"));
}

std::string SyncStateFileName(std::string_view left, std::string_view right) {
  // The "\n" between the folders makes ("a","bc") and ("ab","c") hash differently.
  const uint64_t hash = Fnv1a(right, Fnv1a("\n", Fnv1a(left)));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  // Sixteen hex digits, most significant first, zero-padded.
  for (int i = 0; i < 16; ++i) hex[15 - i] = kHex[(hash >> (4 * i)) & 0xF];
  return TameName(left) + "~" + TameName(right) + "~" + hex + ".sync";
}

sys::Error LoadSyncState(sys::Fs& fs, std::string_view folder, std::string_view left, std::string_view right,
                         SyncState* state) {
  state->Clear();
  std::string bytes;
  const std::string path = std::string(folder) + "\\" + SyncStateFileName(left, right);
  // A read error such as ENOENT is passed on unchanged; only undecodable bytes become EBADMSG.
  if (const sys::Error err = sys::ReadFileBytes(fs, path, &bytes); err != 0) return err;
  return DecodeSyncState(bytes, left, right, state) ? 0 : EBADMSG;
}

sys::Error SaveSyncState(sys::Fs& fs, std::string_view folder, std::string_view left, std::string_view right,
                         const SyncState& state) {
  // The folder is made first, since the write needs it to exist.
  if (const sys::Error err = fs.CreateDirs(folder); err != 0) return err;
  const std::string path = std::string(folder) + "\\" + SyncStateFileName(left, right);
  return sys::WriteFileBytes(fs, path, EncodeSyncState(left, right, state), /*atomic=*/true);
}

}  // namespace korvu::app
