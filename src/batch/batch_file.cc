/*
 * Reads and writes batch list files through the Fs interface. LoadBatchFile checks a path in order
 * (root refusal, stat, entry kind, size), reads at most one byte past the limit, and hands the
 * bytes to DecodeBatchText, which finds the encoding, forces valid UTF-8 and splits the lines.
 * Saving runs the other way: SaveEncodingOf picks the encoding, EncodeBatchText joins the lines
 * with CR LF and encodes them, and SaveBatchFile writes the bytes. Each failure comes back as a
 * status, with a message when the caller asked for one.
 */
#include "batch/batch_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/root_inputs.h"
#include "sys/utf.h"

namespace korvu::batch {

namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text) {
  // Valid text is copied unchanged; otherwise each decode step moves pos past one sequence or one
  // bad byte and appends its character, which ends the loop.
  if (sys::IsValidUtf8(text)) return std::string(text);
  std::string out;
  // The 16 spare bytes leave room for a few replacements, each of which takes more bytes than the
  // bad byte it stands for.
  out.reserve(text.size() + 16);
  size_t pos = 0;
  while (pos < text.size()) sys::AppendUtf8(&out, sys::DecodeUtf8(text, &pos));
  return out;
}

// Reads at most `limit` + 1 bytes, so that a file that grew after its size
// was read (or a device that never ends) is still caught by the size check.
sys::Error ReadAtMost(sys::Fs& fs, std::string_view path, uint64_t limit, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<sys::File> file;
  if (sys::Error err = fs.OpenRead(path, &file)) return err;
  // The buffer is 64 KiB on the stack; the loop stops once more than limit bytes are held, so at
  // most limit + 65536 bytes are ever kept.
  char buf[65536];
  while (bytes->size() <= limit) {
    size_t got = 0;
    if (sys::Error err = file->Read(buf, sizeof buf, &got)) {
      (void)file->Close();  // the read error is the one reported
      // A failed read returns no partial data.
      bytes->clear();
      return err;
    }
    if (got == 0) break;
    bytes->append(buf, got);
  }
  // The result of Close is returned, so a close that fails turns a complete read into a read
  // error.
  return file->Close();
}

std::string ReadErrorText(std::string_view path, sys::Error err) {
  // The error is used as an errno value, which is why EISDIR and EINVAL below give the usual
  // system texts.
  return "Unable to read batch list " + std::string(path) + " (" + std::strerror(err) + ")";
}

std::string TooLargeText(std::string_view path) {
  return "Batch list too large (more than 16 MiB): " + std::string(path);
}

}  // namespace

BatchFileStatus DecodeBatchText(std::string_view bytes, std::string_view name, BatchText* out,
                                std::string* error) {
  // out is reset first, so a kBinary result leaves neither lines nor a stale encoding behind.
  out->lines.clear();
  out->encoding = sys::TextEncoding::kAnsi;
  sys::TextEncoding enc = sys::TextEncoding::kAnsi;
  // DecodeText reports the encoding it found in enc, and ValidUtf8 is applied to every result,
  // whatever encoding was found.
  const std::string text = ValidUtf8(sys::DecodeText(bytes, &enc));
  // The NUL test runs after decoding, so the zero bytes inside UTF-16 text do not count; only an
  // actual NUL character marks binary data.
  if (text.find('\0') != std::string::npos) {
    SetError(error, "Not a batch list (binary data): " + std::string(name));
    return BatchFileStatus::kBinary;
  }
  out->lines = sys::SplitLines(text);
  out->encoding = enc;
  return BatchFileStatus::kOk;
}

BatchFileStatus LoadBatchFile(sys::Fs& fs, std::string_view path, BatchText* out, std::string* error) {
  out->lines.clear();
  out->encoding = sys::TextEncoding::kAnsi;
  // The root refusal comes before stat, so a refused path is not looked at any further.
  if (std::string refusal = app::RootRefusal(fs, "batch list", path); !refusal.empty()) {
    SetError(error, std::move(refusal));
    return BatchFileStatus::kReadError;
  }
  sys::DirEntry entry;
  if (sys::Error err = fs.Stat(path, &entry)) {
    SetError(error, ReadErrorText(path, err));
    return BatchFileStatus::kReadError;
  }
  // Directories get EISDIR, and the next test gives devices, pipes and other non-regular entries
  // EINVAL.
  if (entry.IsDirectory()) {
    SetError(error, ReadErrorText(path, EISDIR));
    return BatchFileStatus::kReadError;
  }
  if (entry.kind != sys::EntryKind::kFile) {
    SetError(error, ReadErrorText(path, EINVAL));
    return BatchFileStatus::kReadError;
  }
  // The size from stat refuses a large file unread: exactly 16 MiB passes, 16 MiB plus one byte
  // gives kTooLarge.
  if (entry.size > kMaxBatchFileBytes) {
    SetError(error, TooLargeText(path));
    return BatchFileStatus::kTooLarge;
  }
  std::string bytes;
  if (sys::Error err = ReadAtMost(fs, path, kMaxBatchFileBytes, &bytes)) {
    SetError(error, ReadErrorText(path, err));
    return BatchFileStatus::kReadError;
  }
  // This second test catches a file that grew after stat, since ReadAtMost stops only after going
  // past the limit.
  if (bytes.size() > kMaxBatchFileBytes) {
    SetError(error, TooLargeText(path));
    return BatchFileStatus::kTooLarge;
  }
  return DecodeBatchText(bytes, path, out, error);
}

sys::TextEncoding SaveEncodingOf(BatchSaveEncoding choice, sys::TextEncoding loaded) {
  switch (choice) {
    case BatchSaveEncoding::kUnicode:
      return sys::TextEncoding::kUtf16Le;
    case BatchSaveEncoding::kAnsi:
      return sys::TextEncoding::kAnsi;
    case BatchSaveEncoding::kDefault:
      break;
  }
  return loaded;
}

std::string EncodeBatchText(const std::vector<std::string>& lines, BatchSaveEncoding choice,
                            sys::TextEncoding loaded) {
  const sys::TextEncoding enc = SaveEncodingOf(choice, loaded);
  return sys::EncodeText(sys::JoinCrLf(lines), enc, enc != sys::TextEncoding::kAnsi);
}

BatchFileStatus SaveBatchFile(sys::Fs& fs, std::string_view path, const std::vector<std::string>& lines,
                              BatchSaveEncoding choice, sys::TextEncoding loaded, std::string* error) {
  if (sys::WriteFileBytes(fs, path, EncodeBatchText(lines, choice, loaded), /*atomic=*/true) != 0) {
    SetError(error, "Unable to save !\r\n\r\n" + std::string(path));
    return BatchFileStatus::kWriteError;
  }
  return BatchFileStatus::kOk;
}

}  // namespace korvu::batch
