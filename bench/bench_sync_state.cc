// korvu-bench syncstate: the state file of a two-way sync at scale.
//
//   korvu-bench syncstate FILES FOLDER
//
// Makes the state of a folder pair of FILES files (paths of a project tree,
// 40 to 80 bytes each), saves it into FOLDER (a POSIX folder, made when
// missing), loads it back and looks every path up. Prints one line:
//   command=syncstate files=1000000 found=1000000 bytes=... save_seconds=... save_cpu=... load_seconds=...
//   load_cpu=... lookup_seconds=... peak_rss_mib=...
// (*_cpu: processor seconds, user and system, of that step.)
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sync_state.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::bench {
namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the process (user and system), which a busy machine
// does not stretch as it stretches the wall clock.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The path of file i: 100 projects of folders of 50 files each.
std::string PathOf(size_t i) {
  char text[128];
  std::snprintf(text, sizeof text, "projects\\project-%03zu\\src\\module_%04zu\\source_file_%06zu.cc", i % 100,
                i / 5000, i);
  return text;
}

}  // namespace

int SyncStateCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: korvu-bench syncstate FILES FOLDER\n");
    return 2;
  }
  const size_t files = std::strtoull(args[2].c_str(), nullptr, 10);
  std::filesystem::create_directories(args[3]);
  sys::DriveMap drives;
  sys::PosixFs fs(drives);
  const std::string folder = drives.ToDriveForm(std::filesystem::absolute(args[3]).string());
  const std::string left = "C:\\home\\ann\\Documents";
  const std::string right = "E:\\Documents";

  app::SyncState state;
  const int64_t base = 1'700'000'000'000'000'000;
  for (size_t i = 0; i < files; ++i) {
    const int64_t t = base + static_cast<int64_t>(i) * 1'000'003'117;
    if (!state.Add(PathOf(i), 1000 + i % 70000, t, t + (i % 3 == 0 ? 2'000'000'000 : 0))) return 1;
  }
  state.Finish();

  auto start = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  if (app::SaveSyncState(fs, folder, left, right, state) != 0) {
    std::fprintf(stderr, "korvu-bench: the state could not be saved\n");
    return 1;
  }
  const double save_seconds = Seconds(start);
  const double save_cpu = CpuSeconds() - cpu;
  state.Clear();

  start = std::chrono::steady_clock::now();
  cpu = CpuSeconds();
  app::SyncState loaded;
  if (app::LoadSyncState(fs, folder, left, right, &loaded) != 0 || loaded.size() != files) {
    std::fprintf(stderr, "korvu-bench: the state could not be loaded\n");
    return 1;
  }
  const double load_seconds = Seconds(start);
  const double load_cpu = CpuSeconds() - cpu;

  start = std::chrono::steady_clock::now();
  size_t found = 0;
  app::SyncRecord record;
  for (size_t i = 0; i < files; ++i) found += loaded.Find(PathOf(i), &record) ? 1 : 0;
  const double lookup_seconds = Seconds(start);

  const auto bytes = std::filesystem::file_size(std::filesystem::path(args[3]) /
                                                app::SyncStateFileName(left, right));
  std::printf(
      "command=syncstate files=%zu found=%zu bytes=%llu save_seconds=%.3f save_cpu=%.3f load_seconds=%.3f "
      "load_cpu=%.3f lookup_seconds=%.3f peak_rss_mib=%.1f\n",
      files, found, static_cast<unsigned long long>(bytes), save_seconds, save_cpu, load_seconds, load_cpu,
      lookup_seconds, PeakMib());
  return found == files ? 0 : 1;
}

}  // namespace korvu::bench
