// korvu-cli: the program without a window.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/drive_map.h"
#include "sys/drive_names.h"
#include "sys/posix_fs.h"

namespace {

const char kUsage[] =
    "Usage: korvu-cli [OPTIONS] [BATCHLIST|BATCHLINE|FOLDER] [/l|/r|/R|/Rs]\n"
    "\n"
    "Options:\n"
    "  --drives     print the drives report and exit\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

// Prints the drives report (the header line and one line per ready drive).
int PrintDrives() {
  std::setlocale(LC_ALL, "");
  korvu::sys::DriveMap drives;
  drives.LoadSystem({}, {});
  korvu::sys::PosixFs fs(drives);
  std::puts("# == READY DRIVES");
  for (const std::string& line : korvu::sys::DrivesReportLines(drives, fs)) std::puts(line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--drives") return PrintDrives();
    if (arg == "--version") {
      std::printf("korvu-cli %s\n", KORVU_VERSION);
      return 0;
    }
    std::fprintf(stderr, "korvu-cli: unknown argument: %s\n", argv[i]);
    return 2;
  }
  std::fputs(kUsage, stdout);
  return 0;
}
