/*
 * Keeps a settings file as a vector of lines, each with its own line end, and answers every read
 * and write against those lines. SectionName and KeyValue apply the header's parsing rules,
 * FindSection and FindKey use them to locate a key, and ReadInt, ReadBool, WriteInt and WriteBool
 * all go through ReadString or WriteString. Load records the file's encoding and whether its bytes
 * were Windows-1252, so that Save can write the lines back the same way. Text joins the lines with
 * their stored ends, so an unchanged file reproduces byte for byte.
 */
#include "app/ini.h"

#include <cerrno>
#include <charconv>

#include "sys/utf.h"

namespace korvu::app {
namespace {

// Only space and tab count as blanks; a lone "\r" inside a line stays part of its text.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The section name of a section line; false for every other line.
bool SectionName(std::string_view line, std::string_view* name) {
  // The line is trimmed first, so "  [Main]  " is a section line and rfind below sees the real
  // last "]".
  const std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() != '[') return false;
  std::string_view rest = t.substr(1);
  // Up to the last "]", so names that hold brackets ("\Jobs [old]\a.bal")
  // read back whole.
  const size_t close = rest.rfind(']');
  // Without any "]" the rest of the line is the name: "[Main" names "Main".
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  *name = TrimBlanks(rest);
  return true;
}

// Key and value of a key line; false for comments, blank lines, section
// lines and lines without "=".
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
  const std::string_view t = TrimBlanks(line);
  // Trimming first lets a ";" after blanks still mark a comment, and refusing "[" keeps a section
  // line that holds "=" from reading as a key.
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
  // The first "=" splits, so "a=b=c" gives key "a" and value "b=c".
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  *key = TrimBlanks(t.substr(0, eq));
  if (key->empty()) return false;
  std::string_view v = TrimBlanks(t.substr(eq + 1));
  // Only a matching pair at both ends is stripped, once: "'x'" gives x, while a single quotation
  // mark or mismatched ends stay as they are.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  *value = v;
  return true;
}

bool ParseInt(std::string_view text, int* out) {
  std::string_view t = TrimBlanks(text);
  // from_chars refuses a leading "+", so it is dropped here; "-5" parses as it stands.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  int v = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be a number: "12abc" and values beyond int such as "99999999999"
  // fail, leaving *out untouched.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  *out = v;
  return true;
}

// A value must stay on its line.
std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    // A line break in a value would start a new line that could later read as a key or section, so
    // each CR and LF becomes a blank.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

sys::Error IniFile::Load(sys::Fs& fs, std::string_view path) {
  // Everything is reset before reading, so a failed Load leaves an empty object with existed()
  // false.
  lines_.clear();
  encoding_ = sys::TextEncoding::kAnsi;
  windows_1252_ = false;
  existed_ = false;
  std::string bytes;
  if (sys::Error err = sys::ReadFileBytes(fs, path, &bytes, kMaxBytes)) {
    // A missing file, or a path running through something that is not a folder, loads as empty
    // with no error; a later Save creates it.
    return (err == ENOENT || err == ENOTDIR) ? 0 : err;
  }
  existed_ = true;
  const std::string text = sys::DecodeText(bytes, &encoding_);
  // Bytes that are valid UTF-8 keep windows_1252_ false, so Save writes them unchanged.
  windows_1252_ = encoding_ == sys::TextEncoding::kAnsi && !sys::IsValidUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      // The last line without a line end keeps eol "", so Text does not add one.
      lines_.push_back({text.substr(start), ""});
      break;
    }
    size_t end = nl;
    // A CR just before the LF belongs to the line end: "a\r\n" gives text "a" and eol "\r\n",
    // while "a\n" gives eol "\n".
    if (end > start && text[end - 1] == '\r') --end;
    lines_.push_back({text.substr(start, end - start), text.substr(end, nl + 1 - end)});
    start = nl + 1;
  }
  return 0;
}

std::string IniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

sys::Error IniFile::Save(sys::Fs& fs, std::string_view path) const {
  const std::string text = Text();
  std::string bytes;
  if (encoding_ != sys::TextEncoding::kAnsi) {
    bytes = sys::EncodeText(text, encoding_, true);
  } else if (windows_1252_) {
    bool lossless = false;
    bytes = sys::EncodeWindows1252(text, &lossless);
    // When some character has no Windows-1252 byte, the whole file is written as the UTF-8 text
    // instead of losing it.
    if (!lossless) bytes = text;
  } else {
    bytes = text;
  }
  return sys::WriteFileBytes(fs, path, bytes, true);
}

bool IniFile::FindSection(std::string_view section, Range* range) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    // Names compare without case, and the first matching section wins because the loop returns at
    // once.
    if (!SectionName(lines_[i].text, &name) || !sys::EqualsNoCase(name, section)) continue;
    size_t end = i + 1;
    std::string_view other;
    while (end < lines_.size() && !SectionName(lines_[end].text, &other)) ++end;
    range->header = i;
    range->end = end;
    return true;
  }
  return false;
}

bool IniFile::FindKey(const Range& range, std::string_view key, size_t* index) const {
  // The search starts after the header and returns the first match, so a duplicate key further
  // down is ignored.
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::string_view k;
    std::string_view v;
    if (KeyValue(lines_[i].text, &k, &v) && sys::EqualsNoCase(k, key)) {
      *index = i;
      return true;
    }
  }
  return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Range range;
  size_t index = 0;
  if (!FindSection(section, &range) || !FindKey(range, key, &index)) return std::string(def);
  std::string_view k;
  std::string_view v;
  // FindKey has already shown this line parses, so the result needs no check.
  KeyValue(lines_[index].text, &k, &v);
  return std::string(v);
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int def) const {
  int v = 0;
  // A missing key yields "", which ParseInt rejects, so def comes back; so does a value such as
  // "abc".
  return ParseInt(ReadString(section, key, ""), &v) ? v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // def is passed on as 1 or 0, so a missing or bad value returns it unchanged; "2" and "-1" read
  // as true.
  return ReadInt(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(key) + "=" + OneLine(value);
  Range range;
  if (!FindSection(section, &range)) {
    // The last line gets a line end first, so the new header does not join it.
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = "\r\n";
    // New lines always end in "\r\n", whatever ends the file already uses.
    lines_.push_back({"[" + std::string(section) + "]", "\r\n"});
    lines_.push_back({std::move(text), "\r\n"});
    return;
  }
  size_t index = 0;
  if (FindKey(range, key, &index)) {
    // Only the text is replaced and the line keeps its own end; the key is spelled as passed, so
    // its case may change.
    lines_[index].text = std::move(text);
    return;
  }
  // After the section's last key line, else right after its header.
  size_t after = range.header;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::string_view k;
    std::string_view v;
    if (KeyValue(lines_[i].text, &k, &v)) after = i;
  }
  // The line before the insertion may be the file's last, which has no line end yet.
  if (lines_[after].eol.empty()) lines_[after].eol = "\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), Line{std::move(text), "\r\n"});
}

void IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

sys::IniPairs IniFile::Section(std::string_view section) const {
  sys::IniPairs pairs;
  Range range;
  if (!FindSection(section, &range)) return pairs;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::string_view k;
    std::string_view v;
    // Unlike ReadString, every key line is listed, duplicates included.
    if (KeyValue(lines_[i].text, &k, &v)) pairs.emplace_back(std::string(k), std::string(v));
  }
  return pairs;
}

}  // namespace korvu::app
