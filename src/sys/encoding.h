// Text files: decoding by byte-order mark, encoding for writing, splitting
// into lines and joining them with CR LF, and reading or writing a whole
// file through the Fs interface. Inside the program all text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/fs.h"

namespace korvu::sys {

// How a text file is (or is to be) encoded.
//   kAnsi    - no byte-order mark: the locale's character set. On current
//              systems that is UTF-8; a file without a mark that is not
//              valid UTF-8 is read as Windows-1252 so lists from Windows load.
//   kUtf8    - UTF-8 with its byte-order mark.
//   kUtf16Le - UTF-16 little-endian (with its mark when read).
//   kUtf16Be - UTF-16 big-endian (with its mark when read).
// A decoded file is kAnsi exactly when it had no byte-order mark, so that
// "save in the encoding it was read in, with its byte-order mark" is
// EncodeText(text, enc, enc != TextEncoding::kAnsi).
enum class TextEncoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// Name of an encoding for the status bar ("ANSI", "UTF-8", "Unicode",
// "Unicode (Big-Endian)").
std::string_view EncodingName(TextEncoding enc);

// Decodes a whole file's bytes to UTF-8 by its byte-order mark (which is
// dropped). UTF-16 surrogate pairs are joined; lone surrogates, a final
// odd byte and malformed sequences after a UTF-8 mark become U+FFFD. Without a mark, valid UTF-8 is taken as it is and
// anything else is read as Windows-1252 (all 256 bytes map; the five
// undefined ones to U+0081, U+008D, U+008F, U+0090, U+009D as Windows
// does). `detected` may be null.
std::string DecodeText(std::string_view bytes, TextEncoding* detected);

// Encodes UTF-8 text for writing. `bom` puts the byte-order mark in front
// (ignored for kAnsi, which has none). kAnsi is UTF-8 unless the locale's
// character set is a different one (see AnsiIsUtf8); then Windows-1252 with
// "?" for every character it cannot carry. Malformed UTF-8 input bytes are
// written as U+FFFD in the UTF-16 forms.
std::string EncodeText(std::string_view utf8, TextEncoding enc, bool bom);

// Windows-1252 form of UTF-8 text; characters it cannot carry become "?".
// *lossless (may be null) tells whether every character was carried.
std::string EncodeWindows1252(std::string_view utf8, bool* lossless = nullptr);
// The UTF-8 form of Windows-1252 bytes.
std::string DecodeWindows1252(std::string_view bytes);

// True when the locale's character set (LC_CTYPE) is UTF-8. The C and
// POSIX locales, which name no character set of their own, count as UTF-8.
bool AnsiIsUtf8();

// Splits text into lines at CR LF or LF (a CR LF counts once). A final
// line break does not start another line: "a\r\nb\r\n" gives {"a", "b"},
// "" gives {}.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Reads a whole file's bytes. ENOENT when it does not exist; EFBIG when
// it holds more than `max_bytes` (nothing is kept then), so that a file
// that never ends (a link to /dev/zero passed off as a file) cannot fill
// the memory.
Error ReadFileBytes(Fs& fs, std::string_view path, std::string* bytes, size_t max_bytes = SIZE_MAX);
// Writes a whole file. With `atomic` the bytes go to a temporary file
// beside it (made new under a name nobody can guess, never through a link),
// are flushed to disk and then renamed over `path`, so a crash leaves
// either the old or the new file, never half of one; the old file's
// permission bits are kept, a read-only file is refused with EACCES, and a
// path that is a symbolic link of the running user's is written through in
// place; another user's link is replaced itself, never followed. Without
// `atomic` the file is created or truncated and written directly. On
// failure nothing is left behind but what the direct write produced.
Error WriteFileBytes(Fs& fs, std::string_view path, std::string_view bytes, bool atomic);

}  // namespace korvu::sys
