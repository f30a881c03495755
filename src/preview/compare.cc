// The comparison of one folder pair for one include mask (CompareFolder),
// the time rules (CompareFileDates) and the small path checks.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/checksum.h"
#include "app/dialogs.h"
#include "app/report.h"
#include "model/temp_names.h"
#include "model/todo_list.h"
#include "preview/file_checks.h"
#include "preview/walk.h"
#include "sys/paths.h"
#include "sys/utf.h"
#include "sys/wildcard.h"

namespace korvu::preview {
namespace {

using sys::DirEntry;
using sys::EntryKind;

constexpr uint32_t kSpecialAttributes = sys::kAttrReadOnly | sys::kAttrHidden | sys::kAttrSystem;
constexpr uint32_t kWrongDate = 0x210000;  // 1980-01-01 00:00:00, and below: no valid date

bool IsAllMask(std::string_view mask) { return mask == "*.*" || mask == "*"; }

// The entries a file listing returns: files of every kind with the system
// and hidden option, else only those without the hidden and system
// attributes. Temporary files of an unfinished copy are never the user's.
bool InFileKinds(const DirEntry& e, bool sys_hidden) {
  if (e.kind == EntryKind::kDirectory) return false;
  if (model::IsCopyTempName(e.name)) return false;
  return sys_hidden || (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) == 0;
}

bool InFolderKinds(const DirEntry& e, bool sys_hidden) {
  if (e.kind != EntryKind::kDirectory) return false;
  return sys_hidden || (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) == 0;
}

// Seconds of a DOS date-time value counted as if its local fields were UTC:
// differences of these are the differences the file times show.
bool DosSeconds(uint32_t dos, int64_t* seconds) {
  const int year = 1980 + static_cast<int>((dos >> 25) & 0x7F);
  const int month = static_cast<int>((dos >> 21) & 0x0F);
  const int day = static_cast<int>((dos >> 16) & 0x1F);
  const int hour = static_cast<int>((dos >> 11) & 0x1F);
  const int minute = static_cast<int>((dos >> 5) & 0x3F);
  const int second = static_cast<int>(dos & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  *seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// The "?" rule of include masks: a "?" stands for exactly one character,
// while the listing lets it match none at the end of the name or in front
// of its last dot.
struct QuestionRule {
  bool active = false;
  bool stem = false;
  bool ext = false;
  size_t stem_len = 0;
  size_t ext_len = 0;

  static void Split(std::string_view name, std::string_view* stem, std::string_view* ext) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
      *stem = name;
      *ext = {};
    } else {
      *stem = name.substr(0, dot);
      *ext = name.substr(dot);
    }
  }

  explicit QuestionRule(std::string_view mask) {
    if (mask.find('?') == std::string_view::npos) return;
    active = true;
    std::string_view s;
    std::string_view e;
    Split(mask, &s, &e);
    stem = s.find('?') != std::string_view::npos;
    ext = e.find('?') != std::string_view::npos;
    stem_len = sys::SpecLength(s);
    ext_len = sys::SpecLength(e);
  }

  bool Skips(std::string_view name) const {
    if (!active) return false;
    std::string_view s;
    std::string_view e;
    Split(name, &s, &e);
    if (stem && sys::SpecLength(s) < stem_len) return true;
    if (ext && sys::SpecLength(e) < ext_len) return true;
    return false;
  }
};

// Calendar day of a file time in local time, as yyyymmdd.
int LocalDay(int64_t ns) {
  int64_t sec = ns / 1000000000;
  if (ns % 1000000000 < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void RepaintUnlessBatched(PairWalk& w) {
  if (!w.ListBatched) w.s.host.RepaintList();
}

// Before the first deletion line of a folder whose source twin is empty:
// why its deletions are disabled.
void WarnEmptySource(PairWalk& w, FolderScan& f) {
  if (!f.source_empty || f.empty_warning_written) return;
  app::AddTodoLine(w.s, "#-WARNING: Source dir. is empty - target deletions disabled: " + f.L);
  f.empty_warning_written = true;
}

// Keeps the deletion totals of the job: `planned` is the state the line
// would have without the guards of the folder, `written` the state it got.
void TallyDeletion(PairWalk& w, const FolderScan& f, Outcome planned, Outcome written, int64_t files) {
  if (written == Outcome::kEnabled) {
    w.tally.deleted_files += files;
  } else if (planned == Outcome::kEnabled && f.deletions_held) {
    w.tally.deletions_held = true;
  }
}

}  // namespace

// --- DOS date-time form --------------------------------------------------

uint32_t DosDateTime(int64_t ns) {
  int64_t sec = ns / 1000000000;
  if (ns % 1000000000 < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(tm.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
                        static_cast<uint32_t>(tm.tm_sec / 2);
  return (date << 16) | time;
}

// --- Looking entries up ---------------------------------------------------

const DirEntry* FindEntry(sys::Fs& fs, const Listing& listing, std::string_view folder, std::string_view name,
                          DirEntry* scratch, size_t* cursor) {
  switch (listing.status) {
    case Listing::Status::kMissing:
    case Listing::Status::kDenied:
      return nullptr;
    case Listing::Status::kListed: {
      const auto [first, last] = listing.EqualRange(name, cursor);
      for (size_t i = first; i < last; ++i) {
        if (listing.entries[i].name == name) return &listing.entries[i];
      }
      if (first == last) return nullptr;
      break;
    }
    case Listing::Status::kFailed:
      break;
  }
  std::string path(folder);
  path += '\\';
  path.append(name);
  if (fs.Stat(path, scratch) != 0) return nullptr;
  return scratch;
}

// --- CompareFileDates -----------------------------------------------------

int CompareFileDates(PairWalk& w, CompareCall& c, const DirEntry& source, std::string_view target_path,
                     const DirEntry* target, bool ignore_daylight) {
  app::Session& s = w.s;
  const uint32_t source_dos = DosDateTime(source.mtime_ns);
  if (source_dos <= kWrongDate) {
    EmitLine(w, c, "#-ERROR VVV - Wrong Source date: " + c.folder.L + "\\" + source.name, Outcome::kDisabled);
    return target != nullptr ? 0 : 3;
  }
  // The lines name the target in the form the lookup used.
  const auto used_path = [&] { return sys::LongPathForm(target_path); };
  uint32_t target_dos = 0;
  if (target != nullptr) {
    target_dos = DosDateTime(target->mtime_ns);
    if (target_dos <= kWrongDate) {
      EmitLine(w, c, "#-ERROR VVV - Wrong Target date: " + used_path(), Outcome::kDisabled);
      return 1;
    }
  }
  int64_t d = 0;
  bool comparable = true;
  bool daylight = false;
  if (target != nullptr) {
    int64_t a = 0;
    int64_t b = 0;
    comparable = DosSeconds(source_dos, &a) && DosSeconds(target_dos, &b);
    if (comparable) {
      d = a - b;
      const int64_t ad = d < 0 ? -d : d;
      daylight = ignore_daylight && ad > 3598 && ad < 3602;
    }
  }
  if (daylight && w.job.QuietMode == 0) {
    EmitLine(w, c, "# Daylight 1 hour difference? " + std::string(target_path), Outcome::kDisabled);
  }
  if (target == nullptr) return 3;
  if (!comparable) {
    EmitLine(w, c, "#-ERROR file compare: " + used_path(), Outcome::kDisabled);
    return 255;
  }
  if (d == 0 || (d >= -5 && d <= 5) || daylight) return source.size == target->size ? 0 : 10;
  if (d > 5) {
    if ((target->attributes & kSpecialAttributes) != 0) {
      EmitLine(w, c, "#-VVV WARNING: Overwrite R.ONLY/SYS/HIDDEN: " + used_path(), Outcome::kDisabled);
    } else {
      std::unique_ptr<sys::File> file;
      if (s.fs.OpenWrite(target_path, sys::OpenMode::kExisting, &file) != 0) {
        EmitLine(w, c, "#-VVV WARNING: Target file in use or not writable: " + used_path(), Outcome::kDisabled);
      } else {
        (void)file->Close();  // only opened to ask; nothing was written
      }
    }
    return 1;
  }
  return 2;
}

// --- CompareFolder --------------------------------------------------------

void CompareFolder(PairWalk& w, FolderScan& f, std::string_view mask, int mask_number) {
  app::Session& s = w.s;
  model::JobSettings& job = w.job;
  const std::string& L = f.L;
  const std::string& R = f.R;
  CompareCall c{f, mask_number};
  // The arrows come with their tab: the line's fields end where the writer
  // says, whatever the names hold.
  const std::string arrow(job.KeepInNewDir ? model::kTabArrowNewDir
                                           : (s.run.ReversePass ? model::kTabArrowReverse : model::kTabArrowNormal));
  const std::string_view delete_arrow = job.KeepInNewDir ? model::kTabArrowNewDir : model::kTabArrowNormal;
  const bool sys_hidden = job.CopySysHidden;
  char mode = job.Mode == 'U' ? 'u' : job.Mode;
  const Outcome new_state = job.ExistingFilesOnly ? Outcome::kNotWritten : Outcome::kEnabled;
  const Outcome refresh_state = job.NewFilesOnly ? Outcome::kNotWritten : Outcome::kEnabled;
  const Outcome target_delete_state = f.target_deletions_blocked ? Outcome::kDisabled : Outcome::kEnabled;
  const Outcome source_delete_state = f.source_deletions_blocked ? Outcome::kDisabled : Outcome::kEnabled;
  const bool all_names = IsAllMask(mask);
  DirEntry scratch;

  // 1. The target folder.
  bool target_exists = false;
  if (mode != 'e') {
    switch (f.right.status) {
      case Listing::Status::kListed:
        target_exists = true;
        break;
      case Listing::Status::kFailed:
        target_exists = sys::DirExistsLong(s.fs, R);
        break;
      default:
        target_exists = false;
    }
    if (!target_exists && sys::SpecLength(R) > 2) {
      c.NewFolderLine = static_cast<int64_t>(EmitLine(w, c, "[-" + L + arrow + R, Outcome::kEnabled));
    }
    if (mode == 'd') mode = 'u';
  }

  // 2. Surplus target files.
  if (mode == 'm' && target_exists) {
    bool wrote = false;
    for (const DirEntry& t : f.right.entries) {
      if (!InFileKinds(t, sys_hidden)) continue;
      if (mask_number == 1) ++w.tally.target_files;
      if (!all_names && !sys::MatchesWildcard(t.name, mask)) continue;
      const DirEntry* in_source = FindEntry(s.fs, f.left, L, t.name, &scratch);
      if (in_source != nullptr && in_source->kind != EntryKind::kDirectory) continue;
      if (w.exclude_files.Matches(t.name)) continue;
      WarnEmptySource(w, f);
      if ((t.attributes & kSpecialAttributes) != 0) {
        EmitLine(w, c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN: " + R + "\\" + t.name, Outcome::kDisabled);
      }
      EmitLine(w, c, "*_## delete target file" + std::string(delete_arrow) + t.name, target_delete_state);
      TallyDeletion(w, f, Outcome::kEnabled, target_delete_state, 1);
      wrote = true;
    }
    if (wrote) RepaintUnlessBatched(w);
  }

  // 3. Surplus target folders.
  if (mode == 'm' && target_exists && job.IncludeSubdirs && mask_number == 1) {
    bool wrote = false;
    for (const DirEntry& d : f.right.entries) {
      if (!InFolderKinds(d, sys_hidden)) continue;
      const DirEntry* in_source = FindEntry(s.fs, f.left, L, d.name, &scratch);
      if (in_source != nullptr && in_source->kind == EntryKind::kDirectory) continue;
      if (d.name == "@bak@") continue;
      const std::string path = R + "\\" + d.name;
      WarnEmptySource(w, f);
      const bool empty = IsEmptyFolder(s.fs, path);
      if (!empty) EmitLine(w, c, "#-VVV WARNING: Delete surplus DIR not empty: " + path, Outcome::kDisabled);
      if ((d.attributes & kSpecialAttributes) != 0) {
        EmitLine(w, c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN DIR: " + path, Outcome::kDisabled);
      }
      const Outcome planned =
          (empty || (job.DelNonEmptyDirsMir && mask == "*.*")) ? Outcome::kEnabled : Outcome::kDisabled;
      const Outcome state = target_delete_state == Outcome::kDisabled ? Outcome::kDisabled : planned;
      EmitLine(w, c, "$_## delete target DIRECTORY" + std::string(delete_arrow) + path, state);
      // Under a deletion limit the files the folder takes with it count on
      // both sides of the share.
      int64_t files = 0;
      if (state == Outcome::kEnabled && !empty && job.MaxDeletePercent > 0) {
        files = CountFilesInTree(s.fs, path);
        w.tally.target_files += files;
      }
      TallyDeletion(w, f, planned, state, files);
      wrote = true;
    }
    if (wrote) RepaintUnlessBatched(w);
  }

  // 4. Source files.
  const QuestionRule question(mask);
  // LP and RP are built in two buffers that keep their folder part.
  std::string LP = L + "\\";
  std::string RP = R + "\\";
  const size_t lp_folder = LP.size();
  const size_t rp_folder = RP.size();
  size_t target_cursor = 0;
  for (const DirEntry& e : f.left.entries) {
    if (s.run.BreakFlag) break;
    if (!InFileKinds(e, sys_hidden)) continue;
    if (!all_names && !sys::MatchesWildcard(e.name, mask)) continue;
    const std::string& F = e.name;
    if (question.Skips(F)) continue;
    LP.resize(lp_folder);
    LP += F;
    RP.resize(rp_folder);
    RP += F;

    // Entries that are never opened or copied: FIFOs, sockets, devices and
    // links that lead nowhere.
    if (e.kind == EntryKind::kSpecial || e.kind == EntryKind::kBrokenLink) {
      if (w.exclude_files.Matches(F)) continue;
      EmitLine(w, c,
               (e.kind == EntryKind::kBrokenLink ? "#-VVV WARNING: Broken link not copied: "
                                                 : "#-VVV WARNING: Special file not copied: ") +
                   LP,
               Outcome::kDisabled);
      continue;
    }

    int b = 3;
    if (target_exists) {
      const DirEntry* target = FindEntry(s.fs, f.right, R, F, &scratch, &target_cursor);
      if (target != nullptr && target->kind == EntryKind::kDirectory) target = nullptr;
      b = CompareFileDates(w, c, e, RP, target, job.IgnoreNTFSDaylight);
    }

    // d. Content.
    if (job.CompareFileContent && b == 0 && !s.run.ReversePass && e.size > 0 && !job.NewFilesOnly) {
      const bool show = e.size > 4000000;
      if (show) {
        app::ShowWait(s, "Compare: " + F);
        s.host.SetStatus(0, LP);
      }
      s.run.ChecksumError = 0;
      const uint32_t left_sum = app::FileChecksum(s, LP);
      uint32_t right_sum = 0;
      if (s.run.ChecksumError == 0) right_sum = app::FileChecksum(s, RP);
      if (s.run.ChecksumError == 0 && left_sum != right_sum) b = 11;
      if (s.run.ChecksumError != 0 && !s.run.BreakFlag) {
        EmitLine(w, c, "#-ERROR VVV compare content: " + RP, Outcome::kDisabled);
      }
      if (show) app::CloseWait(s);
    }

    const int64_t k = static_cast<int64_t>(e.size / 1024);
    // f. Excluded names, and kept old versions when restoring.
    if (w.exclude_files.Matches(F)) continue;
    if (mode == 'o' && F.find("@bak@", 1) != std::string::npos) continue;
    // g. Times that cannot be compared.
    if ((mode == 'm' || mode == 'u') &&
        !(b == 0 || b == 1 || b == 2 || b == 3 || b == 10 || b == 11)) {
      continue;
    }
    // h, i. Date and size ranges.
    if (w.date_filter) {
      const int day = LocalDay(e.mtime_ns);
      if (day < w.date_from || day > w.date_to) continue;
    }
    if (w.size_filter && !(k >= w.size_from_kb && k < w.size_to_kb)) continue;

    c.current_size = e.size;
    // j. Erase source.
    if (mode == 'e') {
      if ((e.attributes & kSpecialAttributes) != 0) {
        EmitLine(w, c, "#-VVV WARNING: Delete R.ONLY/SYS/HIDDEN: " + LP, Outcome::kDisabled);
      }
      EmitLine(w, c, (job.DelSource == 2 ? "*!##-SHRED SOURCE file\t >> " : "*!##-erase SOURCE file\t >> ") + LP,
               source_delete_state);
      continue;
    }
    // k. Same time.
    if ((b == 0 || b == 10 || b == 11) && (mode == 'm' || mode == 'o' || mode == 'u')) {
      if (job.NewFilesOnly) continue;
      if (mode == 'u' && !job.KeepOldVersion && !job.KeepInNewDir) {
        if (job.CompareFileSize && !s.run.ReversePass && b == 10) {
          EmitLine(w, c, "#-VVV WARNING: size difference, same date: " + F, Outcome::kDisabled);
          EmitLine(w, c, "+^" + F + arrow + F, Outcome::kDisabled);
        }
        if (b == 11) {
          EmitLine(w, c, "#-VVV WARNING: content difference, same date: " + F, Outcome::kDisabled);
          EmitLine(w, c, "+\"" + F + arrow + F, Outcome::kDisabled);
        }
      } else if (b == 10) {
        EmitLine(w, c, "+^" + F + arrow + F, Outcome::kEnabled);
      } else if (b == 11) {
        EmitLine(w, c, "+\"" + F + arrow + F, Outcome::kEnabled);
      }
      continue;
    }
    // l. Copy lines.
    Outcome copy_state = Outcome::kEnabled;
    if (b == 3) {
      copy_state = new_state;
      EmitLine(w, c, "+-" + F + arrow, copy_state);
    } else if (b == 1) {
      copy_state = refresh_state;
      EmitLine(w, c, "+ " + F + arrow + F, copy_state);
    } else if (mode == 'm') {
      EmitLine(w, c, "+*" + F + arrow + F, Outcome::kEnabled);
    } else if (mode == 'c' || mode == 'o') {
      copy_state = refresh_state;
      EmitLine(w, c, (b == 2 ? "+*" : "+=") + F + arrow + F, copy_state);
    }
    // m. The source file goes after its copy, never without one.
    if (copy_state == Outcome::kNotWritten) continue;
    if (job.DelSource == 1) {
      EmitLine(w, c, "*!## delete SRC (move)\t >> " + LP, source_delete_state);
    } else if (job.DelSource == 2) {
      EmitLine(w, c, "*!## SHRED SRC (move)\t >> " + LP, source_delete_state);
    }
  }

  // 5. A new folder that receives no file.
  if (c.NewFolderLine != -1) {
    const size_t index = static_cast<size_t>(c.NewFolderLine);
    if (mask_number > 1) {
      s.todo.Erase(index);
    } else if (mode != 'm') {
      if (job.MakeEmptyDirs == 0) {
        s.todo[index].State = model::kDisabled;
      } else if (job.MakeEmptyDirs == 2) {
        s.todo.Erase(index);
        if (index > 0 && s.todo[index - 1].Text.rfind("=[", 0) == 0) s.todo.Erase(index - 1);
      }
    }
  }
}

}  // namespace korvu::preview
