// Batch list files (".bal"): reading them by byte-order mark into lines,
// and writing lines back in one of the three encodings the save dialog
// offers, with CR LF line ends. Nothing here throws; every failure comes
// back as a status with a message for the error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/encoding.h"
#include "sys/fs.h"

namespace korvu::batch {

// A batch list is a small text file; anything larger is refused unread, so
// that a wrong file (a disk image, a log) cannot eat the memory.
inline constexpr uint64_t kMaxBatchFileBytes = uint64_t{16} << 20;  // 16 MiB

// The text of a loaded list and the encoding it was found in (shown in the
// status bar; the default save writes it back in the same encoding).
struct BatchText {
  std::vector<std::string> lines;
  sys::TextEncoding encoding = sys::TextEncoding::kAnsi;
};

// The filter entries of the save dialog. "All files (*.*)" saves as kDefault.
enum class BatchSaveEncoding {
  kDefault,  // "Backup list (default encoding)  (*.bal)": the encoding of the
             // last list loaded, with its byte-order mark; ANSI if none
  kUnicode,  // "Backup list (save as Unicode)  (*.bal)": UTF-16 LE with mark
  kAnsi,     // "Backup list (save as ANSI)  (*.bal)": no byte-order mark
};

enum class BatchFileStatus {
  kOk,
  kReadError,   // missing, a folder or a special file, a read failed, or refused to root
                //   (another user could change it: app/root_inputs.h)
  kTooLarge,    // more than kMaxBatchFileBytes
  kBinary,      // holds NUL characters once decoded: not a text file
  kWriteError,  // the file could not be written
};

// Decodes a list's bytes: UTF-8, UTF-16 LE or BE by byte-order mark; without
// a mark valid UTF-8 as it is, anything else as Windows-1252 (kAnsi). Bytes
// after a UTF-8 mark that are not UTF-8 become U+FFFD, so the lines are
// always valid UTF-8. Lines end at CR LF or LF. An empty file gives no lines
// and kOk (the run then reports the empty list). kBinary when the text holds
// a NUL character; *error (may be null) gets the message, naming `name`.
BatchFileStatus DecodeBatchText(std::string_view bytes, std::string_view name, BatchText* out,
                                std::string* error);

// Reads and decodes a list through the Fs (drive-form path). Refuses files
// over kMaxBatchFileBytes without reading them. On failure *out is emptied
// and *error (may be null) holds a one-line message naming the path.
BatchFileStatus LoadBatchFile(sys::Fs& fs, std::string_view path, BatchText* out, std::string* error);

// The encoding a save writes: kDefault gives `loaded` (the encoding of the
// last list loaded into the editor; kAnsi when none was), kUnicode UTF-16
// LE, kAnsi the system ANSI code page.
sys::TextEncoding SaveEncodingOf(BatchSaveEncoding choice, sys::TextEncoding loaded);

// The bytes a save writes: every line followed by CR LF, in
// SaveEncodingOf(choice, loaded), with the byte-order mark for every
// encoding but ANSI.
std::string EncodeBatchText(const std::vector<std::string>& lines, BatchSaveEncoding choice,
                            sys::TextEncoding loaded);

// Writes a list: the bytes go to a temporary file beside `path`, which is
// then renamed over it, so a failed save leaves the old list as it was. On
// failure returns kWriteError and *error (may be null) gets
// "Unable to save !\r\n\r\n" + path.
BatchFileStatus SaveBatchFile(sys::Fs& fs, std::string_view path, const std::vector<std::string>& lines,
                              BatchSaveEncoding choice, sys::TextEncoding loaded, std::string* error);

}  // namespace korvu::batch
