#include "app/network_check.h"

#include <string.h>

#include <string>

#include "app/dialogs.h"
#include "app/report.h"
#include "sys/network.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/utf.h"

namespace korvu::app {

namespace {

constexpr size_t npos = std::string_view::npos;

void Wipe(std::string* text) {
  if (!text->empty()) explicit_bzero(text->data(), text->size());
  text->clear();
}

bool FolderExists(Session& s, std::string_view path) {
  std::string message;
  return sys::TestNetworkFolder(s.fs, s.drives, path, &message) == 0;
}

// Byte position of the n-th backslash, or npos.
size_t NthBackslash(std::string_view text, int n) {
  size_t pos = npos;
  for (int i = 0; i < n; ++i) {
    pos = text.find('\\', pos == npos ? 0 : pos + 1);
    if (pos == npos) return npos;
  }
  return pos;
}

}  // namespace

bool ConnectWithCredentials(Session& s, std::string_view path, std::string_view user, std::string_view password,
                            const sys::MountOptions& options) {
  sys::SmbLogOn logon;
  if (!sys::SplitNetworkPath(path, &logon.server, &logon.share) || logon.share.empty()) return false;
  logon.user = std::string(user);
  logon.password = std::string(password);
  const bool ok = sys::MountSmbShare(logon, options) == 0;
  Wipe(&logon.password);
  if (ok) sys::AddGvfsShare(s.drives, logon.server, logon.share);
  return ok;
}

bool CheckFolderOrLogOn(Session& s, std::string_view path, const NetworkConnector& connect) {
  std::string message;
  const sys::Error err = sys::TestNetworkFolder(s.fs, s.drives, path, &message);
  if (err == 0) return true;
  AddTodoLine(s, "# WARNING: " + message + " --> " + std::string(path));
  // A path that exists as something else than a folder needs no log-on.
  if (err == ENOTDIR || message.find("password") == npos) return false;

  std::string user;
  std::string password;
  bool connected = false;
  if (InputBox(s, path, "User Name", &user) && InputBox(s, path, "Password", &password)) {
    connected = connect ? connect(s, path, user, password) : ConnectWithCredentials(s, path, user, password);
  }
  Wipe(&password);
  // The share may be mounted now while the folder itself is still missing:
  // only an existing folder counts, so that the caller can try the share.
  return connected && FolderExists(s, path);
}

NetworkResult TestNetworkLocation(Session& s, std::string_view path, const NetworkConnector& connect) {
  if (path.substr(0, 2) != "\\\\") return NotNetwork;

  const std::string computer = sys::GetComputerNameText();
  if (!computer.empty() && sys::StartsWithNoCase(path, "\\\\" + computer)) {
    AddTodoLine(s, "#-WARNING: LAN location is on this computer:  " + std::string(path));
  }
  ShowWait(s, "WAIT..test LAN location: " + std::string(path));

  NetworkResult result = Unusable;
  std::string p(path);
  if (CheckFolderOrLogOn(s, p, connect)) {
    result = Reachable;
  } else {
    // The share root: the path up to its fourth backslash, when the path
    // goes on below it.
    p = sys::AddTrailingBackslash(p);
    const size_t fourth = NthBackslash(p, 4);
    if (fourth != npos && fourth + 1 < p.size() && CheckFolderOrLogOn(s, p.substr(0, fourth), connect)) {
      result = ShareOnly;
    }
  }

  if (result == Unusable) {
    const std::string warning = "#-WARNING: LAN location not ready or denied:  ";
    AddTodoLine(s, warning + p);
    if (s.job.QuietMode == 0 &&
        QuestionBox(s, warning + "\r\n\r\n" + p + "\r\n\r\n" + "Continue ?", Buttons::kOkCancel, Icon::kWarning) ==
            Answer::kCancel) {
      s.run.BreakFlag = true;
    }
  }
  CloseWait(s);
  return result;
}

}  // namespace korvu::app
