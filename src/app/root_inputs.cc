#include "app/root_inputs.h"

#include "app/session.h"
#include "sys/root_trust.h"

namespace korvu::app {

std::string RootRefusal(sys::Fs& fs, std::string_view what, std::string_view path) {
  if (!sys::RunningAsRoot()) return {};
  const std::string posix = fs.RealPath(path);
  const std::string why = sys::WhyOthersCanChange(posix);
  if (why.empty()) return {};
  return "refusing to run as root with the " + std::string(what) + " " + posix + ": " + why;
}

bool RefuseSettingsAsRoot(Session& s) {
  s.RefusedAsRoot = RootRefusal(s.fs, "settings file", s.locations.SettingsFile);
  return !s.RefusedAsRoot.empty();
}

}  // namespace korvu::app
