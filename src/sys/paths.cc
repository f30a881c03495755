/*
 * Converts between drive-form paths and the "\\?\" long form, choosing the long form from
 * SpecLength thresholds before a path goes to Fs. The drive queries strip any long prefix, then
 * tell a drive-letter root from a \\server\share root and ask the DriveMap. The remaining
 * functions are text helpers that split and build backslash-delimited paths without touching the
 * disk.
 */
#include "sys/paths.h"

#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr std::string_view kLongPrefix = "\\\\?\\";
constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsNetworkPath(std::string_view path) { return StartsWith(path, "\\\\"); }

// The long form, whatever the length.
std::string ToLongForm(std::string_view name) {
  if (StartsWith(name, kLongPrefix)) return std::string(name);
  // "\\nas\x" becomes "\\?\UNC\nas\x" and "C:\x" becomes "\\?\C:\x"; any other text simply gets
  // the plain prefix.
  if (IsNetworkPath(name)) return std::string(kLongUncPrefix) + std::string(name.substr(2));
  return std::string(kLongPrefix) + std::string(name);
}

// "\\?\UNC\srv\x" -> "\\srv\x", "\\?\C:\x" -> "C:\x".
std::string StripLongForm(std::string_view path) {
  // The UNC prefix is tested first because it begins with the plain prefix; in the other order
  // "\\?\UNC\srv\x" would come out as "UNC\srv\x".
  if (StartsWith(path, kLongUncPrefix)) return "\\\\" + std::string(path.substr(kLongUncPrefix.size()));
  if (StartsWith(path, kLongPrefix)) return std::string(path.substr(kLongPrefix.size()));
  return std::string(path);
}

}  // namespace

std::string AddTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '\\') out.push_back('\\');
  return out;
}

std::string RemoveTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string LongPathForm(std::string_view name) {
  // Names of fewer than 260 UTF-16 units keep their form.
  if (SpecLength(name) < 260 || StartsWith(name, kLongPrefix)) return std::string(name);
  return ToLongForm(name);
}

bool DirExistsLong(Fs& fs, std::string_view dir) {
  if (dir.empty()) return false;
  // A folder of 255 units is tested as written; from 256 units on, in the long form.
  const std::string path = SpecLength(dir) > 255 ? ToLongForm(dir) : std::string(dir);
  DirEntry entry;
  return fs.Stat(path, &entry) == 0 && entry.IsDirectory();
}

bool ForceDirsLong(Fs& fs, std::string_view dir) {
  if (dir.empty()) return false;
  // The creation threshold is lower: from 248 units on the long form is used.
  const std::string path = SpecLength(dir) > 247 ? ToLongForm(dir) : std::string(dir);
  return fs.CreateDirs(path) == 0;
}

bool DriveReady(const DriveMap& drives, std::string_view root) {
  std::string text = StripLongForm(root);
  // "C:" is completed to "C:\" so it takes the local branch.
  if (text.size() == 2 && text[1] == ':') text.push_back('\\');
  const bool local = text.size() >= 3 && text[1] == ':' && text[2] == '\\';
  if (!local && !IsNetworkPath(text)) return false;
  if (local) return drives.Ready(std::string_view(text).substr(0, 3));
  // \\server\share: the first two components name the root.
  const size_t server_end = text.find('\\', 2);
  // Searching from index 2 finds the end of the server; a backslash at index 2 means an empty
  // server name.
  if (server_end == std::string::npos || server_end == 2) return false;
  const size_t share_end = text.find('\\', server_end + 1);
  // Without a third backslash the share runs to the end: "\\nas\docs\x" gives "\\nas\docs",
  // "\\nas\docs" stays whole.
  const std::string share_root = text.substr(0, share_end);
  // "\\srv\" yields a root that ends right after the server's backslash, so there is no share to
  // probe.
  if (share_root.size() == server_end + 1) return false;  // no share name
  return drives.Ready(share_root);
}

std::string DriveTypeTextOfCode(int code) {
  switch (code) {
    case 0: return "0-The drive type cannot be determined";
    case 1: return "1-The root directory does not exist";
    case 2: return "2-removable drive";
    case 3: return "3-fixed drive";
    case 4: return "4-remote (network) drive";
    case 5: return "5-CD-ROM drive";
    case 6: return "6-RAM disk";
    default: return {};
  }
}

std::string DriveTypeText(const DriveMap& drives, std::string_view root) {
  const std::string text = StripLongForm(root);
  if (IsNetworkPath(text)) {
    std::string posix;
    // A network root's type depends only on whether the drive map can translate it.
    return DriveTypeTextOfCode(drives.ToPosix(text, &posix) ? kDriveRemote : kDriveNoRoot);
  }
  if (text.size() >= 2 && text[1] == ':') return DriveTypeTextOfCode(drives.TypeCode(text[0]));
  return DriveTypeTextOfCode(kDriveNoRoot);
}

std::string VolumeLabelOf(const DriveMap& drives, std::string_view letter_or_root) {
  const std::string text = StripLongForm(letter_or_root);
  if (IsNetworkPath(text) || text.empty()) return {};
  // A single character is taken as a letter; longer texts must have the colon second.
  if (text.size() > 1 && text[1] != ':') return {};
  return drives.VolumeLabel(text[0]);
}

std::string TargetWithSourcePath(std::string_view source, std::string_view target_base) {
  std::string out = AddTrailingBackslash(target_base);
  // "\\nas\docs\x" gives base\nas(#)\docs\x; a bare "\\nas" gives base\(#)nas.
  if (IsNetworkPath(source)) {
    std::string_view rest = source.substr(2);
    const size_t slash = rest.find('\\');
    if (slash == std::string_view::npos) {
      out.append("(#)");
      out.append(rest);
    } else {
      out.append(rest.substr(0, slash));
      out.append("(#)");
      out.append(rest.substr(slash));
    }
    return out;
  }
  // The drive letter as written, "(#)", then the source from its fourth
  // character on.
  out.append(source.substr(0, ByteOffsetOfUnits(source, 1)));
  out.append("(#)\\");
  out.append(source.substr(ByteOffsetOfUnits(source, 3)));
  return out;
}

std::string PadLeftToWidth(std::string_view text, size_t columns) {
  // Width is counted in UTF-16 units, not bytes: "ab" padded to 5 gives three blanks then "ab".
  const size_t width = SpecLength(text);
  if (width >= columns) return std::string(text);
  return std::string(columns - width, ' ') + std::string(text);
}

std::string ExtractFileName(std::string_view path) {
  // The colon delimits too, so "C:x" gives "x".
  const size_t delim = path.find_last_of("\\:");
  return std::string(delim == std::string_view::npos ? path : path.substr(delim + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t delim = path.find_last_of("\\:");
  if (delim == std::string_view::npos) return {};
  // Drop the "\" itself unless the character before it is a delimiter too
  // (a root such as "C:\" or "\\").
  if (delim > 0 && path[delim] == '\\' && path[delim - 1] != '\\' && path[delim - 1] != ':') --delim;
  return std::string(path.substr(0, delim + 1));
}

}  // namespace korvu::sys
