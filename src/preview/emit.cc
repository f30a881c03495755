// The one writer of the comparison's to-do lines.
#include <ctime>

#include "app/report.h"
#include "model/todo_list.h"
#include "model/todo_paths.h"
#include "preview/walk.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::preview {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Past 50 lines the list's display is frozen; it is thawed once per walk.
void FreezeLongList(PairWalk& w) {
  if (!w.ListBatched && w.s.todo.size() > 50) {
    w.s.host.RepaintList();
    w.ListBatched = true;
  }
}

// A copy or deletion line carries the version marker in its second place
// when old versions are kept.
void SetVersionMarker(const model::JobSettings& job, std::string& text) {
  if ((job.KeepOldVersion || job.KeepInNewDir) && text.size() >= 2 &&
      ((text[0] == '+' && text[1] != '-') || text[0] == '$' || text[0] == '*')) {
    text[1] = job.VersionMarker;
  }
}

// The folder label, written before the folder's first line.
void WriteFolderLabel(app::Session& s, const FolderScan& f) {
  std::string label = s.run.ReversePass ? "=|" : "=[";
  label += f.L;
  label += '\t';
  label += model::kArrowNormal;
  label += f.R;
  s.todo.Add(std::move(label), model::kEnabled);
}

// A line with two fields comes with its tab already in front of its arrow,
// because only the writer knows where its fields end (a name may hold
// " >>" itself); other texts get the tab in front of their first " >>".
// Returns the tab's place, npos when the line has no arrow.
size_t PlaceTab(std::string& text) {
  size_t tab = text.find('\t');
  if (tab == std::string::npos) {
    tab = text.find(" >>");
    if (tab != std::string::npos) text.insert(tab, 1, '\t');
  }
  return tab;
}

// A path of the line would be too long: a copy line's source or target
// file, a new folder line's folder.
bool PathTooLong(const FolderScan& f, std::string_view text, size_t tab) {
  if (text[0] == '+') {
    // The full path is the folder, a backslash and the name: the folder's
    // length + the line's position of " >>" - 2 (positions from 1).
    const size_t before = sys::SpecLength(text.substr(0, tab));
    return sys::SpecLength(f.R) + before - 1 >= 260 || sys::SpecLength(f.L) + before - 1 >= 260;
  }
  return text[0] == '[' && sys::SpecLength(f.R) > 252;
}

// The warning before a line whose path is too long, which quotes the line
// without its tab; the line is disabled when the job skips long paths.
Outcome WarnTooLong(PairWalk& w, const std::string& text, size_t tab, Outcome outcome) {
  std::string quoted = text;
  quoted.erase(tab, 1);
  app::AddTodoLine(w.s, std::string("#-VVV ") + (w.job.SkipLongPaths ? "SKIPPED" : "WARNING") +
                            ": Src/Target Pathname too long: " + quoted);
  return w.job.SkipLongPaths ? Outcome::kDisabled : outcome;
}

// Appends the line and keeps the totals: an enabled copy adds to the
// planned files and bytes, a disabled warning to the warnings (and goes to
// the report).
size_t AppendLine(PairWalk& w, const CompareCall& c, std::string text, char kind, Outcome outcome) {
  app::Session& s = w.s;
  const size_t index = s.todo.Add(std::move(text), model::kDisabled);
  const std::string& line = s.todo[index].Text;
  if (outcome == Outcome::kEnabled) {
    s.todo[index].State = model::kEnabled;
    if (kind == '+') {
      s.run.PlannedBytes += static_cast<int64_t>(c.current_size);
      ++s.run.PlannedFiles;
    }
  } else if (StartsWith(line, "#-")) {
    app::NoteWarningLine(s, line);
  }
  return index;
}

// The report's echo of an enabled line: a copy with the times and sizes of
// both files, a deletion or new folder with its name; the folder pair
// before the folder's first line.
void EchoToReport(PairWalk& w, const CompareCall& c, size_t index, char kind, Outcome outcome) {
  app::Session& s = w.s;
  const std::string& L = c.folder.L;
  const std::string& R = c.folder.R;
  if (!c.LabelWritten) {
    app::AddReportLine(s, "");
    if (c.N == 1) app::AddReportLine(s, "[" + L + "  >  " + R + "]");
  }
  if (outcome != Outcome::kEnabled) return;
  const int i = static_cast<int>(index);
  const std::string right = model::GetRightPath(s.todo, i, -1);
  const std::string left = model::GetLeftPath(s.todo, i, -1);
  std::string name = sys::ExtractFileName(right);
  if (w.job.Altlook != 1) name = " " + sys::PadLeftToWidth(name, 20);
  std::string echo;
  if (kind == '+') {
    echo = s.todo[index].Text.substr(0, 2) + name + " " + FileInfo(s, L + "\\" + left) + " > " +
           FileInfo(s, R + "\\" + right);
  } else if (kind == '$' || kind == '*' || kind == '[') {
    echo = std::string(1, kind) + " " + name;
  } else {
    echo = s.todo[index].Text;
  }
  app::AddReportLine(s, echo);
}

