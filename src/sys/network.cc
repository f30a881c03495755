#include "sys/network.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sys/text.h"
#include "sys/utf.h"

extern char** environ;

namespace korvu::sys {

namespace {

constexpr size_t npos = std::string_view::npos;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "\\?\UNC\server\x" -> "\\server\x"; other texts unchanged.
std::string WithoutLongForm(std::string_view path) {
  if (StartsWith(path, "\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  return std::string(path);
}

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != npos; }

void Wipe(std::string* text) {
  if (!text->empty()) explicit_bzero(text->data(), text->size());
  text->clear();
}

void PercentEncodeTo(std::string_view bytes, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits for the child until the deadline; kills it after that. Returns its
// wait status, or -1 when it had to be killed or could not be waited for.
int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

bool SplitNetworkPath(std::string_view path, std::string* server, std::string* share) {
  const std::string p = WithoutLongForm(path);
  server->clear();
  share->clear();
  if (!StartsWith(p, "\\\\")) return false;
  const std::string_view rest = std::string_view(p).substr(2);
  const size_t end_server = rest.find('\\');
  *server = std::string(rest.substr(0, end_server));
  if (server->empty()) return false;
  if (end_server != npos) {
    const std::string_view after = rest.substr(end_server + 1);
    *share = std::string(after.substr(0, after.find('\\')));
  }
  return true;
}

std::string ShareRootOf(std::string_view path) {
  std::string server, share;
  if (!SplitNetworkPath(path, &server, &share) || share.empty()) return {};
  return "\\\\" + server + "\\" + share;
}

const NetworkRoot* FindNetworkRoot(const DriveMap& drives, std::string_view path) {
  const std::string p = WithoutLongForm(path);
  if (!StartsWith(p, "\\\\")) return nullptr;
  const NetworkRoot* best = nullptr;
  for (const NetworkRoot& n : drives.network()) {
    if (p.size() < n.root.size() || !EqualsNoCase(std::string_view(p).substr(0, n.root.size()), n.root)) continue;
    if (p.size() > n.root.size() && p[n.root.size()] != '\\') continue;
    if (best == nullptr || n.root.size() > best->root.size()) best = &n;
  }
  return best;
}

std::string ErrorMessageText(Error err) {
  char buf[256];
  return std::string(strerror_r(err, buf, sizeof buf));
}

Error TestNetworkFolder(Fs& fs, const DriveMap& drives, std::string_view path, std::string* message) {
  const NetworkRoot* root = FindNetworkRoot(drives, path);
  if (root == nullptr) {
    *message = std::string(kShareNotMountedMessage);
    return ENOTCONN;
  }
  // The readiness probe runs on a helper thread with a time limit, so a dead
  // server cannot hang the status call below.
  if (!drives.Ready(root->root)) {
    *message = ErrorMessageText(EHOSTDOWN);
    return EHOSTDOWN;
  }
  DirEntry entry;
  const Error err = fs.Stat(path, &entry);
  if (err != 0) {
    *message = ErrorMessageText(err);
    return err;
  }
  if (!entry.IsDirectory()) {
    *message = ErrorMessageText(ENOTDIR);
    return ENOTDIR;
  }
  message->clear();
  return 0;
}

std::string SmbUri(std::string_view server, std::string_view share) {
  std::string uri = "smb://";
  PercentEncodeTo(DriveMap::NameToPosix(server), &uri);
  uri += '/';
  PercentEncodeTo(DriveMap::NameToPosix(share), &uri);
  uri += '/';
  return uri;
}

Error GioMountSmbShare(const SmbLogOn& logon, const GioMountOptions& options) {
  if (logon.server.empty() || logon.share.empty()) return EINVAL;
  for (std::string_view text : {std::string_view(logon.server), std::string_view(logon.share),
                                std::string_view(logon.user), std::string_view(logon.password)}) {
    if (HasLineBreakOrNul(text)) return EINVAL;
  }
  std::string user = logon.user;
  std::string domain;
  if (const size_t slash = user.find('\\'); slash != npos) {
    domain = user.substr(0, slash);
    user.erase(0, slash + 1);
  }

  // One socket serves as the child's standard input and output: its prompts
  // are read and answered one by one. A socket (not a pipe) lets us write
  // with MSG_NOSIGNAL, so a child that died early cannot raise SIGPIPE here.
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = options.program;
  std::string verb = "mount";
  std::string uri = SmbUri(logon.server, logon.share);
  char* argv[] = {program.data(), verb.data(), uri.data(), nullptr};
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sv[1]);
  if (spawn_error != 0) {
    close(sv[0]);
    return ENOENT;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  struct Prompt {
    std::string_view name;
    const std::string* answer;
    bool asked = false;
  } prompts[] = {{"User", &user}, {"Domain", &domain}, {"Password", &logon.password}};
  std::string pending;  // the output after its last line break
  bool input_closed = false;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd pfd{sv[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buf[512];
    const ssize_t got = read(sv[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // gio closed its output: it has finished
    pending.append(buf, static_cast<size_t>(got));
    if (const size_t nl = pending.rfind('\n'); nl != npos) pending.erase(0, nl + 1);
    if (pending.size() < 2 || pending.compare(pending.size() - 2, 2, ": ") != 0) continue;
    // A prompt is waiting. Each credential is given once; a prompt asked a
    // second time (credentials rejected) or any other question ends the
    // input, and gio gives up.
    Prompt* prompt = nullptr;
    for (Prompt& p : prompts) {
      if (StartsWith(pending, p.name)) prompt = &p;
    }
    pending.clear();
    if (input_closed) continue;
    if (prompt == nullptr || prompt->asked) {
      shutdown(sv[0], SHUT_WR);
      input_closed = true;
      continue;
    }
    prompt->asked = true;
    std::string line = *prompt->answer + "\n";
    const bool sent = SendAll(sv[0], line);
    Wipe(&line);
    if (!sent) break;
  }
  close(sv[0]);
  Wipe(&user);
  Wipe(&domain);

  if (timed_out) {
    WaitChild(pid, std::chrono::steady_clock::now());
    return ETIMEDOUT;
  }
  const int status = WaitChild(pid, deadline);
  if (status < 0) return ETIMEDOUT;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EACCES;
}

bool AddGvfsShare(DriveMap& drives, std::string_view server, std::string_view share) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string gvfs = (runtime != nullptr && runtime[0] == '/')
                               ? std::string(runtime) + "/gvfs"
                               : "/run/user/" + std::to_string(getuid()) + "/gvfs";
  // The GVFS folder lists the mounts it serves without asking any server.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(gvfs, ec)) {
    const std::string name = entry.path().filename().string();
    if (!StartsWith(name, "smb-share:")) continue;
    std::string found_server, found_share;
    std::string_view rest = std::string_view(name).substr(10);
    while (!rest.empty()) {
      const std::string_view pair = rest.substr(0, rest.find(','));
      const size_t eq = pair.find('=');
      if (eq != npos) {
        const std::string value = DriveMap::NameToDrive(PercentDecode(pair.substr(eq + 1)));
        if (pair.substr(0, eq) == "server") found_server = value;
        if (pair.substr(0, eq) == "share") found_share = value;
      }
      if (pair.size() >= rest.size()) break;
      rest.remove_prefix(pair.size() + 1);
    }
    if (EqualsNoCase(found_server, server) && EqualsNoCase(found_share, share)) {
      drives.SetNetwork("\\\\" + std::string(server) + "\\" + std::string(share), entry.path().string());
      return true;
    }
  }
  return false;
}

}  // namespace korvu::sys
