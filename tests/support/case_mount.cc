/*
 * Builds a 16 MiB exFAT image beside the test folder, attaches it to a free loop device and mounts
 * it on the folder through exfat-fuse. Each check or step that fails sets why_not_ and stops
 * there, and the destructor undoes only the steps that were reached.
 */
#include "support/case_mount.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace korvu::testing {
namespace {

// True only when the shell exits with status 0; all output is discarded so that probes such as
// command -v stay quiet.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The first line a command prints, without its line end.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[256];
  if (fgets(buf, sizeof buf, pipe) != nullptr) out = buf;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

ExfatMount::ExfatMount(const std::string& posix_dir) : dir_(posix_dir), image_(posix_dir + ".exfat.img") {
  if (geteuid() != 0) {
    why_not_ = "a loop device needs root";
    return;
  }
  if (!Run("command -v mkfs.exfat") || !Run("command -v mount.exfat-fuse")) {
    why_not_ = "exfatprogs or exfat-fuse is not installed";
    return;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "no /dev/fuse";
    return;
  }
  if (!Run("truncate -s 16M '" + image_ + "'") || !Run("mkfs.exfat '" + image_ + "'")) {
    why_not_ = "mkfs.exfat failed";
    return;
  }
  // losetup -f --show picks a free loop device and prints its path; an empty first line means none
  // was attached.
  loop_ = Output("losetup -f --show '" + image_ + "'");
  if (loop_.empty()) {
    why_not_ = "no free loop device";
    return;
  }
  if (!Run("mount.exfat-fuse '" + loop_ + "' '" + dir_ + "'")) {
    why_not_ = "mount.exfat-fuse failed";
    return;
  }
  mounted_ = true;
}

ExfatMount::~ExfatMount() {
  // A lazy unmount is tried when the plain one fails; results are ignored, since a destructor has
  // no way to report them.
  if (mounted_) (void)Run("umount '" + dir_ + "' || umount -l '" + dir_ + "'");
  if (!loop_.empty()) (void)Run("losetup -d '" + loop_ + "'");
  (void)std::remove(image_.c_str());
}

}  // namespace korvu::testing
