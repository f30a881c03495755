// The INI settings file: "[section]" lines and "key=value" lines, section
// and key names compared without regard to case, values as text.
//
// The file is kept as its lines. Reading never changes them; writing a key
// changes exactly one line (or inserts one), so comments, blank lines,
// lines that are neither a section nor a key, unknown keys, the order and
// the line ends of every other line stay as they were, byte for byte.
//
// Rules, as the system's profile-file services read such a file:
//   - a section line is a line whose first non-blank character is "[";
//     its name runs to the last "]" of the line and is trimmed of blanks;
//   - a key line is any other line with "=" that is not a comment (first
//     non-blank character ";" or "#"); the key and the value are trimmed of
//     blanks, and a value enclosed in a pair of double or single quotation
//     marks loses them;
//   - lines before the first section belong to no section;
//   - when a section or a key occurs twice, the first one counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sys/drive_map.h"
#include "sys/encoding.h"
#include "sys/fs.h"

namespace korvu::app {

class IniFile {
 public:
  // A settings file is a few kilobytes; more is no settings file.
  static constexpr size_t kMaxBytes = size_t{4} << 20;

  // Reads the file at `path` (drive form) in any encoding that
  // sys::DecodeText recognises. A file that does not exist loads as an
  // empty one and returns 0; any other failure returns its error and leaves
  // the object empty: one that is not a regular file (a folder, a FIFO, a
  // device) or that holds more than kMaxBytes (EFBIG). A caller that would
  // write the file back must not do so after a failure: the lines it did
  // not read would be lost.
  sys::Error Load(sys::Fs& fs, std::string_view path);
  // Writes the file in the encoding it was read in (with its byte-order mark,
  // if it had one); a new file is UTF-8 without a mark. A file that was read
  // as Windows-1252 stays so unless a value needs characters that code page
  // lacks; then the whole file is written as UTF-8, so nothing is lost. The
  // bytes go to a temporary file beside the target that is renamed over it
  // (sys::WriteFileBytes), so a crash never leaves half a settings file.
  sys::Error Save(sys::Fs& fs, std::string_view path) const;

  // Whether the last Load found a file.
  bool existed() const { return existed_; }

  // The value of a key; `def` when the section or the key is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // A decimal integer (optional sign); `def` when missing or not a number.
  int ReadInt(std::string_view section, std::string_view key, int def) const;
  // An integer read as yes/no: any non-zero number is true; `def` when
  // missing or not a number.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Sets a key. An existing key line is replaced by key + "=" + value
  // (spelled as given here); a new key goes after the last key of its
  // section, and a missing section is added at the end of the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInt(std::string_view section, std::string_view key, int value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // The key lines of a section, in file order, trimmed (duplicates too).
  sys::IniPairs Section(std::string_view section) const;

  // The file's text as Save would encode it, UTF-8 (for tests and views).
  std::string Text() const;

 private:
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" (last line without one)
  };
  struct Range {
    size_t header = 0;  // index of the section line
    size_t end = 0;     // one past the section's last line
  };

  bool FindSection(std::string_view section, Range* range) const;
  // Index of the key's line inside the range; false when missing.
  bool FindKey(const Range& range, std::string_view key, size_t* index) const;

  std::vector<Line> lines_;
  sys::TextEncoding encoding_ = sys::TextEncoding::kAnsi;
  bool windows_1252_ = false;  // read as Windows-1252 (no mark, not UTF-8)
  bool existed_ = false;
};

}  // namespace korvu::app
