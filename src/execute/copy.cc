#include "execute/copy.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/busy.h"
#include "app/checksum.h"
#include "app/dialogs.h"
#include "app/report.h"
#include "execute/dos_time.h"
#include "model/temp_names.h"
#include "sys/crc32.h"
#include "sys/locale_format.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

constexpr int64_t kNsPerMinute = 60LL * 1'000'000'000;
// A few attempts at a fresh temporary name when one is taken (a stray file
// of an earlier crash, or another copy onto the same name).
constexpr int kTempNameAttempts = 4;

// Tags of temporary names: random start, then counting, so that names of
// one run never repeat and names of two programs rarely meet.
uint32_t NextTempTag() {
  static uint32_t tag = std::random_device{}();
  return ++tag;
}

std::string TempPathFor(std::string_view target) {
  std::string path(FolderOf(target));
  path += '\\';
  path += model::CopyTempName(NameOf(target), NextTempTag());
  return path;
}

// Source and target are one file: the same text, or texts that differ only
// in case and that the file system resolves to the same entry (the file
// system itself is case-sensitive, so only it can say).
bool SamePath(sys::Fs& fs, std::string_view source, std::string_view target) {
  if (source == target) return true;
  if (!sys::EqualsNoCase(source, target)) return false;
  sys::DirEntry a, b;
  return fs.Stat(source, &a) == 0 && fs.Stat(target, &b) == 0 && a.dev == b.dev && a.ino == b.ino;
}

// True when a copy that the whole-file copy made from a source with
// `source_mode` got the bits `wanted` already when it was created.
bool HasCreatedMode(uint32_t source_mode, uint32_t wanted) {
  const int mask = ProcessUmask();
  return mask >= 0 && (source_mode & 0777 & ~static_cast<uint32_t>(mask)) == (wanted & 07777);
}

// Where the date step writes: a path, or a copy not yet in place.
class DateTarget {
 public:
  DateTarget(sys::Fs& fs, std::string_view path) : fs_(&fs), path_(path) {}
  explicit DateTarget(sys::NewFile& file) : file_(&file) {}

  void SetWriteTime(int64_t write_ns) {
    if (file_ != nullptr) {
      file_->SetTimes(sys::kTimeOmit, write_ns);
    } else {
      fs_->SetTimes(path_, sys::kTimeOmit, write_ns);
    }
  }
  void SetMode(uint32_t mode) {
    if (file_ != nullptr) {
      file_->SetMode(mode);
    } else {
      fs_->SetMode(path_, mode);
    }
  }
  // The bits `wanted` on a copy made from a source with `source_mode`.
  void SetCopiedMode(uint32_t source_mode, uint32_t wanted) {
    if (!HasCreatedMode(source_mode, wanted)) SetMode(wanted);
  }
  // Gives the owner write permission; `mode` is what the file has now (the
  // source's bits, which a native copy took over), when known.
  void MakeOwnerWritable(bool mode_known, uint32_t mode) {
    if (file_ == nullptr) {
      fs_->SetReadOnly(path_, false);
    } else if (mode_known && (mode & 0200) == 0) {
      file_->SetMode(mode | 0200);
    }
  }

 private:
  sys::Fs* fs_ = nullptr;
  std::string_view path_;
  sys::NewFile* file_ = nullptr;
};

// The date and attribute step of CopyFileDate, on either kind of target.
void DateStep(app::Session& s, std::string_view source, DateTarget target, bool copy_attributes,
              int offset_minutes, const CopySource* copied) {
  const bool deferred = copied != nullptr && copied->known;
  sys::FileTimes times;
  bool read = deferred;
  if (deferred) {
    times.write_ns = copied->write_ns;
    times.mode = copied->mode;
  } else {
    read = s.fs.GetTimes(source, &times) == 0;
  }
  int64_t write_ns = sys::kTimeOmit;
  if (read) {
    const std::tm local = DosLocalTime(times.write_ns);
    if (HasDosForm(local) && !IsDosZeroDate(local)) {
      write_ns = DosRoundNs(times.write_ns);
      if (offset_minutes != 0) write_ns = DosRoundNs(write_ns + offset_minutes * kNsPerMinute);
    }
  }
  if (write_ns == sys::kTimeOmit) {
    app::AddReportLine(s, "#-ERROR date copy - Wrong date: " + std::string(source));
    // The date stays as the copy left it: the deferred native copy still
    // owes the target the source's own time.
    if (deferred) write_ns = copied->write_ns;
  }
  if (write_ns != sys::kTimeOmit) target.SetWriteTime(write_ns);

  if (deferred) {
    // The native copy's bits, then "archive only" (owner may write) when
    // attributes are not to be copied: one chmod at most.
    const uint32_t wanted = copy_attributes ? copied->mode : copied->mode | 0200;
    target.SetCopiedMode(copied->mode, wanted);
  } else if (s.job.WinCopyMethod) {
    if (!copy_attributes) target.MakeOwnerWritable(read, times.mode);
  } else if (copy_attributes) {
    uint32_t mode = times.mode;
    if (read || s.fs.GetMode(source, &mode) == 0) target.SetMode(mode);
  }
}

