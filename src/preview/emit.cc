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

}  // namespace

size_t EmitLine(PairWalk& w, CompareCall& c, std::string text, Outcome outcome) {
  app::Session& s = w.s;
  const model::JobSettings& job = w.job;
  const std::string& L = c.folder.L;
  const std::string& R = c.folder.R;

  // 1. Past 50 lines the list's display is frozen; it is thawed once per walk.
  if (!w.ListBatched && s.todo.size() > 50) {
    s.host.RepaintList();
    w.ListBatched = true;
  }
  if (outcome == Outcome::kNotWritten || text.empty()) return 0;

  // 3. Version marker.
  if ((job.KeepOldVersion || job.KeepInNewDir) && text.size() >= 2 &&
      ((text[0] == '+' && text[1] != '-') || text[0] == '$' || text[0] == '*')) {
    text[1] = job.VersionMarker;
  }
  // 4. Folder label before the folder's first line.
  if (!c.LabelWritten) {
    std::string label = s.run.ReversePass ? "=|" : "=[";
    label += L;
    label += '\t';
    label += model::kArrowNormal;
    label += R;
    s.todo.Add(std::move(label), model::kEnabled);
  }
  // 5. Length guard and the tab in front of the arrow. A line with two
  // fields comes with its tab already in front of its arrow, because only the
  // writer knows where its fields end (a name may hold " >>" itself); other
  // texts get the tab in front of their first " >>".
  size_t b = text.find('\t');
  if (b == std::string::npos) {
    b = text.find(" >>");
    if (b != std::string::npos) text.insert(b, 1, '\t');
  }
  if (b != std::string::npos) {
    bool too_long = false;
    if (text[0] == '+') {
      // The full path is the folder, a backslash and the name: the folder's
      // length + the line's position of " >>" - 2 (positions from 1).
      const size_t before = sys::SpecLength(std::string_view(text).substr(0, b));
      too_long = sys::SpecLength(R) + before - 1 >= 260 || sys::SpecLength(L) + before - 1 >= 260;
    } else if (text[0] == '[') {
      too_long = sys::SpecLength(R) > 252;
    }
    if (too_long) {
      // The warning quotes the line without its tab.
      std::string quoted = text;
      quoted.erase(b, 1);
      app::AddTodoLine(s, std::string("#-VVV ") + (job.SkipLongPaths ? "SKIPPED" : "WARNING") +
                              ": Src/Target Pathname too long: " + quoted);
      if (job.SkipLongPaths) outcome = Outcome::kDisabled;
    }
  }
  // 6, 7. Append; totals and warnings.
  const char kind = text[0];
  const size_t index = s.todo.Add(std::move(text), model::kDisabled);
  const std::string& line = s.todo[index].Text;
  if (outcome == Outcome::kEnabled) {
    s.todo[index].State = model::kEnabled;
    if (kind == '+') {
      s.run.PlannedBytes += static_cast<int64_t>(c.current_size);
      ++s.run.PlannedFiles;
    }
  } else if (StartsWith(line, "#-")) {
    ++s.run.WarningCount;
    app::AddReportLine(s, line);
  }
  // 8. The folder receives a file.
  if (kind == '+') c.NewFolderLine = -1;

  // 9. Report echo.
  if (job.MakeReport) {
    if (!c.LabelWritten) {
      app::AddReportLine(s, "");
      if (c.N == 1) app::AddReportLine(s, "[" + L + "  >  " + R + "]");
    }
    if (outcome == Outcome::kEnabled) {
      const int i = static_cast<int>(index);
      const std::string right = model::GetRightPath(s.todo, i, -1);
      const std::string left = model::GetLeftPath(s.todo, i, -1);
      std::string name = sys::ExtractFileName(right);
      if (job.Altlook != 1) name = " " + sys::PadLeftToWidth(name, 20);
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
  }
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
