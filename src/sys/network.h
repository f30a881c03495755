// Network locations: \\server\share paths, how they resolve through the
// drive map's network roots (mounted shares, GVFS mounts, the settings
// file's [Network] section), the folder test behind the reachability check,
// and the log-on that mounts an SMB share through GVFS ("gio mount") with a
// user name and password.
//
// Credentials go to the "gio" process on its standard input only: never on
// its command line, never into a message, a log or a file.
#pragma once

#include <string>
#include <string_view>

#include "sys/drive_map.h"
#include "sys/fs.h"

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

struct GioMountOptions {
  std::string program = "gio";  // looked up in PATH; tests point it at a fake
  int timeout_ms = 20000;       // the whole dialogue; the process is killed after it
};

// Mounts smb://server/share through GVFS: runs `gio mount URI` (an argument
// vector, no shell) and answers its "User", "Domain" and "Password" prompts
// on its standard input; any further prompt (credentials rejected and asked
// again, a question) gets end-of-file, which makes gio give up. Returns 0
// when gio reports success; EINVAL for names or credentials holding line
// breaks or NUL (they would answer more than one prompt), ENOENT when the
// program cannot be started, ETIMEDOUT when it did not finish in time (it
// is killed), EACCES when it failed.
Error GioMountSmbShare(const SmbLogOn& logon, const GioMountOptions& options = {});

// After a GVFS mount: finds the share's folder under $XDG_RUNTIME_DIR/gvfs
// ("smb-share:server=S,share=SH[,...]", names compared ignoring case) and
// adds it to the drive map's network roots. False when it is not there.
bool AddGvfsShare(DriveMap& drives, std::string_view server, std::string_view share);

}  // namespace korvu::sys