// The listed entry `name` of a listing: its size and time into *file;
// false when the listing does not hold it as a file.
bool ListedName(const Listing& listing, std::string_view name, model::SeenFile* file) {
  if (listing.status != Listing::Status::kListed) return false;
  const auto [first, last] = listing.EqualRange(name);
  for (size_t k = first; k < last; ++k) {
    const sys::DirEntry& e = listing.entries[k];
    if (e.name != name || e.kind != sys::EntryKind::kFile) continue;
    *file = {e.size, e.mtime_ns, e.ino};
    return true;
  }
  return false;
}

// The listed entry a field of a line names on one side (`right`) of the
// pair: a name of that side's folder, or a full path in either folder of
// the pair. False when the listings do not hold it (a file the walk has
// not seen).
bool ListedFile(const FolderScan& f, bool right, std::string_view field, model::SeenFile* file) {
  if (!model::IsAbsoluteField(field)) {
    return field.find('\\') == std::string_view::npos && ListedName(right ? f.right : f.left, field, file);
  }
  const size_t slash = field.rfind('\\');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = field.substr(0, slash);
  const Listing* listing = folder == f.L ? &f.left : folder == f.R ? &f.right : nullptr;
  return listing != nullptr && ListedName(*listing, field.substr(slash + 1), file);
}

// Records with a copy or file deletion line what the walk saw of its files,
// so that execution can tell whether they changed since.
void RecordSeenFiles(app::Session& s, const FolderScan& f, size_t index, char kind) {
  if (kind != '+' && kind != '*') return;
  const std::string& text = s.todo[index].Text;
  const std::string_view right_field = model::RightField(text);
  model::PreviewSeen seen;
  if (kind == '+') {
    const std::string_view left_field = model::LeftField(text);
    seen.has_left = ListedFile(f, /*right=*/false, left_field, &seen.left);
    seen.has_right = ListedFile(f, /*right=*/true, right_field.empty() ? left_field : right_field, &seen.right);
  } else {
    seen.has_right = ListedFile(f, /*right=*/true, right_field, &seen.right);
  }
  if (seen.has_left || seen.has_right) s.todo.SetSeen(index, seen);
}

}  // namespace

size_t EmitLine(PairWalk& w, CompareCall& c, std::string text, Outcome outcome) {
  FreezeLongList(w);
  if (outcome == Outcome::kNotWritten || text.empty()) return 0;
  SetVersionMarker(w.job, text);
  if (!c.LabelWritten) WriteFolderLabel(w.s, c.folder);
  const size_t tab = PlaceTab(text);
  if (tab != std::string::npos && PathTooLong(c.folder, text, tab)) outcome = WarnTooLong(w, text, tab, outcome);
  const char kind = text[0];
  const size_t index = AppendLine(w, c, std::move(text), kind, outcome);
  RecordSeenFiles(w.s, c.folder, index, kind);
  if (kind == '+') w.s.todo.SetCopyBytes(index, static_cast<int64_t>(c.current_size));
  // The folder receives a file.
  if (kind == '+') c.NewFolderLine = -1;
  if (w.job.MakeReport) EchoToReport(w, c, index, kind, outcome);
  c.LabelWritten = true;
  return index;
}

std::string FileInfo(app::Session& s, std::string_view path) {
  sys::DirEntry e;
  if (s.fs.Stat(path, &e) != 0) return "?";
  int64_t sec = e.mtime_ns / 1000000000;
  if (e.mtime_ns % 1000000000 < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || e.size > static_cast<uint64_t>(INT64_MAX)) {
    app::AddReportLine(s, "Wrong file date/ size for: " + std::string(path));
    return "?";
  }
  return sys::FormatDateTime("yyyy-mm-dd hh:nn:ss ", tm) + " " +
         sys::PadLeftToWidth(sys::FormatThousands(static_cast<int64_t>(e.size)), 8);
}

}  // namespace korvu::preview
