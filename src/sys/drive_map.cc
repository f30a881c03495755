/*
 * Translates drive-form paths ("X:\rest", "\\server\share\rest") to POSIX paths and back, using a
 * letter-sorted drive list and a list of network roots. ToPosix strips the long forms, then either
 * picks the longest matching network root or looks up the letter, and rebuilds each component with
 * NameToPosix. ToDriveForm picks the longest mapped folder that holds the path and rebuilds each
 * component with NameToDrive. The two name functions undo each other through private-use
 * characters, so bytes a drive-form name cannot hold survive a round trip.
 */
#include "sys/drive_map.h"

#include <algorithm>

#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr char32_t kBackslashChar = 0xF05C;
constexpr char32_t kByteBase = 0xF700;  // U+F700 + b carries the raw byte b

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Strips the long-path prefixes: "\\?\UNC\x" becomes "\\x", "\\?\X:" "X:".
std::string_view StripLongForm(std::string_view p, std::string* scratch) {
  // The rebuilt "\\x" text lives in `scratch`, so the returned view is valid only while the caller
  // keeps it; "\\?\UNC\srv\sh" gives "\\srv\sh".
  if (p.substr(0, 8) == "\\\\?\\UNC\\") {
    *scratch = "\\\\";
    scratch->append(p.substr(8));
    return *scratch;
  }
  if (p.substr(0, 4) == "\\\\?\\") return p.substr(4);
  return p;
}

// Appends the components of a backslash-separated drive-form rest to a
// POSIX folder.
void AppendComponents(std::string_view rest, std::string* out) {
  size_t pos = 0;
  // `<=` takes the text after the last backslash, and empty components are skipped: "\a\\b"
  // appends "/a/b".
  while (pos <= rest.size()) {
    size_t next = rest.find('\\', pos);
    if (next == std::string_view::npos) next = rest.size();
    std::string_view comp = rest.substr(pos, next - pos);
    if (!comp.empty()) {
      if (out->empty() || out->back() != '/') out->push_back('/');
      out->append(DriveMap::NameToPosix(comp));
    }
    pos = next + 1;
  }
  if (out->empty()) out->push_back('/');
}

}  // namespace

DriveMap::DriveMap() { Clear(); }

void DriveMap::Clear() {
  drives_.clear();
  network_.clear();
  Drive c;
  c.letter = 'C';
  c.folder = "/";
  drives_.push_back(c);
}

// Trailing slashes are cut but "/" stays; removing first and inserting at lower_bound keeps
// drives_ sorted, with one entry per letter.
void DriveMap::Set(char letter, std::string folder, std::string label, int type) {
  letter = UpperLetter(letter);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Remove(letter);
  Drive d;
  d.letter = letter;
  d.folder = std::move(folder);
  d.label = std::move(label);
  d.type = type;
  auto it = std::lower_bound(drives_.begin(), drives_.end(), letter,
                             [](const Drive& a, char l) { return a.letter < l; });
  drives_.insert(it, std::move(d));
}

void DriveMap::Remove(char letter) {
  letter = UpperLetter(letter);
  drives_.erase(std::remove_if(drives_.begin(), drives_.end(),
                               [letter](const Drive& d) { return d.letter == letter; }),
                drives_.end());
}

const Drive* DriveMap::Find(char letter) const {
  letter = UpperLetter(letter);
  for (const Drive& d : drives_) {
    if (d.letter == letter) return &d;
  }
  return nullptr;
}

// Roots compare without case, so "\\NAS\Docs" replaces the folder of "\\nas\docs" instead of
// adding a second root.
void DriveMap::SetNetwork(std::string root, std::string folder) {
  while (root.size() > 2 && root.back() == '\\') root.pop_back();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  for (NetworkRoot& n : network_) {
    if (EqualsNoCase(n.root, root)) {
      n.folder = std::move(folder);
      return;
    }
  }
  network_.push_back({std::move(root), std::move(folder)});
}

