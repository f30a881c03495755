#include "sys/network.h"

#include <gio/gio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr size_t npos = std::string_view::npos;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "\\?\UNC\server\x" -> "\\server\x"; other texts unchanged.
std::string WithoutLongForm(std::string_view path) {
  // The 8 characters of "\\?\UNC\" are replaced by "\\", so "\\?\UNC\nas\docs" becomes
  // "\\nas\docs".
  if (StartsWith(path, "\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  return std::string(path);
}


void Wipe(std::string* text) {
  // explicit_bzero is not dropped by the optimizer the way a memset before clear() may be; clear()
  // alone would leave the bytes in the buffer.
  if (!text->empty()) explicit_bzero(text->data(), text->size());
  text->clear();
}

void PercentEncodeTo(std::string_view bytes, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Only the URI's unreserved characters pass through; every other byte is escaped on its own,
    // so a two-byte UTF-8 character becomes two %XX groups.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      // High nibble first, then low: byte 0x20 gives "%20", byte 0xC3 gives "%C3".
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
}

}  // namespace

bool SplitNetworkPath(std::string_view path, std::string* server, std::string* share) {
  const std::string p = WithoutLongForm(path);
  server->clear();
  share->clear();
  // Both outputs were cleared above, so a false result always leaves them empty.
  if (!StartsWith(p, "\\\\")) return false;
  const std::string_view rest = std::string_view(p).substr(2);
  // The server runs to the first backslash or to the end: "\\nas\docs\x" gives "nas" and "docs",
  // "\\nas" gives "nas" and an empty share, and "\\\x" gives an empty server, hence false.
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
    // The prefix is compared ignoring case, and a path shorter than the root cannot match.
    if (p.size() < n.root.size() || !EqualsNoCase(std::string_view(p).substr(0, n.root.size()), n.root)) continue;
    // The root must end at a component boundary: root "\\nas\doc" must not serve "\\nas\docs\x".
    if (p.size() > n.root.size() && p[n.root.size()] != '\\') continue;
    // The longest matching root wins; with strict ">", the first of two equally long roots is
    // kept.
    if (best == nullptr || n.root.size() > best->root.size()) best = &n;
  }
  return best;
}

