#include "execute/copy.h"

#include <cerrno>
#include <atomic>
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
#include "sys/posix_fs.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

constexpr int64_t kNsPerMinute = 60LL * 1'000'000'000;
constexpr uint32_t kSetIdBits = 06000;
// A few attempts at a fresh temporary name when one is taken (a stray file
// of an earlier crash, or another copy onto the same name).
constexpr int kTempNameAttempts = 4;

// Tags of temporary names: random start, then counting, so that names of
// one run never repeat and names of two programs rarely meet.
uint32_t NextTempTag() {
  // Atomic: the copy pool's workers name their new files too.
  static std::atomic<uint32_t> tag{std::random_device{}()};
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

// Where the date step writes: a path, or a copy not yet in place. Every
// call returns the file system's status.
class DateTarget {
 public:
  DateTarget(sys::Fs& fs, std::string_view path) : fs_(&fs), path_(path) {}
  explicit DateTarget(sys::NewFile& file) : file_(&file) {}

  sys::Error SetWriteTime(int64_t write_ns) {
    if (file_ != nullptr) return file_->SetTimes(sys::kTimeOmit, write_ns);
    return fs_->SetTimes(path_, sys::kTimeOmit, write_ns);
  }
  sys::Error SetMode(uint32_t mode) {
    if (file_ != nullptr) return file_->SetMode(mode);
    return fs_->SetMode(path_, mode);
  }
  bool OwnedBy(uint32_t uid, uint32_t gid) {
    sys::FileTimes now;
    const sys::Error err = file_ != nullptr ? file_->GetTimes(&now) : fs_->GetTimes(path_, &now);
    return err == 0 && now.uid == uid && now.gid == gid;
  }
  // Run as root, a copy not yet in place takes the source's owner and group
  // (*owner_dropped when its file system refuses them). True when the copy
  // has them; asked of the file only when set-id bits in `wanted` depend
  // on it.
  bool TakeOwner(const sys::FileTimes& owner, uint32_t wanted, bool* owner_dropped) {
    if (file_ != nullptr && sys::MayKeepOwners()) {
      // Root's own files need no change of owner.
      if (sys::OwnedByThisProcess(owner.uid, owner.gid)) return true;
      if (file_->SetOwner(owner.uid, owner.gid) == 0) return true;
      *owner_dropped = true;
      return false;
    }
    return (wanted & kSetIdBits) != 0 && OwnedBy(owner.uid, owner.gid);
  }
  // The bits `wanted` on a copy made from a source with `source_mode` and
  // owned by `owner`, after TakeOwner. The set-user-id and set-group-id
  // bits stay only on a copy that has the source's owner and group: on
  // anyone else's file they would hand out rights the source never gave.
  sys::Error SetCopiedMode(uint32_t source_mode, uint32_t wanted, const sys::FileTimes& owner,
                           bool* owner_dropped) {
    if (!TakeOwner(owner, wanted, owner_dropped)) wanted &= ~kSetIdBits;
    return HasCreatedMode(source_mode, wanted) ? 0 : SetMode(wanted);
  }
  // Gives the owner write permission; `mode` is what the file has now (the
  // source's bits, which a native copy took over), when known.
  sys::Error MakeOwnerWritable(bool mode_known, uint32_t mode) {
    if (file_ == nullptr) return fs_->SetReadOnly(path_, false);
    if (mode_known && (mode & 0200) == 0) return file_->SetMode(mode | 0200);
    return 0;
  }
  // The source's extended attributes and ACLs, on a copy not yet in place
  // (a path keeps its own). *dropped when the copy's file system takes
  // none of them.
  sys::Error CopyExtendedAttributes(sys::Fs& fs, std::string_view source, bool* dropped) {
    if (file_ == nullptr) return 0;
    std::vector<sys::ExtendedAttribute> attributes;
    // Attributes the source will not give up are left out, as cp leaves
    // them.
    if (fs.GetExtendedAttributes(source, &attributes) != 0) return 0;
    const sys::Error err = file_->SetExtendedAttributes(attributes);
    if (err != ENOTSUP) return err;
    *dropped = true;
    return 0;
  }

 private:
  sys::Fs* fs_ = nullptr;
  std::string_view path_;
  sys::NewFile* file_ = nullptr;
};

// The modification time the date step gives the copy: the source's in DOS
// form, shifted by `offset_minutes`; kTimeOmit when it has none.
// With `exact` the source's own time, shifted, stays as it is.
int64_t DosWriteTime(int64_t source_ns, int offset_minutes, bool exact) {
  const std::tm local = DosLocalTime(source_ns);
  if (!HasDosForm(local) || IsDosZeroDate(local)) return sys::kTimeOmit;
  if (exact) return source_ns + offset_minutes * kNsPerMinute;
  const int64_t write_ns = DosRoundNs(source_ns);
  return offset_minutes == 0 ? write_ns : DosRoundNs(write_ns + offset_minutes * kNsPerMinute);
}

// The owner and bits of the date step; `times` holds what is known of the
// source (`read`: its times, bits and owner).
sys::Error DateStepBits(app::Session& s, std::string_view source, DateTarget target, bool copy_attributes,
                        CopySource* copied, bool read, sys::FileTimes& times, bool* owner_dropped) {
  const bool deferred = copied != nullptr && copied->known && copied->deferred;
  if (deferred) {
    // The native copy's bits, then "archive only" (owner may write) when
    // attributes are not to be copied: one chmod at most.
    const uint32_t wanted = copy_attributes ? copied->mode : copied->mode | 0200;
    return target.SetCopiedMode(copied->mode, wanted, times, owner_dropped);
  }
  if (!copy_attributes || s.job.WinCopyMethod) {
    // The copy was made without set-id bits; only the owner may be owed.
    if (read) static_cast<void>(target.TakeOwner(times, 0, owner_dropped));
    return copy_attributes ? 0 : target.MakeOwnerWritable(read, times.mode);
  }
  // The attributes first: setting them may need the owner's write
  // permission, which the source's bits may not give.
  bool dropped = false;
  if (const sys::Error err = target.CopyExtendedAttributes(s.fs, source, &dropped); err != 0) return err;
  if (dropped && copied != nullptr) copied->attributes_dropped = true;
  if (!read && s.fs.GetTimes(source, &times) != 0) return 0;
  uint32_t mode = times.mode;
  if (!target.TakeOwner(times, mode, owner_dropped)) mode &= ~kSetIdBits;
  return target.SetMode(mode);
}

// The date and attribute step of CopyFileDate, on either kind of target:
// the first status that is not 0.
sys::Error DateStep(app::Session& s, std::string_view source, DateTarget target, bool copy_attributes,
                    int offset_minutes, CopySource* copied) {
  const bool known = copied != nullptr && copied->known;
  const bool deferred = known && copied->deferred;
  sys::FileTimes times;
  bool read = known;
  if (known) {
    times.write_ns = copied->write_ns;
    times.mode = copied->mode;
    times.uid = copied->uid;
    times.gid = copied->gid;
  } else {
    read = s.fs.GetTimes(source, &times) == 0;
  }
  int64_t write_ns = read ? DosWriteTime(times.write_ns, offset_minutes, s.job.ExactFileTimes) : sys::kTimeOmit;
  if (write_ns == sys::kTimeOmit) {
    ++s.run.Outcome.FileErrors;
    app::AddReportLine(s, "#-ERROR date copy - Wrong date: " + std::string(source));
    // The date stays as the copy left it: the deferred native copy still
    // owes the target the source's own time.
    if (deferred) write_ns = copied->write_ns;
  }
  if (write_ns != sys::kTimeOmit && known && copied->changed) write_ns -= kChangedSourceSetBackNs;
  if (write_ns != sys::kTimeOmit) {
    if (const sys::Error err = target.SetWriteTime(write_ns); err != 0) return err;
  }
  bool owner_dropped = false;
  const sys::Error err = DateStepBits(s, source, target, copy_attributes, copied, read, times, &owner_dropped);
  if (owner_dropped && copied != nullptr) copied->owner_dropped = true;
  return err;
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

int CopyFailed(app::Session& s, sys::Error err, CopyStep step) {
  s.run.CopyStatus = CopyStatusOfErrno(err, step);
  s.run.CopyErrno = err;
  return s.run.CopyStatus;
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

namespace {

// Starts a copy: no copy pending, no status yet. False (with kCopySamePath)
// when source and target are one file.
bool BeginCopy(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy) {
  copy->reset();
  s.run.CopyStatus = kCopyNotDone;
  s.run.CopyErrno = 0;
  if (!SamePath(s.fs, source, target)) return true;
  s.run.CopyStatus = kCopySamePath;
  return false;
}

// Calls attempt(temporary name) with fresh temporary names for `target`
// while the name is taken, a few times at most; its last status.
template <typename Attempt>
sys::Error WithFreshTempName(std::string_view target, Attempt attempt) {
  sys::Error err = EEXIST;
  for (int i = 0; i < kTempNameAttempts && err == EEXIST; ++i) err = attempt(TempPathFor(target));
  return err;
}

// What the native copy's progress calls need from one call to the next.
struct NativeProgress {
  app::Session& s;
  bool percent_in_title;
  std::string name;
  int64_t bytes_before = 0;
  int last_percent = -1;
  int calls = 0;
  int64_t last_pump = 0;
};

// One progress call of the native copy: the bytes counted, the wait window
// at 5 % steps of large files, messages pumped. False stops the copy.
bool NativeProgressStep(NativeProgress& p, uint64_t done, uint64_t total) {
  app::Session& s = p.s;
  s.run.CopiedBytes = p.bytes_before + static_cast<int64_t>(done);
  ExecUpdateProgress(s, p.percent_in_title);
  const int percent = total == 0 ? 100 : static_cast<int>(std::lround(done * 100.0 / total));
  if (total > 10'000'000 && percent % 5 == 0 && percent != p.last_percent) {
    app::ShowWait(s, "TOTAL TIME = " + app::FormatElapsedHms(app::ElapsedMs(s)) + " - " + "SIZE = " +
                         sys::FormatThousands(s.run.CopiedBytes) + " - " + "|" + std::to_string(percent) +
                         " % - " + p.name);
    p.last_percent = percent;
  }
  ++p.calls;
  const int64_t now = s.TickMs();
  if (p.calls % 16 == 0 || now - p.last_pump > 500) {
    s.host.PumpMessages();
    p.last_pump = now;
  }
  return !s.run.BreakFlag && s.run.CopyStatus >= 0;
}

}  // namespace

sys::Error CopyToFreshNewFile(sys::Fs& fs, std::string_view source, std::string_view target,
                              const sys::CopyProgress& progress, sys::CopyFacts* facts, PendingCopy* copy) {
  return WithFreshTempName(target, [&](const std::string& temp) {
    return fs.CopyToNewFile(source, target, temp, progress, facts, copy);
  });
}

void KeepNativeCopy(app::Session& s, const sys::CopyFacts& facts, PendingCopy* copy, CopySource* deferred) {
  // The system copy keeps the permission bits and the modification time.
  CopySource copied;
  copied.known = true;
  copied.deferred = true;
  copied.mode = facts.source.mode;
  copied.write_ns = facts.source.write_ns;
  copied.uid = facts.source.uid;
  copied.gid = facts.source.gid;
  copied.changed = facts.source_changed;
  copied.attributes_dropped = facts.attributes_dropped;
  s.run.CopyStatus = kCopyOk;
  if (deferred != nullptr) {
    *deferred = copied;
    return;
  }
  const int64_t write_ns = copied.changed ? copied.write_ns - kChangedSourceSetBackNs : copied.write_ns;
  sys::Error err = DateTarget(**copy).SetCopiedMode(copied.mode, copied.mode, facts.source, &copied.owner_dropped);
  if (err == 0) err = (*copy)->SetTimes(sys::kTimeOmit, write_ns);
  if (err != 0) {
    DiscardCopy(copy);
    CopyFailed(s, err, CopyStep::kFinish);
  }
}

bool DateNativeCopy(sys::NewFile& copy, const sys::CopyFacts& facts, bool copy_attributes, int offset_minutes,
                    bool exact, sys::Error* err, bool* owner_dropped) {
  // The deferred native copy's branch of the date step, which asks nothing
  // of the session unless the time has no DOS form.
  int64_t write_ns = DosWriteTime(facts.source.write_ns, offset_minutes, exact);
  if (write_ns == sys::kTimeOmit) return false;
  if (facts.source_changed) write_ns -= kChangedSourceSetBackNs;
  DateTarget target(copy);
  *err = target.SetWriteTime(write_ns);
  const uint32_t mode = facts.source.mode;
  if (*err == 0) *err = target.SetCopiedMode(mode, copy_attributes ? mode : mode | 0200, facts.source, owner_dropped);
  return true;
}

namespace {

// Counts a failed native copy against the side the file system names.
void CountNativeFailure(app::Session& s, std::string_view source, sys::Error err, sys::CopyStage failed_at) {
  switch (failed_at) {
    case sys::CopyStage::kOpenSource:
      CopyFailed(s, err, CopyStep::kOpenSource);
      break;
    case sys::CopyStage::kReadSource:
      CopyFailed(s, err, CopyStep::kReadSource);
      break;
    case sys::CopyStage::kCreateTarget:
      CopyFailed(s, err, CopyStep::kCreateTarget);
      break;
    case sys::CopyStage::kWriteTarget:
      CopyFailed(s, err, CopyStep::kWriteTarget);
      break;
    case sys::CopyStage::kUnknown: {
      // The whole-file copy did not say which side failed: ask the source.
      std::unique_ptr<sys::File> probe;
      const sys::Error source_err = s.fs.OpenRead(source, &probe);
      if (probe) (void)probe->Close();  // only opened to ask
      if (source_err != 0) {
        CopyFailed(s, source_err, CopyStep::kOpenSource);
      } else {
        CopyFailed(s, err, CopyStep::kCopyData);
      }
      break;
    }
  }
}

// One block copy under way: the open source as it was before its data was
// read, the new file, and the counters of the wait window.
struct BlockCopy {
  app::Session& s;
  std::string_view target;
  bool percent_in_title;
  std::unique_ptr<sys::File> in{};
  PendingCopy out{};
  uint64_t size_before = 0;
  sys::FileTimes before{};
  int64_t source_kb = 0;
  int64_t blocks = 0;
  int64_t kb_this_file = 0;
  int64_t tick = 0;
  // The source has holes: blocks of zeros become holes of the copy too.
  bool holes = false;
  uint64_t position = 0;      // where the next block goes in the new file
  bool ends_in_hole = false;  // the last block was left as a hole
};

// A source that takes less room on its disk than its size needs has holes
// (a little slack: small files may be kept inline).
bool HasHoles(uint64_t size, uint64_t allocated) {
  constexpr uint64_t kSlack = 64 * 1024;
  return size > kSlack && allocated + kSlack < size;
}

bool AllZero(const char* data, size_t n) { return n > 0 && data[0] == 0 && std::memcmp(data, data + 1, n - 1) == 0; }

// Writes one block of the block copy at its place; a block of zeros from a
// source with holes is skipped over, leaving a hole.
sys::Error WriteBlock(BlockCopy& c, const char* data, size_t n) {
  const bool skip = c.holes && AllZero(data, n);
  const sys::Error err = skip ? c.out->Seek(c.position + n) : c.out->Write(data, n);
  if (err != 0) return err;
  c.position += n;
  c.ends_in_hole = skip;
  return 0;
}

// A copy whose last block was left as a hole gets its size from a last
// zero byte written at its end.
sys::Error EndBlockCopy(BlockCopy& c) {
  if (!c.ends_in_hole) return 0;
  if (const sys::Error err = c.out->Seek(c.position - 1); err != 0) return err;
  return c.out->Write("", 1);
}

// Opens the source and reads its size and times before its data is read:
// the copy is dated by them, and compared with them at the end. False
// (counted) when it cannot.
bool OpenBlockSource(BlockCopy& c, std::string_view source) {
  if (sys::Error err = c.s.fs.OpenRead(source, &c.in); err != 0) {
    CopyFailed(c.s, err, CopyStep::kOpenSource);
    return false;
  }
  if (sys::Error err = c.in->Size(&c.size_before); err != 0 || (err = c.in->GetTimes(&c.before)) != 0) {
    (void)c.in->Close();  // only read: a close error loses nothing
    CopyFailed(c.s, err, CopyStep::kReadSource);
    return false;
  }
  c.holes = HasHoles(c.size_before, c.before.allocated);
  return true;
}

// Makes the new file under a temporary name. False (counted, the source
// closed) when it cannot.
bool CreateBlockTarget(BlockCopy& c) {
  const sys::Error err = WithFreshTempName(
      c.target, [&c](const std::string& temp) { return c.s.fs.CreateNewFile(c.target, temp, 0666, &c.out); });
  if (err == 0) return true;
  (void)c.in->Close();  // only read: a close error loses nothing
  CopyFailed(c.s, err, CopyStep::kCreateTarget);
  return false;
}

// Ends a failed block copy: the source closed, the new file dropped.
void FailBlockCopy(BlockCopy& c, sys::Error err, CopyStep step) {
  (void)c.in->Close();  // only read: a close error loses nothing
  c.out->Discard();
  app::CloseWait(c.s);
  CopyFailed(c.s, err, step);
}

// Reads one block into `block` and writes what it got; *got 0 at the end
// of the source. False (the copy failed or broken off) when the copy
// stops here.
bool CopyOneBlock(BlockCopy& c, std::vector<char>& block, size_t* got) {
  app::Session& s = c.s;
  if (const sys::Error read_err = c.in->Read(block.data(), block.size(), got); read_err != 0) {
    FailBlockCopy(c, read_err, CopyStep::kReadSource);
    return false;
  }
  sys::Error write_err = 0;
  if (*got > 0) write_err = WriteBlock(c, block.data(), *got);
  const int64_t written = write_err == 0 ? static_cast<int64_t>(*got) : 0;
  s.run.CopiedBytes += written;
  c.kb_this_file += written / 1024;
  const bool broken = s.run.CopyStatus < 0 || s.run.BreakFlag;
  if (write_err == 0 && !broken) return true;
  if (broken) {
    FailBlockCopy(c, ECANCELED, CopyStep::kWriteTarget);
    app::InfoBox(s, "Copy interrupted: \r\n\r\n" + std::string(c.target));
  } else {
    FailBlockCopy(c, write_err, CopyStep::kWriteTarget);
  }
  return false;
}

// After each block: the wait window and messages every 160 blocks, and
// messages at least every 900 ms.
void ShowBlockProgress(BlockCopy& c, const std::string& name) {
  app::Session& s = c.s;
  ++c.blocks;
  if (c.blocks % 160 == 0) {
    s.host.PumpMessages();
    int64_t seconds = app::ElapsedMs(s) / 1000;
    if (seconds < 1) seconds = 1;
    app::ShowWait(s, "TOTAL TIME = " + app::FormatElapsedHms(app::ElapsedMs(s)) + " - " +
                         "AVG. SPEED [kB/s] = " + sys::FormatThousands(s.run.CopiedBytes / (seconds * 1024)) +
                         " - " + "SIZE = " + sys::FormatThousands(s.run.CopiedBytes) + " - " + "|" +
                         std::to_string(c.kb_this_file / 1024) + "/" + std::to_string(c.source_kb / 1024) +
                         " MB - " + name);
    ExecUpdateProgress(s, c.percent_in_title);
    c.tick = s.TickMs();
  } else if (s.TickMs() - c.tick > 900) {
    s.host.PumpMessages();
    c.tick = s.TickMs();
  }
}

// The whole source copied: the source closed, the new file closed and
// handed over in *copy with the source's facts in *read (optional).
void FinishBlockCopy(BlockCopy& c, PendingCopy* copy, CopySource* read) {
  app::Session& s = c.s;
  app::CloseWait(s);
  uint64_t size_after = 0;
  sys::FileTimes after;
  const bool changed = c.in->Size(&size_after) == 0 && c.in->GetTimes(&after) == 0 &&
                       (size_after != c.size_before || after.write_ns != c.before.write_ns);
  (void)c.in->Close();  // only read: a close error loses nothing
  sys::Error close_err = EndBlockCopy(c);
  if (close_err == 0) close_err = c.out->Close();
  if (close_err != 0) {
    c.out->Discard();
    CopyFailed(s, close_err, CopyStep::kFinish);
    return;
  }
  if (read != nullptr) {
    *read = CopySource();
    read->known = true;
    read->mode = c.before.mode;
    read->write_ns = c.before.write_ns;
    read->uid = c.before.uid;
    read->gid = c.before.gid;
    read->changed = changed;
  }
  *copy = std::move(c.out);
  s.run.CopyStatus = kCopyOk;
}

}  // namespace

void CopyFileNative(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                    bool percent_in_title, CopySource* deferred) {
  if (!BeginCopy(s, source, target, copy)) return;

  NativeProgress state{s, percent_in_title, std::string(NameOf(target))};
  state.bytes_before = s.run.CopiedBytes;
  state.last_pump = s.TickMs();
  const sys::CopyProgress progress = [&state](uint64_t done, uint64_t total) {
    return NativeProgressStep(state, done, total);
  };

  sys::CopyFacts facts;
  const sys::Error err = CopyToFreshNewFile(s.fs, source, target, progress, &facts, copy);

  if (err == 0) {
    KeepNativeCopy(s, facts, copy, deferred);
  } else if (err == ECANCELED || s.run.CopyStatus < 0) {
    s.run.CopyStatus = kCopyBreak;
  } else {
    CountNativeFailure(s, source, err, facts.failed_at);
  }
  app::CloseWait(s);
}

void CopyFileBuffered(app::Session& s, std::string_view source, std::string_view target, PendingCopy* copy,
                      bool percent_in_title, CopySource* read) {
  BlockCopy c{s, target, percent_in_title};
  c.tick = s.TickMs();
  if (!BeginCopy(s, source, target, copy)) return;
  if (sys::SpecLength(target) > 259 || sys::SpecLength(source) > 259) {
    s.run.CopyStatus = kCopyTargetNotMade;
    return;
  }

  c.source_kb = FileSize64(s.fs, source) / 1024;
  const size_t block_size = c.source_kb >= 100'000 ? 262'144 : 65'536;
  if (!OpenBlockSource(c, source) || !CreateBlockTarget(c)) return;

  const std::string name(NameOf(target));
  std::vector<char> block(block_size);
  for (;;) {
    size_t got = 0;
    if (!CopyOneBlock(c, block, &got)) return;
    ShowBlockProgress(c, name);
    if (got == 0) {
      FinishBlockCopy(c, copy, read);
      return;
    }
  }
}

uint32_t ChecksumOfCopy(app::Session& s, sys::NewFile& copy) {
  // The reading loop of FileChecksum over the copy read back from its start.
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
    CopyFailed(s, err, CopyStep::kFinish);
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

int CopyFileDate(app::Session& s, std::string_view source, std::string_view target, bool copy_attributes,
                 int offset_minutes, CopySource* copied) {
  const sys::Error err = DateStep(s, source, DateTarget(s.fs, target), copy_attributes, offset_minutes, copied);
  return err == 0 ? kCopyOk : CopyFailed(s, err, CopyStep::kFinish);
}

int CopyFileDate(app::Session& s, std::string_view source, sys::NewFile& copy, bool copy_attributes,
                 int offset_minutes, CopySource* copied) {
  const sys::Error err = DateStep(s, source, DateTarget(copy), copy_attributes, offset_minutes, copied);
  return err == 0 ? kCopyOk : CopyFailed(s, err, CopyStep::kFinish);
}

}  // namespace korvu::execute