bool DriveMap::ToPosix(std::string_view drive_path, std::string* posix) const {
  std::string scratch;
  std::string_view p = StripLongForm(drive_path, &scratch);
  posix->clear();
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    // \\server\share\rest: the longest configured root that matches whole
    // components.
    const NetworkRoot* best = nullptr;
    for (const NetworkRoot& n : network_) {
      if (p.size() < n.root.size() || !EqualsNoCase(p.substr(0, n.root.size()), n.root)) continue;
      // A separator must follow the root, so "\\srv\sh" does not match "\\srv\share\x".
      if (p.size() > n.root.size() && p[n.root.size()] != '\\') continue;
      // The longest matching root wins, so "\\srv\share\sub" beats "\\srv\share" below it.
      if (best == nullptr || n.root.size() > best->root.size()) best = &n;
    }
    if (best == nullptr) return false;
    *posix = best->folder;
    AppendComponents(p.substr(best->root.size()), posix);
    return true;
  }
  if (p.size() < 2 || !IsLetter(p[0]) || p[1] != ':') return false;
  if (p.size() > 2 && p[2] != '\\') return false;  // "C:rel" is not a full path
  const Drive* d = Find(p[0]);
  if (d == nullptr) return false;
  *posix = d->folder == "/" ? std::string() : d->folder;
  AppendComponents(p.substr(2), posix);
  return true;
}

std::string DriveMap::ToDriveForm(std::string_view posix) const {
  const Drive* best = nullptr;
  size_t best_len = 0;
  for (const Drive& d : drives_) {
    const std::string& f = d.folder;
    size_t len;
    // "/" holds every path at length 0, so any deeper matching folder beats it; other folders
    // match whole components only, so "/media/usb2" is not under "/media/usb".
    if (f == "/") {
      len = 0;
    } else if (posix.substr(0, f.size()) == f && (posix.size() == f.size() || posix[f.size()] == '/')) {
      len = f.size();
    } else {
      continue;
    }
    if (best == nullptr || len > best_len) {
      best = &d;
      best_len = len;
    }
  }
  std::string out;
  // When no drive holds the path, C: and the whole path are used.
  out.push_back(best != nullptr ? best->letter : 'C');
  out.push_back(':');
  std::string_view rest = posix.substr(best != nullptr ? best_len : 0);
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('/', pos);
    if (next == std::string_view::npos) next = rest.size();
    std::string_view comp = rest.substr(pos, next - pos);
    if (!comp.empty()) {
      out.push_back('\\');
      out.append(NameToDrive(comp));
    }
    pos = next + 1;
  }
  // A path equal to the drive's folder gives the drive root: with E: at "/media/usb", "/media/usb"
  // gives "E:\".
  if (out.size() == 2) out.push_back('\\');
  return out;
}

std::string DriveMap::NameToDrive(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t pos = 0;
  while (pos < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[pos]);
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    if (c == '\\') {
      AppendUtf8(&out, kBackslashChar);
      ++pos;
      continue;
    }
    if (c < 0x20) {
      // Control characters would break the line formats (tab, line ends).
      AppendUtf8(&out, kByteBase + c);
      ++pos;
      continue;
    }
    const size_t start = pos;
    // DecodeUtf8 moves pos past one character; U+FFFD after a single byte marks a byte that does
    // not start valid UTF-8.
    const char32_t cp = DecodeUtf8(name, &pos);
    const bool malformed = cp == 0xFFFD && pos == start + 1;
    // Genuine characters in the private range we use are escaped byte by
    // byte, so the reverse mapping stays exact.
    const bool reserved = cp == kBackslashChar || (cp >= kByteBase && cp <= kByteBase + 0xFF);
    if (malformed || reserved) {
      for (size_t k = start; k < pos; ++k) {
        // Each byte becomes kByteBase plus its value; byte 0xFF becomes U+F7FF, which NameToPosix
        // turns back into 0xFF.
        AppendUtf8(&out, kByteBase + static_cast<unsigned char>(name[k]));
      }
      continue;
    }
    out.append(name.substr(start, pos - start));
  }
  return out;
}

std::string DriveMap::NameToPosix(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t pos = 0;
  while (pos < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(name, &pos);
    if (cp == kBackslashChar) {
      out.push_back('\\');
    } else if (cp >= kByteBase && cp <= kByteBase + 0xFF && !(cp == 0xFFFD && pos == start + 1)) {
      // A byte character gives back its raw byte, undoing the escape of control, malformed and
      // reserved bytes.
      out.push_back(static_cast<char>(cp - kByteBase));
    } else {
      // Other characters, and single bytes that could not be decoded, are copied unchanged.
      out.append(name.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace korvu::sys