std::string ErrorMessageText(Error err) {
  char buf[256];
  // strerror_r is used in its GNU form, which returns the text itself (in buf or a static string)
  // rather than a status.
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
  // On success the message is emptied, so a caller never sees an earlier failure's text.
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

// A log-on GIO can be given: server and share named, no NUL in any field.
bool IsSendableLogOn(const SmbLogOn& logon) {
  // GIO takes C strings, and a NUL inside a field would silently cut it short (a password sent
  // truncated), so such a log-on is refused outright.
  if (logon.server.empty() || logon.share.empty()) return false;
  for (std::string_view text : {std::string_view(logon.server), std::string_view(logon.share),
                                std::string_view(logon.user), std::string_view(logon.password)}) {
    if (text.find('\0') != npos) return false;
  }
  return true;
}

// "DOMAIN\user" -> *domain "DOMAIN", *user "user"; a user without a domain
// stays as it is.
void SplitDomainUser(const std::string& logon_user, std::string* domain, std::string* user) {
  *user = logon_user;
  // Only the first backslash splits: "CORP\bob" gives domain "CORP" and user "bob"; "a\b\c" gives
  // domain "a" and user "b\c". Without a backslash *domain is left as the caller passed it.
  if (const size_t slash = user->find('\\'); slash != npos) {
    *domain = user->substr(0, slash);
    user->erase(0, slash + 1);
  }
}

// What the password request is answered with.
struct MountAnswers {
  // Neither pointer is owned: the log-on and the counter belong to the caller of
  // AnswerMountRequests and must outlive the operation's signals.
  const SmbLogOn* logon;
  int* asked;
};

void OnAskPassword(GMountOperation* op, const gchar* /*message*/, const gchar* /*default_user*/,
                   const gchar* /*default_domain*/, GAskPasswordFlags flags, gpointer data) {
  auto* answers = static_cast<MountAnswers*>(data);
  // Asked again: the credentials were refused; asking the same again would
  // only lock the account.
  if ((*answers->asked)++ > 0) {
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
    return;
  }
  std::string user, domain;
  SplitDomainUser(answers->logon->user, &domain, &user);
  // An empty user means anonymous only when GIO offers it; otherwise an empty user name is sent
  // together with the password.
  if (user.empty() && (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) != 0) {
    g_mount_operation_set_anonymous(op, TRUE);
  } else {
    g_mount_operation_set_username(op, user.c_str());
    // The domain is set when GIO asks for one even if it is empty, and also whenever the user gave
    // one.
    if ((flags & G_ASK_PASSWORD_NEED_DOMAIN) != 0 || !domain.empty()) {
      g_mount_operation_set_domain(op, domain.c_str());
    }
    g_mount_operation_set_password(op, answers->logon->password.c_str());
  }
  g_mount_operation_set_password_save(op, G_PASSWORD_SAVE_NEVER);
  // Only the local copies are wiped here; the log-on's own password is left to its owner.
  Wipe(&user);
  Wipe(&domain);
  g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

// A question (an unknown host key, a choice) is not ours to answer.
void OnAskQuestion(GMountOperation* op, const gchar*, const gchar**, gpointer) {
  g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

// The password the operation holds, overwritten before it is freed.
void WipeOperationPassword(GMountOperation* op) {
  const char* held = g_mount_operation_get_password(op);
  // The operation's own copy of the password is overwritten in place; MountSmbShare calls this
  // before the last unref frees it.
  if (held != nullptr) explicit_bzero(const_cast<char*>(held), strlen(held));
}

// The outcome of the asynchronous mount, filled by its callback.
struct MountWait {
  bool done = false;
  // Owned here once OnMounted fills it; released by g_clear_error in MountEnclosingVolume.
  GError* error = nullptr;
};

void OnMounted(GObject* file, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<MountWait*>(data);
  g_file_mount_enclosing_volume_finish(G_FILE(file), result, &wait->error);
  // Set last: the waiting loop stops on this flag and then reads the error.
  wait->done = true;
}

Error ErrorOfMount(const GError* error) {
  if (error == nullptr) return 0;
  // Errors outside GIO's I/O domain are all taken as a refused log-on.
  if (error->domain != G_IO_ERROR) return EACCES;
  switch (error->code) {
    case G_IO_ERROR_ALREADY_MOUNTED: return 0;
    case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
    // Only the deadline in MountEnclosingVolume cancels, so a cancelled mount is reported as a
    // timeout.
    case G_IO_ERROR_CANCELLED: return ETIMEDOUT;
    default: return EACCES;
  }
}

}  // namespace

void AnswerMountRequests(GMountOperation* op, const SmbLogOn& logon, int* asked) {
  // The answers live on the heap and are deleted by the destroy notify when the handler is
  // disconnected or the operation is finalized.
  auto* answers = new MountAnswers{&logon, asked};
  g_signal_connect_data(op, "ask-password", G_CALLBACK(OnAskPassword), answers,
                        [](gpointer data, GClosure*) { delete static_cast<MountAnswers*>(data); },
                        GConnectFlags(0));
  g_signal_connect(op, "ask-question", G_CALLBACK(OnAskQuestion), nullptr);
}

Error MountEnclosingVolume(GFile* file, GMountOperation* op, int timeout_ms) {
  // A main context of our own: the mount's callbacks and the operation's
  // questions arrive here and nowhere else (not in a window's event loop).
  GMainContext* context = g_main_context_new();
  // Made the thread default, so the asynchronous mount started below delivers its callbacks into
  // this context.
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  MountWait wait;
  g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, op, cancellable, OnMounted, &wait);
  // Monotonic time is in microseconds: 20000 ms gives a deadline 20,000,000 µs ahead.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  bool cancelled = false;
  while (!wait.done) {
    // Cancelling happens once; the loop still waits for OnMounted, because the callback writes
    // into `wait` on this stack even after a cancel.
    if (!cancelled && g_get_monotonic_time() >= deadline) {
      g_cancellable_cancel(cancellable);
      cancelled = true;
    }
    // Wakes at least every 50 ms to look at the clock.
    GSource* tick = g_timeout_source_new(50);
    // A one-shot source that only wakes the blocking iteration so the deadline is checked.
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    g_main_context_iteration(context, TRUE);
    // Destroyed also when another event woke the iteration first and the tick never fired.
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  Error err = ErrorOfMount(wait.error);
  // After a cancel any failure counts as a timeout, while a mount that succeeded anyway still
  // returns 0.
  if (cancelled && err != 0) err = ETIMEDOUT;
  g_clear_error(&wait.error);
  g_object_unref(cancellable);
  // Popped before the unref, matching the push above.
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return err;
}

Error MountSmbShare(const SmbLogOn& logon, const MountOptions& options) {
  // A bad log-on is refused before any GIO object is made.
  if (!IsSendableLogOn(logon)) return EINVAL;
  GFile* file = g_file_new_for_uri(SmbUri(logon.server, logon.share).c_str());
  GMountOperation* op = g_mount_operation_new();
  int asked = 0;
  AnswerMountRequests(op, logon, &asked);
  // A test's own mount call replaces the real one; the clean-up below runs either way.
  const Error err = options.mount ? options.mount(file, op, options.timeout_ms)
                                  : MountEnclosingVolume(file, op, options.timeout_ms);
  WipeOperationPassword(op);
  g_object_unref(op);
  g_object_unref(file);
  return err;
}

bool AddGvfsShare(DriveMap& drives, std::string_view server, std::string_view share) {
  // $XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise /run/user/<uid>/gvfs.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string gvfs = (runtime != nullptr && runtime[0] == '/')
                               ? std::string(runtime) + "/gvfs"
                               : "/run/user/" + std::to_string(getuid()) + "/gvfs";
  // The GVFS folder lists the mounts it serves without asking any server.
  std::error_code ec;
  // The error_code overload yields no entries for a missing or unreadable folder instead of
  // throwing, so the result is false.
  for (const auto& entry : std::filesystem::directory_iterator(gvfs, ec)) {
    const std::string name = entry.path().filename().string();
    if (!StartsWith(name, "smb-share:")) continue;
    std::string found_server, found_share;
    // Skips the 10 characters of "smb-share:".
    std::string_view rest = std::string_view(name).substr(10);
    while (!rest.empty()) {
      // The rest is comma-separated key=value pairs: "server=nas,share=docs" gives "nas" and
      // "docs", each percent-decoded and turned into its drive form.
      const std::string_view pair = rest.substr(0, rest.find(','));
      const size_t eq = pair.find('=');
      if (eq != npos) {
        const std::string value = DriveMap::NameToDrive(PercentDecode(pair.substr(eq + 1)));
        if (pair.substr(0, eq) == "server") found_server = value;
        if (pair.substr(0, eq) == "share") found_share = value;
      }
      // The last pair has no comma after it; otherwise the pair and its comma are dropped.
      if (pair.size() >= rest.size()) break;
      rest.remove_prefix(pair.size() + 1);
    }
    if (EqualsNoCase(found_server, server) && EqualsNoCase(found_share, share)) {
      // The root takes the caller's spelling of server and share and maps it to the GVFS folder;
      // the first matching folder ends the search.
      drives.SetNetwork("\\\\" + std::string(server) + "\\" + std::string(share), entry.path().string());
      return true;
    }
  }
  return false;
}

}  // namespace korvu::sys
