// Network locations: \\server\share paths, how they resolve through the
// drive map's network roots (mounted shares, GVFS mounts, the settings
// file's [Network] section), the folder test behind the reachability check,
// and the log-on that mounts an SMB share through GIO (GVFS) with a user
// name and password.
//
// Credentials go to GIO's mount operation only: never on a command line,
// never into a message, a log or a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sys/drive_map.h"
#include "sys/fs.h"

typedef struct _GFile GFile;
typedef struct _GMountOperation GMountOperation;

namespace korvu::sys {

// Splits "\\server\share\rest" (the long form "\\?\UNC\server\share" too)
// into the server and share names. False when the path does not begin with
// "\\" or names no server; *share is empty when the path stops at the server.
bool SplitNetworkPath(std::string_view path, std::string* server, std::string* share);

// "\\server\share" of a network path; empty when it is not one or has no share.
std::string ShareRootOf(std::string_view path);

// The network root of the drive map that serves `path` (the longest one
// that matches whole components, ignoring case); null when none does.
const NetworkRoot* FindNetworkRoot(const DriveMap& drives, std::string_view path);

// The message of a folder test on a share that no mount or [Network] entry
// serves. Mounting it is what a log-on does, so the text names the password
// (the reachability check offers the credentials boxes on that word).
inline constexpr std::string_view kShareNotMountedMessage =
    "The network share is not mounted; a user name and password are needed to log on to it.";

// Tests whether a network path is an existing folder. 0 when it is;
// otherwise an errno value and *message the system's text for it:
//   ENOTCONN  the share is not served by the drive map (kShareNotMountedMessage);
//   EHOSTDOWN the share's folder does not answer (dead mount, missing folder);
//   ENOTDIR   the path exists but is not a folder;
//   else      the error of the status call on the path.
// Never blocks on a dead mount longer than the drive map's readiness probe.
Error TestNetworkFolder(Fs& fs, const DriveMap& drives, std::string_view path, std::string* message);

// The system's message text for an errno value ("Permission denied").
std::string ErrorMessageText(Error err);

// "smb://server/share/" with every byte outside the URI's unreserved set
// percent-encoded.
std::string SmbUri(std::string_view server, std::string_view share);

struct SmbLogOn {
  std::string server;
  std::string share;
  std::string user;      // may be "DOMAIN\user"; the domain is then split off
  std::string password;
};

// The GIO mount call MountSmbShare makes: starts mounting `file` with the
// operation `op` (which answers GIO's questions) and returns 0 once the
// mount finished, or an errno value (ETIMEDOUT when it took longer than
// `timeout_ms`). Tests give their own; empty = MountEnclosingVolume.
using MountCall = std::function<Error(GFile* file, GMountOperation* op, int timeout_ms)>;

struct MountOptions {
  int timeout_ms = 20000;  // the whole log-on; the mount is cancelled after it
  MountCall mount;
};

// Mounts smb://server/share through GIO (GVFS):
// g_file_mount_enclosing_volume with a GMountOperation that answers the
// password request with the log-on's user, domain and password, once; a
// second request (the credentials were refused) and any question are
// aborted. The password is given to GIO only: it is never saved (the
// operation says G_PASSWORD_SAVE_NEVER), never on a command line, and wiped
// from memory afterwards. Returns 0 when the share is mounted (or already
// was); EINVAL for a missing server or share or a NUL in a field; ENOTSUP
// when GIO cannot mount smb:// locations (no GVFS); ETIMEDOUT when it did
// not finish in time; EACCES when the mount failed or was refused.
Error MountSmbShare(const SmbLogOn& logon, const MountOptions& options = {});

// The real mount call: g_file_mount_enclosing_volume on a main context of
// its own, cancelled after `timeout_ms`.
Error MountEnclosingVolume(GFile* file, GMountOperation* op, int timeout_ms);

// Connects the answers of `logon` to `op`'s "ask-password" and
// "ask-question" signals. `logon` must outlive `op`'s use; *asked counts
// the password requests.
void AnswerMountRequests(GMountOperation* op, const SmbLogOn& logon, int* asked);

// After a GVFS mount: finds the share's folder under $XDG_RUNTIME_DIR/gvfs
// ("smb-share:server=S,share=SH[,...]", names compared ignoring case) and
// adds it to the drive map's network roots. False when it is not there.
bool AddGvfsShare(DriveMap& drives, std::string_view server, std::string_view share);

}  // namespace korvu::sys
