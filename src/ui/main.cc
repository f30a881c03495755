// korvu: the desktop program. It starts as korvu-cli does (locations, drive
// map, settings, the command line "korvu [--data-dir DIR] [first [second]]")
// and then shows the window; the second parameter's option runs once the
// window is up.
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/startup.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"
#include "ui/application.h"
#include "ui/help_tab.h"
#include "ui/main_window.h"
#include "ui/qt_host.h"

namespace {

// Printed to stdout by --help, and to stderr after an unknown option.
const char kUsage[] =
    "Usage: korvu [--data-dir DIR] [BATCHLIST|BATCHLINE|FOLDER] [/l|/r|/R|/Rs]\n"
    "\n"
    "  BATCHLIST   a batch list (*.bal); a bare name is looked up in the data folder\n"
    "  BATCHLINE   a single batch line, for example \"C:\\Work\\*.* > E:\\Backup /us\"\n"
    "  FOLDER      the start folder of the Manual tab's source side: /home/ann/x,\n"
    "              ~/x, a folder relative to the current one, or C:\\home\\ann\\x\n"
    "\n"
    "  /l          preview the batch list (Preview B)\n"
    "  /r          preview and execute the list job by job (Batch Run)\n"
    "  /R          as /r, unattended: quiet, minimised, and close when done\n"
    "  /Rs         as /R, with \"Make Report\" on; the report is saved beside the list\n"
    "\n"
    "  --data-dir DIR   data folder (Korvu.ini, batch lists)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

// An empty data_dir means no --data-dir was given; first and second stay unset when their
// parameters are missing.
struct Args {
  std::string data_dir;
  std::optional<std::string> first;
  std::optional<std::string> second;
};

// -1 to go on, else the exit status.
int ParseArgs(const std::vector<std::string>& argv, Args* args) {
  std::vector<std::string> params;
  bool options_done = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // Until "--" is seen, every argument that starts with two dashes is an option; after it, for
    // example, "-- --help" makes "--help" a parameter.
    if (!options_done && arg.compare(0, 2, "--") == 0) {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (arg == "--version") {
        std::printf("korvu %s\n", KORVU_VERSION);
        return 0;
      } else if (arg == "--data-dir" && i + 1 < argv.size()) {
        args->data_dir = argv[++i];
      } else if (arg.compare(0, 11, "--data-dir=") == 0) {
        args->data_dir = arg.substr(11);
      } else {
        std::fprintf(stderr, "korvu: unknown option: %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      continue;
    }
    params.push_back(arg);
  }
  // The program takes at most two parameters; more are ignored.
  if (!params.empty()) args->first = params[0];
  if (params.size() > 1) args->second = params[1];
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // What follows "--" is parameters only, so "korvu -- --help" starts the window rather than
    // printing help.
    if (arg == "--") break;
    if (arg == "--help" || arg == "--version") {
      Args ignored;
      // ParseArgs sees only the program name and this one option, so it prints and returns 0
      // before the application object exists.
      return ParseArgs({argv[0], arg}, &ignored);
    }
  }
  korvu::ui::Application application(argc, argv);
  // Called after the application object is built, so the user's locale applies to the C library's
  // conversions.
  std::setlocale(LC_ALL, "");
  korvu::ui::Application::setApplicationName(QStringLiteral("Korvu"));
  // Wayland desktops take the window's icon from the desktop entry.
  korvu::ui::Application::setDesktopFileName(QStringLiteral("korvu"));
  korvu::ui::Application::setWindowIcon(korvu::ui::ProgramIcon());

  std::vector<std::string> arguments;
  for (const QString& a : korvu::ui::Application::arguments()) arguments.push_back(a.toStdString());
  Args args;
  // Parsing runs again on the application's own argument list; -1 goes on, while 0 or 2 is the
  // exit status.
  const int parsed = ParseArgs(arguments, &args);
  if (parsed >= 0) return parsed;

  korvu::sys::DriveMap drives;
  korvu::sys::PosixFs fs(drives);
  korvu::ui::QtHost host;
  // Declared in dependency order: the file system reads the drive map, and the session holds the
  // host, file system and map; they are destroyed in reverse order, the window first.
  korvu::app::Session session(host, fs, drives);
  korvu::ui::MainWindow window(session, host);

  korvu::app::StartupOptions options;
  options.data_dir = args.data_dir;
  options.first = args.first;
  options.second = args.second;
  // The window's size and list font go to startup before any settings are applied.
  options.geometry = window.Geometry();
  korvu::app::StartupState state;
  korvu::app::StartUp(session, options, &state);
  // Copies the startup result into the window's controls before the window is shown.
  window.ApplyStartup(state);

  window.show();
  // A zero timer runs FirstActivation from the event loop after the window is shown, so the start
  // option acts on a visible window.
  QTimer::singleShot(0, &window, [&window] { window.FirstActivation(); });
  return korvu::ui::Application::exec();
}
