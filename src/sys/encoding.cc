/*
 * Converts between UTF-8, the form text takes inside the program, and the byte forms that text
 * files use on disk. It also reads and writes whole files through Fs. DecodeText picks a decoder
 * from the byte-order mark. Without a mark it takes valid UTF-8 as it is and reads anything else
 * as Windows-1252; EncodeText reverses this for the same TextEncoding. SplitLines and JoinCrLf
 * move between text and lines. ReadFileBytes caps the bytes it keeps. WriteFileBytes writes either
 * in place or to a freshly made temporary file that is renamed over the target.
 */
#include "sys/encoding.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "sys/utf.h"

namespace korvu::sys {
namespace {

// Code points of Windows-1252 bytes 0x80-0x9F. The five bytes the code
// page leaves undefined map to the C1 control of the same value, as the
// Windows conversion functions do.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a code point; -1 when the code page lacks it.
int Cp1252Byte(char32_t cp) {
  // ASCII and 0xA0-0xFF have the same number in Windows-1252 as in Unicode; only 0x80-0x9F needs
  // the table.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // Because the undefined slots hold their own C1 value, U+0081 maps back to byte 0x81, so
  // decoding and encoding round-trip all 256 bytes.
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp) return 0x80 + i;
  }
  return -1;
}

std::string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  // A final odd byte belongs to no unit and is reported after the loop.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) -> char16_t {
    const unsigned char a = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned char b = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Little-endian bytes 0x41 0x00 give the unit 0x0041.
    return big_endian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  };
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units) {
        const char16_t low = unit(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600.
          AppendUtf8(&out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (low - 0xDC00)));
          ++i;
          continue;
        }
      }
      // A high surrogate without a low one becomes U+FFFD; the unit after it is not consumed and
      // is decoded on the next pass.
      AppendUtf8(&out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(&out, 0xFFFD);
    } else {
      AppendUtf8(&out, u);
    }
  }
  // A last odd byte becomes U+FFFD.
  if (bytes.size() % 2 != 0) AppendUtf8(&out, 0xFFFD);
  return out;
}

void PutUnit(std::string* out, char16_t u, bool big_endian) {
  const char hi = static_cast<char>(u >> 8);
  const char lo = static_cast<char>(u & 0xFF);
  if (big_endian) {
    out->push_back(hi);
    out->push_back(lo);
  } else {
    out->push_back(lo);
    out->push_back(hi);
  }
}

std::string EncodeUtf16(std::string_view utf8, bool big_endian, bool bom) {
  std::string out;
  out.reserve(utf8.size() * 2 + 2);
  if (bom) PutUnit(&out, 0xFEFF, big_endian);
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, &pos);
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: 0x1F600 gives v = 0xF600, then units D83D and
      // DE00.
      const char32_t v = cp - 0x10000;
      PutUnit(&out, static_cast<char16_t>(0xD800 + (v >> 10)), big_endian);
      PutUnit(&out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), big_endian);
    } else {
      PutUnit(&out, static_cast<char16_t>(cp), big_endian);
    }
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string_view EncodingName(TextEncoding enc) {
  switch (enc) {
    case TextEncoding::kAnsi:
      return "ANSI";
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "Unicode";
    case TextEncoding::kUtf16Be:
      return "Unicode (Big-Endian)";
  }
  return "ANSI";
}

std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  // The extra quarter is room for bytes 0x80 and above, which grow to two or three UTF-8 bytes.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c < 0xA0) {
      AppendUtf8(&out, kCp1252High[c - 0x80]);
    } else {
      AppendUtf8(&out, c);
    }
  }
  return out;
}

std::string EncodeWindows1252(std::string_view utf8, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool all = true;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    // DecodeUtf8 moves pos past the whole sequence, so the loop advances by one character.
    const int b = Cp1252Byte(DecodeUtf8(utf8, &pos));
    if (b < 0) {
      // An unmappable character takes one "?" byte and marks the result lossy.
      out.push_back('?');
      all = false;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  if (lossless != nullptr) *lossless = all;
  return out;
}

std::string DecodeText(std::string_view bytes, TextEncoding* detected) {
  TextEncoding enc = TextEncoding::kAnsi;
  std::string out;
  // Marks are tested before content, so a marked file never falls through to the Windows-1252
  // guess.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    enc = TextEncoding::kUtf8;
    const std::string_view rest = bytes.substr(3);
    if (IsValidUtf8(rest)) {
      out.assign(rest);
    } else {
      // Malformed sequences in a file marked as UTF-8 become U+FFFD.
      out.reserve(rest.size());
      size_t pos = 0;
      while (pos < rest.size()) AppendUtf8(&out, DecodeUtf8(rest, &pos));
    }
  } else if (StartsWith(bytes, "\xFF\xFE")) {
    enc = TextEncoding::kUtf16Le;
    out = DecodeUtf16(bytes.substr(2), false);
  } else if (StartsWith(bytes, "\xFE\xFF")) {
    enc = TextEncoding::kUtf16Be;
    out = DecodeUtf16(bytes.substr(2), true);
  } else if (IsValidUtf8(bytes)) {
    out.assign(bytes);
  } else {
    out = DecodeWindows1252(bytes);
  }
  if (detected != nullptr) *detected = enc;
  return out;
}

