// korvu-bench: runs one engine on real folders and reports its time and
// memory, for comparison with other tools on the same trees.
//
//   korvu-bench preview SRC DST MODE [--content] [--single-thread] [--todo-out FILE]
//
// SRC and DST are POSIX folders; MODE is a mode letter (u m c U e d o). The
// job is a manual preview with subfolders and the default options (with
// --content: files of the same time and size compared by content); every
// question is answered with its first, positive button (OK, Yes), so the run
// never waits. Output on stdout, one line of key=value pairs:
//   command=preview mode=m lines=100123 copy_files=1980 seconds=0.812 peak_rss_mib=61.2 break=0
// A new command is one more entry in kCommands.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "bench_host.h"
#include "app/session.h"
#include "model/job_settings.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

#if __has_include("preview/preview.h")
#include "preview/preview.h"
#define KORVU_BENCH_HAS_PREVIEW 1
#endif

namespace korvu::bench {

namespace {


double PeakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Flags after the positional arguments.
struct Flags {
  bool single_thread = false;
  bool content = false;
  std::string todo_out;
};

bool ParseFlags(const std::vector<std::string>& args, size_t first, Flags* flags) {
  for (size_t i = first; i < args.size(); ++i) {
    if (args[i] == "--single-thread") {
      flags->single_thread = true;
    } else if (args[i] == "--content") {
      flags->content = true;
    } else if (args[i] == "--todo-out" && i + 1 < args.size()) {
      flags->todo_out = args[++i];
    } else {
      std::fprintf(stderr, "korvu-bench: unknown option %s\n", args[i].c_str());
      return false;
    }
  }
  return true;
}

// Writes the to-do list as korvu-cli's --todo-out does: state, TAB, text.
void WriteTodo(const app::Session& s, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const model::TodoLine& line : s.todo.lines()) out << static_cast<int>(line.State) << '\t' << line.Text << '\n';
}

// An absolute POSIX folder, or empty when `arg` is not an existing folder.
std::string AbsoluteFolder(const std::string& arg) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(arg, ec);
  if (ec || !std::filesystem::is_directory(p, ec)) return {};
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

int Preview(const std::vector<std::string>& args) {
  Flags flags;
  if (args.size() < 5 || !ParseFlags(args, 5, &flags)) {
    std::fprintf(stderr, "usage: korvu-bench preview SRC DST MODE [--content] [--single-thread] [--todo-out FILE]\n");
    return 2;
  }
  const std::string src = AbsoluteFolder(args[2]);
  const std::string dst = AbsoluteFolder(args[3]);
  if (src.empty() || dst.empty()) {
    std::fprintf(stderr, "korvu-bench: SRC and DST must be existing folders\n");
    return 2;
  }
  if (args[4].size() != 1 || model::ModeIndex(args[4][0]) < 0) {
    std::fprintf(stderr, "korvu-bench: MODE must be one of u m c U e d o\n");
    return 2;
  }

  SilentHost host;
  sys::DriveMap drives;  // C: = "/": both folders in drive form through C:
  sys::PosixFs fs(drives);
  app::Session s(host, fs, drives);
  model::SelectMode(s.job, args[4][0]);
  s.job.SourceDir = drives.ToDriveForm(src);
  s.job.TargetDir = drives.ToDriveForm(dst);
  s.job.IncludeSubdirs = true;
  s.job.CompareFileContent = flags.content;

#ifdef KORVU_BENCH_HAS_PREVIEW
  preview::PreviewOptions options;
  options.background_listing = !flags.single_thread;
  const auto start = std::chrono::steady_clock::now();
  preview::RunPreview(s, s.job, /*manual=*/true, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#else
  const double seconds = 0;
  std::fprintf(stderr, "korvu-bench: built without the preview engine (src/preview/preview.h)\n");
#endif

  if (!flags.todo_out.empty()) WriteTodo(s, flags.todo_out);
  std::printf("command=preview mode=%s lines=%zu copy_files=%lld seconds=%.3f peak_rss_mib=%.1f break=%d\n",
              args[4].c_str(), s.todo.size(), static_cast<long long>(s.run.PlannedFiles), seconds, PeakRssMib(),
              s.run.BreakFlag ? 1 : 0);
#ifdef KORVU_BENCH_HAS_PREVIEW
  return 0;
#else
  return 3;
#endif
}

}  // namespace
int ExecuteCommand(const std::vector<std::string>& args);    // bench_execute.cc
int CopyFilesCommand(const std::vector<std::string>& args);  // bench_execute.cc
int SyncStateCommand(const std::vector<std::string>& args);  // bench_sync_state.cc
namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args);  // args[0] = program, args[1] = command
};

constexpr Command kCommands[] = {
    {"preview", "preview SRC DST MODE [--content] [--single-thread] [--todo-out FILE]", Preview},
    {"execute", "execute SRC DST MODE [--buffered] [--verify]", ExecuteCommand},
    {"copyfiles", "copyfiles SRC DST [--direct]", CopyFilesCommand},
    {"syncstate", "syncstate FILES FOLDER", SyncStateCommand},
};

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2) {
    for (const Command& c : kCommands) {
      if (args[1] == c.name) return c.run(args);
    }
  }
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  korvu-bench %s\n", c.usage);
  return 2;
}

}  // namespace

}  // namespace korvu::bench

int main(int argc, char** argv) { return korvu::bench::Main(argc, argv); }
