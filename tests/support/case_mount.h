// A small exFAT volume mounted through exfat-fuse on a folder of a test, so
// that engine tests meet a real file system that ignores case and keeps no
// access-time-less dates. It needs root (a loop device) and the Debian
// packages exfatprogs and exfat-fuse; where anything is missing it is not
// mounted and says why, and the test skips with that reason.
#pragma once

#include <string>

namespace korvu::testing {

class ExfatMount {
 public:
  // Mounts a new volume on the existing empty folder `posix_dir`; the image
  // lives beside it.
  explicit ExfatMount(const std::string& posix_dir);
  ~ExfatMount();
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why the volume is not mounted.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string dir_;
  std::string image_;
  std::string loop_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace korvu::testing