bool IsOneOf(sys::Error err, std::initializer_list<sys::Error> list) {
  for (sys::Error e : list) {
    if (err == e) return true;
  }
  return false;
}

}  // namespace

int ProcessUmask() {
  static const int mask = [] {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    int value = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned int m = 0;
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        value = static_cast<int>(m);
        break;
      }
    }
    std::fclose(f);
    return value;
  }();
  return mask;
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int CopyStatusOfErrno(sys::Error err, CopyStep step) {
  if (err == 0) return kCopyOk;
  if (err == ECANCELED) return kCopyBreak;
  const bool denied = IsOneOf(err, {EACCES, EPERM, EROFS});
  const bool busy = IsOneOf(err, {EBUSY, ETXTBSY, EAGAIN});
  const bool full = IsOneOf(err, {ENOSPC, EDQUOT, EFBIG});
  switch (step) {
    case CopyStep::kOpenSource:
      if (err == EACCES || err == EPERM) return kCopySourceDenied;
      if (busy) return kCopySourceBusy;
      return kCopyReadError;
    case CopyStep::kReadSource:
      return kCopyReadError;
    case CopyStep::kCreateTarget:
      if (denied) return kCopyTargetDenied;
      if (busy) return kCopySamePath;
      return kCopyTargetNotMade;
    case CopyStep::kWriteTarget:
      return kCopyWriteError;
    case CopyStep::kCopyData:
      if (denied) return kCopyTargetDenied;
      if (busy) return kCopySamePath;
      if (full) return kCopyWriteError;
      if (err == EIO) return kCopyReadError;
      if (err == ENOENT || err == ENOTDIR) return kCopyTargetNotMade;
      break;
    case CopyStep::kFinish:
      if (denied) return kCopyTargetDenied;
      if (busy) return kCopySamePath;
      if (full || err == EIO) return kCopyWriteError;
      break;
  }
  return kCopySystemBase + err;
}

std::string SystemErrorText(sys::Error err) {
  char buffer[256];
  // GNU strerror_r: returns the text, in `buffer` or a static string.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return text;
}

std::string CopyStatusText(int status) {
  if (status >= kCopySystemBase) return SystemErrorText(status - kCopySystemBase);
  switch (status) {
    case kCopyReadError: return "The source file cannot be read.";
    case kCopySourceDenied: return "Access to the source file is denied.";
    case kCopySourceBusy: return "The source file is in use.";
    case kCopyTargetDenied: return "Access to the target file is denied.";
    case kCopySamePath: return "Source and target are the same file, or the target is in use.";
    case kCopyTargetNotMade: return "The target file cannot be created.";
    case kCopyWriteError: return "The target file cannot be written.";
    case kCopyVerifyFailed: return "The copy differs from the source.";
    default: return "Unknown error.";
  }
}

int64_t FileSize64(sys::Fs& fs, std::string_view path) {
  sys::DirEntry entry;
  if (fs.Stat(path, &entry) != 0 || entry.kind != sys::EntryKind::kFile) return -1;
  return static_cast<int64_t>(entry.size);
}

bool FlushFileToDisk(sys::Fs& fs, std::string_view path) {
  std::unique_ptr<sys::File> file;
  if (fs.OpenWrite(path, sys::OpenMode::kExisting, &file) != 0) return false;
  const bool synced = file->Sync() == 0;
  const bool closed = file->Close() == 0;
  return synced && closed;
}

