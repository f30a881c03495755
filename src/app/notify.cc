#include "app/notify.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/report.h"

extern char** environ;

namespace korvu::app {

namespace {

constexpr char kServerName[] = "org.freedesktop.Notifications";
constexpr char kServerPath[] = "/org/freedesktop/Notifications";
constexpr char kServerInterface[] = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 5000;

bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && address[0] != '\0';
}

// "Daily.bal" of "E:\Lists\Daily.bal".
std::string ListNameOf(std::string_view path) {
  const size_t sep = path.find_last_of("\\:/");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// The POSIX path of the report /Rs saved; empty when there is none.
std::string SavedReportPath(const Session& s) {
  std::string posix;
  if (!s.drives.ToPosix(ReportAfterRunPath(s), &posix)) return {};
  return access(posix.c_str(), R_OK) == 0 ? posix : std::string();
}

// korvu-notify beside the running program (a build tree) or in
// ../libexec/korvu (an installation); empty when neither is there.
std::string HelperPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path dir = self.parent_path();
  for (const std::filesystem::path& candidate :
       {dir / "korvu-notify", (dir / ".." / "libexec" / "korvu" / "korvu-notify").lexically_normal()}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A text as D-Bus strings must be: valid UTF-8 (file names need not be).
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

void WriteReady(int* fd, char byte) {
  if (*fd < 0) return;
  while (write(*fd, &byte, 1) < 0 && errno == EINTR) {
  }
  close(*fd);
  *fd = -1;
}

// What the server says it can do: show markup in bodies (the body's text
// is then escaped, so that a name like "A&B.bal" shows as it is), and
// actions (without them there is no click to wait for).
struct ServerCapabilities {
  bool markup = false;
  bool actions = false;
};

ServerCapabilities CapabilitiesOf(GDBusConnection* bus) {
  ServerCapabilities caps;
  GVariant* reply = g_dbus_connection_call_sync(bus, kServerName, kServerPath, kServerInterface, "GetCapabilities",
                                                nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                kCallTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return caps;
  GVariantIter* names = nullptr;
  const gchar* name = nullptr;
  g_variant_get(reply, "(as)", &names);
  while (g_variant_iter_next(names, "&s", &name)) {
    caps.markup = caps.markup || g_str_equal(name, "body-markup");
    caps.actions = caps.actions || g_str_equal(name, "actions");
  }
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return caps;
}

// Sends the notification; its id, or 0 when the server did not take it.
guint32 SendNotice(GDBusConnection* bus, const RunNotice& notice, const ServerCapabilities& caps) {
  std::string body = ValidUtf8(notice.body);
  if (caps.markup) {
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    body = escaped;
    g_free(escaped);
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (!notice.report_path.empty() && caps.actions) {
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open report");
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("korvu"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(notice.urgent ? 2 : 1));
  const std::string summary = ValidUtf8(notice.summary);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kServerName, kServerPath, kServerInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", "Korvu", 0u, "korvu", summary.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return 0;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

// What the wait for the click knows.
struct ClickWait {
  GMainLoop* loop = nullptr;
  guint32 id = 0;
  std::string report_path;
  std::string server;  // the unique bus name of the server that took the notification
};

// The unique bus name that owns the notification server's name now; empty
// when nobody does. Any program on the bus can send a signal that looks
// like the server's: only the owner's signals count.
std::string ServerOwner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kServerName),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                                nullptr);
  if (reply == nullptr) return {};
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string out = owner;
  g_variant_unref(reply);
  return out;
}

void OpenReport(const std::string& path) {
  const gchar* argv[] = {"xdg-open", path.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

void OnServerSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                    GVariant* parameters, gpointer data) {
  auto* wait = static_cast<ClickWait*>(data);
  if (sender == nullptr || wait->server.empty() || wait->server != sender) return;
  if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    if (id != wait->id || !g_str_equal(key, "default")) return;
    OpenReport(wait->report_path);
    g_main_loop_quit(wait->loop);
  } else if (g_str_equal(signal, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (id == wait->id) g_main_loop_quit(wait->loop);
  }
}

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void OnBusClosed(GDBusConnection*, gboolean, GError*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

RunNotice RunNoticeFor(int exit_status, int64_t errors, std::string_view list_name, std::string_view report_path) {
  RunNotice notice;
  if (exit_status == 3) {
    notice.summary = "Backup stopped";
  } else if (exit_status != 0) {
    if (errors < 1) errors = 1;
    notice.summary = "Backup done with errors \u2014 " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    notice.urgent = true;
  } else {
    notice.summary = "Backup done";
  }
  notice.body = std::string(list_name);
  if (!report_path.empty()) notice.body += "\nReport: " + ListNameOf(report_path);
  notice.report_path = std::string(report_path);
  return notice;
}

NotifyResult NotifyAfterRun(const Session& s, StartOption option, int exit_status, int64_t errors) {
  if (option != StartOption::kRunUnattended && option != StartOption::kRunUnattendedSave) return NotifyResult::kNotAsked;
  if (!HasSessionBus()) return NotifyResult::kNoSessionBus;
  const std::string helper = HelperPath();
  if (helper.empty()) return NotifyResult::kNoHelper;
  const std::string report = option == StartOption::kRunUnattendedSave ? SavedReportPath(s) : std::string();
  // A job that could not run counts as an error here.
  const int64_t count = errors + s.run.Outcome.JobsSkipped;
  return StartNotifyHelper(helper, RunNoticeFor(exit_status, count, ListNameOf(s.locations.CurrentBatchPath), report));
}

std::vector<std::string> NotifyHelperArgv(const std::string& helper, const RunNotice& notice, bool own_scope) {
  std::vector<std::string> args;
  if (own_scope) args = {"systemd-run", "--user", "--scope", "--quiet", "--collect", "--"};
  args.insert(args.end(), {helper, "--ready-fd=3"});
  if (notice.urgent) args.push_back("--urgent");
  args.insert(args.end(), {"--", notice.summary, notice.body});
  if (!notice.report_path.empty()) args.push_back(notice.report_path);
  return args;
}

NotifyResult StartNotifyHelper(const std::string& helper, const RunNotice& notice, int wait_ms) {
  // In a systemd user service every process of the run ends with it; the
  // helper waiting for the click gets a scope unit of its own. When that
  // cannot be had, it is started as it is.
  const char* invocation = std::getenv("INVOCATION_ID");
  if (invocation != nullptr && invocation[0] != '\0') {
    const NotifyResult scoped = SpawnNotifyHelper(NotifyHelperArgv(helper, notice, true), wait_ms);
    if (scoped == NotifyResult::kSent) return scoped;
  }
  return SpawnNotifyHelper(NotifyHelperArgv(helper, notice, false), wait_ms);
}

NotifyResult SpawnNotifyHelper(std::vector<std::string> args, int wait_ms) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return NotifyResult::kFailed;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Its own session, no terminal, the signals as a fresh program has them:
  // a Ctrl+C at the console after the run does not reach it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  if (err != 0) {
    close(ready[0]);
    return NotifyResult::kFailed;
  }

  // The helper answers once the server has; it is not waited for further.
  pollfd pfd{ready[0], POLLIN, 0};
  int polled = 0;
  while ((polled = poll(&pfd, 1, wait_ms)) < 0 && errno == EINTR) {
  }
  char byte = '0';
  const bool answered = polled > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return answered && byte == '1' ? NotifyResult::kSent : NotifyResult::kFailed;
}

int SendNoticeAndWait(const RunNotice& notice, int ready_fd, int wait_ms) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    WriteReady(&ready_fd, '0');
    return 1;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  ClickWait wait;
  wait.loop = g_main_loop_new(nullptr, FALSE);
  wait.report_path = notice.report_path;
  // Subscribed before the notification is sent, so that no click is missed.
  const guint subscription =
      g_dbus_connection_signal_subscribe(bus, nullptr, kServerInterface, nullptr, kServerPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, OnServerSignal, &wait, nullptr);
  const ServerCapabilities caps = CapabilitiesOf(bus);
  wait.id = SendNotice(bus, notice, caps);
  // Asked after the notification went out: that call started the server if
  // it was not running. Signals wait in the main context until the loop
  // runs, so none is judged before the owner is known.
  if (wait.id != 0) wait.server = ServerOwner(bus);
  WriteReady(&ready_fd, wait.id != 0 ? '1' : '0');
  if (wait.id != 0 && !notice.report_path.empty() && caps.actions) {
    g_signal_connect(bus, "closed", G_CALLBACK(OnBusClosed), wait.loop);
    const guint timer = g_timeout_add(static_cast<guint>(wait_ms), QuitLoop, wait.loop);
    g_main_loop_run(wait.loop);
    // The loop may have ended before the timer did.
    GSource* source = g_main_context_find_source_by_id(nullptr, timer);
    if (source != nullptr) g_source_destroy(source);
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_main_loop_unref(wait.loop);
  g_object_unref(bus);
  return wait.id != 0 ? 0 : 1;
}

}  // namespace korvu::app
