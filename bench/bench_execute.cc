// korvu-bench commands for the execute engine.
//
//   korvu-bench execute SRC DST MODE [--buffered] [--verify] [--direct] [--workers N]
//     previews SRC -> DST in MODE (as korvu-bench preview does), then carries
//     the list out with the execute driver, unattended. --workers N sets the
//     copy pool's threads (1: every copy on the driver's thread; default:
//     the program's choice). --direct makes new
//     files straight under their names, unprotected (as copyfiles --direct;
//     only for copies into an empty folder: it cannot replace). Prints
//     command=execute mode=u lines=... copied_files=... copied_mib=...
//       preview_seconds=... execute_seconds=... seconds=... errors=...
//
//   korvu-bench copyfiles SRC DST [--direct | --named | --by-path]
//     copies every file below SRC to the same place below DST (folders
//     made as needed) with the native copy, its date step and the commit:
//     the per-file cost of the transactional copy without the driver around
//     it. --direct makes each new file straight under the target's name
//     instead (the same calls through the same code, but nothing protects
//     the target while the data is written and the commit does nothing),
//     which is the baseline the transaction is measured against. --named
//     makes each new file under a temporary name and renames it into place,
//     as on file systems that cannot make a file without a name. --by-path
//     copies unprotected through path calls (CopyData, then the source's
//     bits and times and the date step by name), the way whole-file copies
//     went before new files could be held open until committed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host.h"
#include "bench_host.h"
#include "app/session.h"
#include "execute/copy.h"
#include "execute/execute.h"
#include "model/job_settings.h"
#include "preview/preview.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::bench {
namespace {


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
// CopyFileDate + the commit as the driver makes it for a new file. Returns
// the count.
int64_t CopyTree(app::Session& s, const std::string& src, const std::string& dst, bool by_path) {
  std::vector<sys::DirEntry> entries;
  if (s.fs.ListDir(src, &entries) != 0) return 0;
  if (s.fs.CreateDirs(dst) != 0) return 0;
  int64_t files = 0;
  for (const sys::DirEntry& e : entries) {
    const std::string from = src + "\\" + e.name;
    const std::string to = dst + "\\" + e.name;
    if (e.IsDirectory()) {
      files += CopyTree(s, from, to, by_path);
      continue;
    }
    if (by_path) {
      if (s.fs.CopyData(from, to, {}) != 0) continue;
      execute::CopySource copied;
      sys::FileTimes times;
      copied.known = s.fs.GetMode(from, &copied.mode) == 0 && s.fs.GetTimes(from, &times) == 0;
      copied.deferred = copied.known;  // the bits and time as a native copy leaves them to the date step
      copied.write_ns = times.write_ns;
      if (execute::CopyFileDate(s, from, to, true, 0, &copied) != execute::kCopyOk) continue;
      ++files;
      continue;
    }
    execute::PendingCopy copy;
    execute::CopySource copied;
    execute::CopyFileNative(s, from, to, &copy, false, &copied);
    if (s.run.CopyStatus != 0) continue;
    if (execute::CopyFileDate(s, from, *copy, true, 0, &copied) != execute::kCopyOk) {
      execute::DiscardCopy(&copy);
      continue;
    }
    // As the driver puts a new file in place: without replacing.
    if (copy->Commit(/*replace=*/false) != 0) {
      execute::DiscardCopy(&copy);
      continue;
    }
    ++files;
  }
  return files;
}

}  // namespace

int ExecuteCommand(const std::vector<std::string>& args) {
  if (args.size() < 5) {
    std::fprintf(stderr,
                 "usage: korvu-bench execute SRC DST MODE [--buffered] [--verify] [--direct] [--workers N]\n");
    return 2;
  }
  const std::string src = Folder(args[2], false);
  const std::string dst = Folder(args[3], true);
  if (src.empty() || dst.empty() || args[4].size() != 1 || model::ModeIndex(args[4][0]) < 0) {
    std::fprintf(stderr, "korvu-bench: SRC must be a folder, DST a folder that can be made, MODE a mode letter\n");
    return 2;
  }
  SilentHost host;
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
    } else if (args[i] == "--direct") {
      fs.set_new_file_method(sys::PosixFs::NewFileMethod::kInPlace);
    } else if (args[i] == "--workers" && i + 1 < args.size()) {
      s.run.CopyWorkers = std::atoi(args[++i].c_str());
    } else {
      std::fprintf(stderr, "korvu-bench: unknown option %s\n", args[i].c_str());
      return 2;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  preview::RunPreview(s, s.job, /*manual=*/true);
  const double preview_seconds = Since(start);
  const auto exec_start = std::chrono::steady_clock::now();
  execute::Execute(s, execute::ExecSender::kExecuteButton);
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
    std::fprintf(stderr, "usage: korvu-bench copyfiles SRC DST [--direct | --named | --by-path]\n");
    return 2;
  }
  const std::string option = args.size() > 4 ? args[4] : "";
  if (!option.empty() && option != "--direct" && option != "--named" && option != "--by-path") {
    std::fprintf(stderr, "korvu-bench: unknown option %s\n", option.c_str());
    return 2;
  }
  const std::string src = Folder(args[2], false);
  const std::string dst = Folder(args[3], true);
  if (src.empty() || dst.empty()) {
    std::fprintf(stderr, "korvu-bench: SRC must be a folder, DST a folder that can be made\n");
    return 2;
  }
  SilentHost host;
  sys::DriveMap drives;
  sys::PosixFs fs(drives);
  if (option == "--direct") fs.set_new_file_method(sys::PosixFs::NewFileMethod::kInPlace);
  if (option == "--named") fs.set_new_file_method(sys::PosixFs::NewFileMethod::kNamed);
  app::Session s(host, fs, drives);
  const auto start = std::chrono::steady_clock::now();
  const int64_t files = CopyTree(s, drives.ToDriveForm(src), drives.ToDriveForm(dst), option == "--by-path");
  const char* method = option.empty() ? "transactional" : option.c_str() + 2;
  std::printf("command=copyfiles method=%s files=%lld seconds=%.3f\n", method, static_cast<long long>(files),
              Since(start));
  return 0;
}

}  // namespace korvu::bench