void ExecUpdateProgress(app::Session& s, bool percent_in_title) {
  if (s.run.PlannedBytes <= 0) return;
  int64_t position = s.run.CopiedBytes * 100 / s.run.PlannedBytes;
  if (position < 0) position = 0;
  if (position > 100) position = 100;
  if (position == s.run.ProgressPosition) return;
  s.run.ProgressPosition = static_cast<int>(position);
  s.host.SetProgress(s.run.ProgressPosition);
  if (percent_in_title) s.host.SetAppTitle("Korvu - " + std::to_string(position) + "%");
}

void CopyFileNative(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                    bool percent_in_title, CopySource* deferred) {
  copy->reset();
  s.run.CopyStatus = kCopyNotDone;
  if (SamePath(s.fs, source, target)) {
    s.run.CopyStatus = kCopySamePath;
    return;
  }

  const int64_t bytes_before = s.run.CopiedBytes;
  const std::string name(NameOf(target));
  int last_percent = -1;
  int calls = 0;
  int64_t last_pump = s.TickMs();
  const sys::CopyProgress progress = [&](uint64_t done, uint64_t total) {
    s.run.CopiedBytes = bytes_before + static_cast<int64_t>(done);
    ExecUpdateProgress(s, percent_in_title);
    const int percent = total == 0 ? 100 : static_cast<int>(std::lround(done * 100.0 / total));
    if (total > 10'000'000 && percent % 5 == 0 && percent != last_percent) {
      app::ShowWait(s, "TOTAL TIME = " + app::FormatElapsedHms(app::ElapsedMs(s)) + " - " + "SIZE = " +
                           sys::FormatThousands(s.run.CopiedBytes) + " - " + "|" + std::to_string(percent) +
                           " % - " + name);
      last_percent = percent;
    }
    ++calls;
    const int64_t now = s.TickMs();
    if (calls % 16 == 0 || now - last_pump > 500) {
      s.host.PumpMessages();
      last_pump = now;
    }
    return !s.run.BreakFlag && s.run.CopyStatus >= 0;
  };

  sys::Error err = EEXIST;
  sys::FileTimes times;
  for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
    err = s.fs.CopyToNewFile(source, target, TempPathFor(target), progress, &times, copy);
  }

  if (err == 0) {
    // The system copy keeps the permission bits and the modification time.
    CopySource copied;
    copied.known = true;
    copied.mode = times.mode;
    copied.write_ns = times.write_ns;
    if (deferred != nullptr) {
      *deferred = copied;
    } else {
      DateTarget(**copy).SetCopiedMode(copied.mode, copied.mode);
      (*copy)->SetTimes(sys::kTimeOmit, copied.write_ns);
    }
    s.run.CopyStatus = kCopyOk;
  } else if (err == ECANCELED || s.run.CopyStatus < 0) {
    s.run.CopyStatus = kCopyBreak;
  } else {
    // The whole-file copy does not say which side failed: ask the source.
    std::unique_ptr<sys::File> probe;
    const sys::Error source_err = s.fs.OpenRead(source, &probe);
    if (probe) probe->Close();
    s.run.CopyStatus = source_err != 0 ? CopyStatusOfErrno(source_err, CopyStep::kOpenSource)
                                       : CopyStatusOfErrno(err, CopyStep::kCopyData);
  }
  app::CloseWait(s);
}

