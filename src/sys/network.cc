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

namespace {

// A log-on gio can be given: server and share named, no line break or NUL
// in any field (each is answered as one line).
bool IsSendableLogOn(const SmbLogOn& logon) {
  if (logon.server.empty() || logon.share.empty()) return false;
  for (std::string_view text : {std::string_view(logon.server), std::string_view(logon.share),
                                std::string_view(logon.user), std::string_view(logon.password)}) {
    if (HasLineBreakOrNul(text)) return false;
  }
  return true;
}

// "DOMAIN\user" -> *domain "DOMAIN", *user "user"; a user without a domain
// stays as it is.
void SplitDomainUser(const std::string& logon_user, std::string* domain, std::string* user) {
  *user = logon_user;
  if (const size_t slash = user->find('\\'); slash != npos) {
    *domain = user->substr(0, slash);
    user->erase(0, slash + 1);
  }
}

// Starts `program mount uri` with one socket as its standard input and
// output (*fd our end): its prompts are read and answered one by one. A
// socket (not a pipe) lets us write with MSG_NOSIGNAL, so a child that died
// early cannot raise SIGPIPE here.
Error SpawnGioMount(const std::string& gio, std::string uri, int* fd, pid_t* pid) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = gio;
  std::string verb = "mount";
  char* argv[] = {program.data(), verb.data(), uri.data(), nullptr};
  const int spawn_error = posix_spawnp(pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sv[1]);
  if (spawn_error != 0) {
    close(sv[0]);
    return ENOENT;
  }
  *fd = sv[0];
  return 0;
}

// One question gio may ask, the answer it gets, and whether it was asked.
struct GioPrompt {
  std::string_view name;
  const std::string* answer;
  bool asked = false;
};

// The dialog with gio on `fd`: what it has printed since its last line
// break, and whether our side of the input is closed.
struct GioDialog {
  int fd;
  GioPrompt (&prompts)[3];
  std::string pending{};
  bool input_closed = false;
};

// Answers the prompt waiting in d.pending. Each credential is given once;
// a prompt asked a second time (credentials rejected) or any other
// question ends the input, and gio gives up. False when the answer could
// not be sent.
bool AnswerPrompt(GioDialog& d) {
  GioPrompt* prompt = nullptr;
  for (GioPrompt& p : d.prompts) {
    if (StartsWith(d.pending, p.name)) prompt = &p;
  }
  d.pending.clear();
  if (d.input_closed) return true;
  if (prompt == nullptr || prompt->asked) {
    shutdown(d.fd, SHUT_WR);
    d.input_closed = true;
    return true;
  }
  prompt->asked = true;
  std::string line = *prompt->answer + "\n";
  const bool sent = SendAll(d.fd, line);
  Wipe(&line);
  return sent;
}

// Reads gio's output and answers its prompts until it closes its output,
// an answer cannot be sent, or the deadline passes. True when the deadline
// passed.
bool RunGioDialog(GioDialog& d, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd pfd{d.fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0;
    char buf[512];
    const ssize_t got = read(d.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // gio closed its output: it has finished
    d.pending.append(buf, static_cast<size_t>(got));
    if (const size_t nl = d.pending.rfind('\n'); nl != npos) d.pending.erase(0, nl + 1);
    if (d.pending.size() < 2 || d.pending.compare(d.pending.size() - 2, 2, ": ") != 0) continue;
    if (!AnswerPrompt(d)) return false;
  }
}

// gio's verdict: 0 when it exited with 0, ETIMEDOUT when it had to be
// killed, otherwise EACCES.
Error GioMountResult(pid_t pid, bool timed_out, std::chrono::steady_clock::time_point deadline) {
  if (timed_out) {
    WaitChild(pid, std::chrono::steady_clock::now());
    return ETIMEDOUT;
  }
  const int status = WaitChild(pid, deadline);
  if (status < 0) return ETIMEDOUT;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EACCES;
}

}  // namespace

Error GioMountSmbShare(const SmbLogOn& logon, const GioMountOptions& options) {
  if (!IsSendableLogOn(logon)) return EINVAL;
  std::string user;
  std::string domain;
  SplitDomainUser(logon.user, &domain, &user);

  int fd = -1;
  pid_t pid = 0;
  if (const Error err = SpawnGioMount(options.program, SmbUri(logon.server, logon.share), &fd, &pid); err != 0) {
    return err;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  GioPrompt prompts[] = {{"User", &user}, {"Domain", &domain}, {"Password", &logon.password}};
  GioDialog dialog{fd, prompts};
  const bool timed_out = RunGioDialog(dialog, deadline);
  close(fd);
  Wipe(&user);
  Wipe(&domain);
  return GioMountResult(pid, timed_out, deadline);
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
