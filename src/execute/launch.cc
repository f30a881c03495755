/*
 * Turns program requests into argument vectors and starts them, never through a shell command
 * line. RunProgramArgv maps EXPLORER.EXE and NOTEPAD.EXE requests, drive-form .sh scripts,
 * documents and plain programs to xdg-open, a terminal or the program itself. Drive-form paths are
 * mapped to their POSIX form only when an entry exists there. RunProgram launches that vector
 * through the host and shows the numbered error box on any failure. OpenWithShell hands a path to
 * xdg-open without checks or reports, and StartDetached double-forks so the started program runs
 * in its own session.
 */
#include "execute/launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "app/dialogs.h"
#include "execute/copy.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

constexpr int kFileNotFound = 2;

// A full path in drive form: "X:\...", "X:" or "\\server\...".
bool IsDrivePath(std::string_view text) {
  // A letter and a colon count only as "X:" alone or followed by "\" ("C:x" does not); otherwise
  // only a leading "\\" does.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return text.size() == 2 || text[2] == '\\';
  }
  return text.substr(0, 2) == "\\\\";
}

// The POSIX form of an existing entry given in drive form; empty when it
// cannot be mapped or nothing is there. `want_folder` asks for a folder.
std::string ExistingPosix(const app::Session& s, std::string_view path, bool want_folder) {
  sys::DirEntry entry;
  if (s.fs.Stat(path, &entry) != 0) return {};
  if (want_folder && !entry.IsDirectory()) return {};
  return s.fs.RealPath(path);
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && sys::EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

std::vector<std::string> RunProgramArgv(const app::Session& s, std::string_view file, std::string_view parameters,
                                        int* error_code) {
  *error_code = 0;
  // Every refusal goes through here, so an empty vector always comes with code 2.
  const auto fail = [&]() {
    *error_code = kFileNotFound;
    return std::vector<std::string>();
  };
  const std::string_view program = NameOf(file);

  if (sys::EqualsNoCase(program, "EXPLORER.EXE")) {
    std::string_view folder = parameters;
    // The six-character "/n,/e," prefix is dropped: "/n,/e,C:\Data" leaves "C:\Data", which must
    // then be an existing folder.
    if (sys::StartsWithNoCase(folder, "/n,/e,")) folder.remove_prefix(6);
    const std::string posix = IsDrivePath(folder) ? ExistingPosix(s, folder, true) : std::string();
    if (posix.empty()) return fail();
    return {"xdg-open", posix};
  }
  if (sys::EqualsNoCase(program, "NOTEPAD.EXE")) {
    const std::string posix = IsDrivePath(parameters) ? ExistingPosix(s, parameters, false) : std::string();
    if (posix.empty()) return fail();
    return {"xdg-open", posix};
  }
  if (EndsWithNoCase(file, ".sh") && IsDrivePath(file)) {
    const std::string posix = ExistingPosix(s, file, false);
    if (posix.empty()) return fail();
    return {"x-terminal-emulator", "-e", "/bin/sh", posix};
  }

  std::string target(file);
  if (IsDrivePath(file)) {
    target = ExistingPosix(s, file, false);
    if (target.empty()) return fail();
  } else if (target.empty() || target.front() == '-') {
    return fail();
  }
  // With parameters, the whole text stays one argument: ("tool", "-a -b") gives {"tool", "-a -b"}.
  if (parameters.empty()) return {"xdg-open", target};
  return {target, std::string(parameters)};
}

bool RunProgram(app::Session& s, std::string_view file, std::string_view parameters) {
  int code = 0;
  const std::vector<std::string> argv = RunProgramArgv(s, file, parameters, &code);
  if (!argv.empty() && s.host.Launch(argv)) return true;
  // A launch that the host refused leaves code 0, so it is reported as 2 as well.
  if (code == 0) code = kFileNotFound;
  app::InfoBox(s, std::to_string(code) + "-Unable to Run program: " + "\r\n\r\n" + std::string(file) + "\r\n\r\n" +
                      std::string(parameters));
  return false;
}

void OpenWithShell(app::Session& s, std::string_view file) {
  std::string target(file);
  if (IsDrivePath(file)) {
    target = s.fs.RealPath(file);
  }
  if (target.empty() || target.front() == '-') return;
  s.host.Launch({"xdg-open", target});
}

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The grandchild reports a failed exec through the pipe; a successful
  // exec closes it (close-on-exec), so the parent reads end of file.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      // Only stdin is redirected to /dev/null; stdout and stderr stay inherited.
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
      execvp(args[0], args.data());
      const int err = errno;
      ssize_t ignored = write(fds[1], &err, sizeof err);
      (void)ignored;
      _exit(127);
    }
    // Exit 1 tells the parent that the second fork failed.
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_err = 0;
  ssize_t got;
  do {
    got = read(fds[0], &exec_err, sizeof exec_err);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  // True needs exit 0 (the second fork was made) and end of file (the exec worked); a failed exec
  // makes the read return the errno bytes instead.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace korvu::execute
