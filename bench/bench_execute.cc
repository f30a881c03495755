// korvu-bench commands for the execute engine.
//
//   korvu-bench execute SRC DST MODE [--buffered] [--verify]
//     previews SRC -> DST in MODE (as korvu-bench preview does), then carries
//     the list out with the execute driver, unattended. Prints
//     command=execute mode=u lines=... copied_files=... copied_mib=...
//       preview_seconds=... execute_seconds=... seconds=... errors=...
//
//   korvu-bench copyfiles SRC DST [--direct]
//     copies every file below SRC to the same place below DST (folders
//     made as needed) with the native copy, its date step and the commit
//     rename: the per-file cost of the transactional copy without the
//     driver around it. --direct copies straight onto the target name
//     instead (the same data, mode and time calls, no temporary file and no
//     rename), which is the baseline the transaction is measured against.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/session.h"
#include "execute/copy.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::bench {
namespace {

// Shows nothing; every question gets the answer an unattended run gives
// that lets the job go on (OK, Yes, Ignore).
class QuietHost : public app::Host {
 public:
  app::Answer MessageBox(std::string_view title, std::string_view text, app::Buttons buttons, app::Icon,
                         app::Answer) override {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    switch (buttons) {
      case app::Buttons::kOk:
      case app::Buttons::kOkCancel:
        return app::Answer::kOk;
      case app::Buttons::kAbortRetryIgnore:
      case app::Buttons::kAbortRetryIgnoreAll:
        return app::Answer::kIgnore;
      case app::Buttons::kRetryCancel:
        return app::Answer::kCancel;
      default:
        return app::Answer::kYes;
    }
  }
  bool InputBox(std::string_view, std::string_view, std::string*) override { return false; }
  void SetWaitLines(const std::string*, const std::string&) override {}
  bool CloseWaitWindow() override { return false; }
  void SetCaption(std::string_view) override {}
  void SetStatus(int, std::string_view) override {}
  void SetProgress(int) override {}
};

std::string Folder(const std::string& arg, bool create) {
  std::error_code ec;
  if (create) std::filesystem::create_directories(arg, ec);
  std::filesystem::path p = std::filesystem::absolute(arg, ec);
  if (ec || !std::filesystem::is_directory(p, ec)) return {};
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Copies the files below `src` to `dst`, recursively, with CopyFileNative +
// CopyFileDate + CommitCopy, or with the direct calls. Returns the count.
int64_t CopyTree(app::Session& s, const std::string& src, const std::string& dst, bool direct) {
  std::vector<sys::DirEntry> entries;
  if (s.fs.ListDir(src, &entries) != 0) return 0;
  s.fs.CreateDirs(dst);
  int64_t files = 0;
  for (const sys::DirEntry& e : entries) {
    const std::string from = src + "\\" + e.name;
    const std::string to = dst + "\\" + e.name;
    if (e.IsDirectory()) {
      files += CopyTree(s, from, to, direct);
      continue;
    }
    if (direct) {
      if (s.fs.CopyData(from, to, {}) != 0) continue;
      execute::CopySource copied;
      sys::FileTimes times;
      copied.known = s.fs.GetMode(from, &copied.mode) == 0 && s.fs.GetTimes(from, &times) == 0;
      copied.write_ns = times.write_ns;
      execute::CopyFileDate(s, from, to, true, 0, &copied);
    } else {
      std::string temp;
      execute::CopySource copied;
      execute::CopyFileNative(s, from, to, &temp, false, &copied);
      if (s.run.CopyStatus != 0) continue;
      execute::CopyFileDate(s, from, temp, true, 0, &copied);
      // As the driver puts a new file in place: without replacing.
      if (s.fs.Rename(temp, to, /*replace=*/false) != 0) {
        execute::DiscardCopy(s, temp);
        continue;
      }
    }
    ++files;
  }
  return files;
}

}  // namespace

int ExecuteCommand(const std::vector<std::string>& args) {
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: korvu-bench execute SRC DST MODE [--buffered] [--verify]\n");
    return 2;
  }
  const std::string src = Folder(args[2], false);
  const std::string dst = Folder(args[3], true);
  if (src.empty() || dst.empty() || args[4].size() != 1 || model::ModeIndex(args[4][0]) < 0) {
    std::fprintf(stderr, "korvu-bench: SRC must be a folder, DST a folder that can be made, MODE a mode letter\n");
    return 2;
  }
  QuietHost host;
  sys::DriveMap drives;
  sys::PosixFs fs(drives);
  app::Session s(host, fs, drives);
  model::SelectMode(s.job, args[4][0]);
  s.job.SourceDir = drives.ToDriveForm(src);
  s.job.TargetDir = drives.ToDriveForm(dst);
  s.job.IncludeSubdirs = true;
  s.job.QuietMode = 2;
  for (size_t i = 5; i < args.size(); ++i) {
    if (args[i] == "--buffered") {
      s.job.WinCopyMethod = false;
    } else if (args[i] == "--verify") {
      s.job.VerifyCopy = true;
    } else {
      std::fprintf(stderr, "korvu-bench: unknown option %s\n", args[i].c_str());
      return 2;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  preview::RunPreview(s, s.job, /*manual=*/true);
  const double preview_seconds = Since(start);
  const auto exec_start = std::chrono::steady_clock::now();
  execute::ExecListButton1Click(s, execute::ExecSender::kExecuteButton);
  const double execute_seconds = Since(exec_start);
  const double seconds = Since(start);

  int errors = 0;
  for (const std::string& line : s.report.lines) {
    if (line.find("ERROR") != std::string::npos) ++errors;
  }
  std::printf(
      "command=execute mode=%s lines=%zu copied_files=%lld copied_mib=%.1f preview_seconds=%.3f "
      "execute_seconds=%.3f seconds=%.3f errors=%d break=%d\n",
      args[4].c_str(), s.todo.size(), static_cast<long long>(s.run.CopiedFiles),
      static_cast<double>(s.run.CopiedBytes) / (1 << 20), preview_seconds, execute_seconds, seconds, errors,
      s.run.BreakFlag ? 1 : 0);
  return errors == 0 && !s.run.BreakFlag ? 0 : 1;
}

int CopyFilesCommand(const std::vector<std::string>& args) {
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: korvu-bench copyfiles SRC DST [--direct]\n");
    return 2;
  }
  const bool direct = args.size() > 4 && args[4] == "--direct";
  const std::string src = Folder(args[2], false);
  const std::string dst = Folder(args[3], true);
  if (src.empty() || dst.empty()) {
    std::fprintf(stderr, "korvu-bench: SRC must be a folder, DST a folder that can be made\n");
    return 2;
  }
  QuietHost host;
  sys::DriveMap drives;
  sys::PosixFs fs(drives);
  app::Session s(host, fs, drives);
  const auto start = std::chrono::steady_clock::now();
  const int64_t files = CopyTree(s, drives.ToDriveForm(src), drives.ToDriveForm(dst), direct);
  std::printf("command=copyfiles method=%s files=%lld seconds=%.3f\n", direct ? "direct" : "transactional",
              static_cast<long long>(files), Since(start));
  return 0;
}

}  // namespace korvu::bench
