// korvu-cli: the program without a window.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "Usage: korvu-cli [OPTIONS] [BATCHLIST|BATCHLINE|FOLDER] [/l|/r|/R|/Rs]\n"
    "\n"
    "Options:\n"
    "  --drives     print the drives report and exit\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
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
