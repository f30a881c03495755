// The desktop notification at the end of an unattended batch run (/R, /Rs):
// "Backup done", "Backup done with errors — N errors" or "Backup stopped",
// with the list's name; clicking it opens the saved report.
//
// The notification goes to org.freedesktop.Notifications on the session bus
// through GIO's D-Bus. A small helper program, korvu-notify, sends it and
// stays behind to wait for the click (the notification server tells the
// connection that sent it), so the run itself never waits for the desktop:
// korvu-cli waits only until the helper says the notification was sent, a
// few seconds at most. Without a session bus (DBUS_SESSION_BUS_ADDRESS unset
// or empty) nothing happens and nothing is said.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "app/startup.h"

namespace korvu::app {

struct RunNotice {
  std::string summary;      // the notification's title
  std::string body;         // the list's name, and the report's when one was saved
  std::string report_path;  // POSIX path of the saved report; empty when none
  bool urgent = false;      // the run had errors: the notification stays until seen
};

// The notice for a run that ended with `exit_status` (0 done, 1 done with
// errors, 3 stopped) and `errors` errors.
RunNotice RunNoticeFor(int exit_status, int64_t errors, std::string_view list_name, std::string_view report_path);

enum class NotifyResult {
  kSent,          // the helper sent the notification
  kNotAsked,      // not an unattended run: no notification
  kNoSessionBus,  // no session bus: nothing sent
  kNoHelper,      // korvu-notify is not beside the program nor in ../libexec/korvu
  kFailed,        // the helper could not start or the bus refused the notification
};

// The end of a korvu-cli run: for /R and /Rs sends the run's notice (the
// report saved beside the list with /Rs). `errors` is the run's error
// count; jobs that could not run are added to it. Never asks, never reports.
NotifyResult NotifyAfterRun(const Session& s, StartOption option, int exit_status, int64_t errors);

// The helper's command line: `helper --ready-fd=3 [--urgent] -- SUMMARY
// BODY [REPORT]`; with `own_scope` run through `systemd-run --user --scope`
// so that it outlives the systemd service that ran korvu-cli.
std::vector<std::string> NotifyHelperArgv(const std::string& helper, const RunNotice& notice, bool own_scope);

// Starts `helper` detached with the notice (in a scope of its own when
// INVOCATION_ID says a systemd service runs us, and that works) and waits
// up to `wait_ms` for it to say whether the notification was sent.
NotifyResult StartNotifyHelper(const std::string& helper, const RunNotice& notice, int wait_ms = 8000);

// Starts the command line `args` (a helper's, NotifyHelperArgv) detached,
// with the write end of the ready pipe as its descriptor 3, and waits up to
// `wait_ms` for its answer.
NotifyResult SpawnNotifyHelper(std::vector<std::string> args, int wait_ms);

// The helper's work: sends the notice over the session bus; writes one
// byte to `ready_fd` (when >= 0) once the server answered ('1' sent, '0'
// not) and closes it. When the notice names a report and the server shows
// actions, waits until the notification is clicked (then opens the report
// with xdg-open), closed, or `wait_ms` has passed. Returns 0 when the
// notification was sent.
int SendNoticeAndWait(const RunNotice& notice, int ready_fd, int wait_ms);

}  // namespace korvu::app