void CopyFileBuffered(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                      bool percent_in_title) {
  copy->reset();
  s.run.CopyStatus = kCopyNotDone;
  int64_t blocks = 0;
  int64_t kb_this_file = 0;
  int64_t tick = s.TickMs();

  if (SamePath(s.fs, source, target)) {
    s.run.CopyStatus = kCopySamePath;
    return;
  }
  if (sys::SpecLength(target) > 259 || sys::SpecLength(source) > 259) {
    s.run.CopyStatus = kCopyTargetNotMade;
    return;
  }

  const int64_t source_size = FileSize64(s.fs, source);
  const int64_t source_kb = source_size / 1024;
  const size_t block_size = source_kb >= 100'000 ? 262'144 : 65'536;

  std::unique_ptr<sys::File> in;
  if (sys::Error err = s.fs.OpenRead(source, &in); err != 0) {
    s.run.CopyStatus = CopyStatusOfErrno(err, CopyStep::kOpenSource);
    return;
  }
  PendingCopy out;
  sys::Error err = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
    err = s.fs.CreateNewFile(target, TempPathFor(target), 0666, &out);
  }
  if (err != 0) {
    in->Close();
    s.run.CopyStatus = CopyStatusOfErrno(err, CopyStep::kCreateTarget);
    return;
  }

  // Ends a failed copy: the source closed, the new file dropped.
  const auto fail = [&](int status) {
    in->Close();
    out->Discard();
    app::CloseWait(s);
    if (status != kCopyBreak) s.run.CopyStatus = status;
  };

  const std::string name(NameOf(target));
  std::vector<char> block(block_size);
  for (;;) {
    size_t got = 0;
    if (in->Read(block.data(), block.size(), &got) != 0) {
      fail(kCopyReadError);
      return;
    }
    sys::Error write_err = 0;
    if (got > 0) write_err = out->Write(block.data(), got);
    const int64_t written = write_err == 0 ? static_cast<int64_t>(got) : 0;
    s.run.CopiedBytes += written;
    kb_this_file += written / 1024;
    if (write_err != 0 || s.run.CopyStatus < 0) {
      if (s.run.CopyStatus < 0) {
        fail(kCopyBreak);
        app::InfoBox(s, "Copy interrupted: \r\n\r\n" + std::string(target));
      } else {
        fail(CopyStatusOfErrno(write_err, CopyStep::kWriteTarget));
      }
      return;
    }

    ++blocks;
    if (blocks % 160 == 0) {
      s.host.PumpMessages();
      int64_t seconds = app::ElapsedMs(s) / 1000;
      if (seconds < 1) seconds = 1;
      app::ShowWait(s, "TOTAL TIME = " + app::FormatElapsedHms(app::ElapsedMs(s)) + " - " +
                           "AVG. SPEED [kB/s] = " + sys::FormatThousands(s.run.CopiedBytes / (seconds * 1024)) +
                           " - " + "SIZE = " + sys::FormatThousands(s.run.CopiedBytes) + " - " + "|" +
                           std::to_string(kb_this_file / 1024) + "/" + std::to_string(source_kb / 1024) +
                           " MB - " + name);
      ExecUpdateProgress(s, percent_in_title);
      tick = s.TickMs();
    } else if (s.TickMs() - tick > 900) {
      s.host.PumpMessages();
      tick = s.TickMs();
    }

    if (got == 0) {
      app::CloseWait(s);
      in->Close();
      const sys::Error close_err = out->Close();
      if (close_err != 0) {
        out->Discard();
        s.run.CopyStatus = CopyStatusOfErrno(close_err, CopyStep::kFinish);
        return;
      }
      *copy = std::move(out);
      s.run.CopyStatus = kCopyOk;
      return;
    }
  }
}

uint32_t ChecksumOfCopy(app::Session& s, sys::NewFile& copy, std::string_view target) {
  // The rules of FileChecksum: refused at the length it refuses, and the
  // same reading loop over the copy read back from its start.
  if (sys::SpecLength(target) >= 260) {
    s.run.ChecksumError = 255;
    return 0;
  }
  s.run.ChecksumError = 0;
  if (const sys::Error err = copy.Seek(0); err != 0) {
    s.run.ChecksumError = err;
    return 0;
  }
  return app::ChecksumOfStream(
      s, [&copy](void* buffer, size_t size, size_t* got) { return copy.Read(buffer, size, got); });
}

int CommitCopy(app::Session& s, PendingCopy* copy) {
  const sys::Error err = (*copy)->Commit(/*replace=*/true);
  if (err != 0) {
    (*copy)->Discard();
    s.run.CopyStatus = CopyStatusOfErrno(err, CopyStep::kFinish);
  } else {
    s.run.CopyStatus = kCopyOk;
  }
  copy->reset();
  return s.run.CopyStatus;
}

void DiscardCopy(PendingCopy* copy) {
  if (*copy) (*copy)->Discard();
  copy->reset();
}

void CopyFileDate(app::Session& s, std::string_view source, std::string_view target, bool copy_attributes,
                  int offset_minutes, const CopySource* copied) {
  DateStep(s, source, DateTarget(s.fs, target), copy_attributes, offset_minutes, copied);
}

void CopyFileDate(app::Session& s, std::string_view source, sys::NewFile& copy, bool copy_attributes,
                  int offset_minutes, const CopySource* copied) {
  DateStep(s, source, DateTarget(copy), copy_attributes, offset_minutes, copied);
}

}  // namespace korvu::execute