bool AnsiIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  // An empty or missing codeset counts as UTF-8.
  if (codeset == nullptr || *codeset == '\0') return true;
  const std::string_view cs(codeset);
  // "ANSI_X3.4-1968" is the name glibc reports for ASCII in the C locale; ASCII is a subset of
  // UTF-8, so writing UTF-8 there loses nothing.
  return EqualsNoCase(cs, "UTF-8") || EqualsNoCase(cs, "UTF8") || cs == "ANSI_X3.4-1968" ||
         EqualsNoCase(cs, "ASCII") || EqualsNoCase(cs, "US-ASCII");
}

std::string EncodeText(std::string_view utf8, TextEncoding enc, bool bom) {
  switch (enc) {
    case TextEncoding::kAnsi:
      if (AnsiIsUtf8()) return std::string(utf8);
      // Any other character set gets Windows-1252, not the locale's own set.
      return EncodeWindows1252(utf8);
    case TextEncoding::kUtf8: {
      std::string out;
      out.reserve(utf8.size() + 3);
      // Only this branch honours bom for 8-bit text; kAnsi never writes a mark.
      if (bom) out = "\xEF\xBB\xBF";
      out.append(utf8);
      return out;
    }
    case TextEncoding::kUtf16Le:
      return EncodeUtf16(utf8, false, bom);
    case TextEncoding::kUtf16Be:
      return EncodeUtf16(utf8, true, bom);
  }
  // Reached only by a value outside the enum; the text is passed through unchanged.
  return std::string(utf8);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    size_t end = nl;
    // A CR is dropped only directly before an LF; a lone CR stays in the line, so "a\rb" is one
    // line.
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

Error ReadFileBytes(Fs& fs, std::string_view path, std::string* bytes, size_t max_bytes) {
  // Cleared first so that every failure leaves the output empty.
  bytes->clear();
  std::unique_ptr<File> file;
  if (Error err = fs.OpenRead(path, &file)) return err;
  uint64_t size = 0;
  // The reported size only sizes the reservation; a size of 4 GiB or more, or above max_bytes,
  // reserves nothing.
  if (file->Size(&size) == 0 && size < (uint64_t{1} << 32) && size <= max_bytes) {
    bytes->reserve(static_cast<size_t>(size));
  }
  char buf[65536];
  for (;;) {
    size_t got = 0;
    Error err = file->Read(buf, sizeof buf, &got);
    // The size told at the open may be stale: the bytes read decide.
    if (err == 0 && got > max_bytes - bytes->size()) err = EFBIG;
    if (err != 0) {
      (void)file->Close();  // the read error is the one reported
      bytes->clear();
      return err;
    }
    if (got == 0) break;
    bytes->append(buf, got);
  }
  return file->Close();
}

namespace {

Error WriteDirect(Fs& fs, std::string_view path, std::string_view bytes, bool sync) {
  std::unique_ptr<File> file;
  if (Error err = fs.OpenWrite(path, OpenMode::kTruncate, &file)) return err;
  Error err = bytes.empty() ? 0 : file->Write(bytes.data(), bytes.size());
  if (err == 0 && sync) err = file->Sync();
  const Error close_err = file->Close();
  // Close always runs; the first error is the one returned.
  return err != 0 ? err : close_err;
}

bool OwnLink(const std::string& posix) {
  struct stat st;
  // An empty real path (one that cannot be mapped) is never treated as the user's own link.
  return !posix.empty() && lstat(posix.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

Error WriteFileBytes(Fs& fs, std::string_view path, std::string_view bytes, bool atomic) {
  if (!atomic) return WriteDirect(fs, path, bytes, false);

  DirEntry entry;
  uint32_t mode = 0;
  bool keep_mode = false;
  // When Stat fails, as for a file not there yet, no checks run and the new file gets the default
  // mode.
  if (fs.Stat(path, &entry) == 0) {
    // A link of the running user's own is written through, so the link and
    // what it points to stay. Another user's link is replaced, never
    // followed: planted where root writes, it could lead to any file.
    if (entry.is_link && OwnLink(fs.RealPath(path))) return WriteDirect(fs, path, bytes, true);
    if (entry.IsDirectory() && !entry.is_link) return EISDIR;
    if (!entry.is_link && (entry.attributes & kAttrReadOnly)) return EACCES;
    // The mode is kept only from a real file; a replaced link's mode is not carried over.
    keep_mode = !entry.is_link && fs.GetMode(path, &mode) == 0;
  }
  // Made new under a name nobody can guess, never through what is there.
  std::random_device random;
  const std::string temp = std::string(path) + ".~" + std::to_string(getpid()) + "-" +
                           std::to_string((static_cast<uint64_t>(random()) << 32) ^ random()) + ".tmp";
  std::unique_ptr<File> file;
  // kCreateNew fails if anything, a link included, already has the temporary name.
  Error err = fs.OpenWrite(temp, OpenMode::kCreateNew, &file);
  if (err != 0) return err;
  err = bytes.empty() ? 0 : file->Write(bytes.data(), bytes.size());
  // The data is on disk before the rename, so the name never shows a file whose content is not yet
  // written.
  if (err == 0) err = file->Sync();
  // The file is closed even after a failed write or sync; the earlier error wins.
  if (const Error close_err = file->Close(); err == 0) err = close_err;
  // The mode is set on the temporary file, so the name switches to a file that already has its
  // permissions.
  if (err == 0 && keep_mode) err = fs.SetMode(temp, mode);
  if (err == 0) err = fs.Rename(temp, path, true);
  if (err != 0) (void)fs.DeleteFile(temp);  // cleanup; `err` is what is reported
  return err;
}

}  // namespace korvu::sys
