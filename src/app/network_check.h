// The reachability check of network folders (\\server\share\folder) that the
// preview, the batch interpreter and the default-backup-folder command run
// before they walk or write one: the folder test, the offered log-on with a
// user name and password, and the warnings in the to-do list.
#pragma once

#include <functional>
#include <string_view>

#include "app/session.h"
#include "sys/network.h"

namespace korvu::app {

// Result of TestNetworkLocation. The preview and the batch interpreter
// accept every value but Unusable.
enum NetworkResult : int {
  NotNetwork = -1,  // the path does not begin with "\\"; nothing was tested
  Unusable = 0,     // neither the folder nor its share can be reached
  ShareOnly = 1,    // the folder is missing, its share answers (it can be created)
  Reachable = 2,    // the folder exists (possibly after a log-on)
};

// Connects a network path's share with a user name and password; true when
// the system accepted. The credentials serve this one call and are not kept.
using NetworkConnector =
    std::function<bool(Session& s, std::string_view path, std::string_view user, std::string_view password)>;

// Tests a network folder. Writes "#-WARNING: LAN location is on this
// computer:  PATH" for a path on this computer's own name; shows the wait
// window while it tests; on Unusable writes "#-WARNING: LAN location not
// ready or denied:  PATH\" and, in quiet mode 0, asks whether to continue
// (Cancel sets BreakFlag). `connect` replaces the real log-on (tests); empty
// = ConnectWithCredentials.
NetworkResult TestNetworkLocation(Session& s, std::string_view path, const NetworkConnector& connect = {});

// True when `path` is an existing folder. Otherwise writes "# WARNING: " +
// the system's reason + " --> " + path and, when the reason names the
// password (the share is not mounted), asks "User Name" and "Password" in
// two input boxes titled with the path and tries to log on; true when the
// log-on succeeded and the folder then exists.
bool CheckFolderOrLogOn(Session& s, std::string_view path, const NetworkConnector& connect = {});

// Mounts the share of `path` through GIO (smb://server/share, GVFS), the
// user name and password the host gave answering GIO's password request,
// and adds the mounted folder to the session's drive map. True when the
// share is mounted.
// `options` replaces the real mount (tests).
bool ConnectWithCredentials(Session& s, std::string_view path, std::string_view user, std::string_view password,
                            const sys::MountOptions& options = {});

}  // namespace korvu::app
