// The system side of the drive map: letters for mounted volumes (libmount),
// network roots for mounted shares, and the volume queries (type code,
// readiness, label) over the mount table, sysfs, /dev/disk/by-label and
// libblkid.
//
// Network and FUSE mounts are only ever touched from a helper thread that
// the caller waits for at most kProbeWait: a dead server must not hang
// the program. A helper that stays blocked in the kernel is left behind
// (detached); it ends when the mount answers or is cut off. While it is
// blocked, further queries of the same folder answer "not ready" at once
// instead of starting another thread.
#include <blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <libmount.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sys/drive_map.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::sys {

namespace {

constexpr std::chrono::milliseconds kProbeWait{3000};

// One entry of the mount table.
struct Mount {
  std::string target;  // mount point
  std::string source;  // "/dev/sdb1", "//nas/docs", "nas:/export"
  std::string fstype;
  dev_t devno = 0;     // st_dev of the mounted file system
  bool pseudo = false;
  bool network = false;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// True when `path` is `dir` or lies inside it (whole components).
bool IsUnder(std::string_view path, std::string_view dir) {
  if (dir == "/") return StartsWith(path, "/");
  if (!StartsWith(path, dir)) return false;
  return path.size() == dir.size() || path[dir.size()] == '/';
}

bool HasHiddenComponent(std::string_view path) { return path.find("/.") != std::string_view::npos; }

// Entry names of a folder ("." and ".." left out); empty when it cannot be
// read.
std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  return names;
}

bool IsNetworkType(libmnt_fs* fs, std::string_view fstype, bool pseudo) {
  if (mnt_fs_is_netfs(fs) != 0) return true;
  static const char* const kMore[] = {"ceph", "glusterfs", "afs", "ncpfs", "smbfs", "davfs", "lustre"};
  for (const char* t : kMore) {
    if (fstype == t) return true;
  }
  // sshfs, rclone and other FUSE file systems; "fuseblk" (ntfs-3g on a
  // local disk) is not one of them.
  return StartsWith(fstype, "fuse.") && !pseudo;
}

int SkipBadLine(libmnt_table*, const char*, int) { return 1; }  // ignore the line, read on

// The mount table: the system's (empty `file`) or one in mountinfo form.
std::vector<Mount> ReadMounts(const std::string& file) {
  std::vector<Mount> out;
  libmnt_table* tb = mnt_new_table();
  if (tb == nullptr) return out;
  mnt_table_set_parser_errcb(tb, SkipBadLine);
  const int rc = file.empty() ? mnt_table_parse_mtab(tb, nullptr) : mnt_table_parse_file(tb, file.c_str());
  if (rc == 0) {
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it != nullptr && mnt_table_next_fs(tb, it, &fs) == 0) {
      const char* target = mnt_fs_get_target(fs);
      if (target == nullptr || target[0] != '/') continue;
      Mount m;
      m.target = target;
      while (m.target.size() > 1 && m.target.back() == '/') m.target.pop_back();
      if (const char* s = mnt_fs_get_source(fs)) m.source = s;
      if (const char* t = mnt_fs_get_fstype(fs)) m.fstype = t;
      m.devno = mnt_fs_get_devno(fs);
      m.pseudo = mnt_fs_is_pseudofs(fs) != 0;
      m.network = IsNetworkType(fs, m.fstype, m.pseudo);
      out.push_back(std::move(m));
    }
    mnt_free_iter(it);
  }
  mnt_unref_table(tb);
  return out;
}

// The mount that holds `folder` (by path; nothing is touched). Of stacked
// mounts on one point the later, the visible one, wins.
const Mount* MountOf(const std::vector<Mount>& mounts, std::string_view folder) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts) {
    if (!IsUnder(folder, m.target)) continue;
    if (best == nullptr || m.target.size() >= best->target.size()) best = &m;
  }
  return best;
}

// The mount that holds `folder`, autofs trigger points left out: an
// automount that has not mounted its volume holds nothing.
const Mount* FileSystemOf(const std::vector<Mount>& mounts, std::string_view folder) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts) {
    if (m.fstype == "autofs" || !IsUnder(folder, m.target)) continue;
    if (best == nullptr || m.target.size() >= best->target.size()) best = &m;
  }
  return best;
}

// Mount points of the fstab file `file` (empty = none); swap and the root
// file system left out.
std::vector<std::string> ReadFstabPoints(const std::string& file) {
  std::vector<std::string> points;
  if (file.empty()) return points;
  libmnt_table* tb = mnt_new_table();
  if (tb == nullptr) return points;
  mnt_table_set_parser_errcb(tb, SkipBadLine);
  if (mnt_table_parse_fstab(tb, file.c_str()) == 0) {
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it != nullptr && mnt_table_next_fs(tb, it, &fs) == 0) {
      const char* target = mnt_fs_get_target(fs);
      if (target == nullptr || target[0] != '/' || mnt_fs_is_swaparea(fs) != 0) continue;
      std::string point = target;
      while (point.size() > 1 && point.back() == '/') point.pop_back();
      if (point != "/") points.push_back(std::move(point));
    }
    mnt_free_iter(it);
  }
  mnt_unref_table(tb);
  return points;
}

// True when `path` lies below (not at) one of the folders where volumes are
// mounted: /media, /run/media, /mnt.
bool InMountArea(std::string_view path) {
  for (std::string_view area : {"/media", "/run/media", "/mnt"}) {
    if (path.size() > area.size() && IsUnder(path, area)) return true;
  }
  return false;
}

// The resolved form of an existing folder; the folder itself when it
// cannot be resolved.
std::string RealFolder(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return folder;
  std::string out = real;
  free(real);
  return out;
}

// --- guarded probes -------------------------------------------------------

struct PendingKeys {
  std::mutex mu;
  std::set<std::string> keys;
};

// Never destroyed: helper threads may outlive main().
PendingKeys& Pending() {
  static PendingKeys* pending = new PendingKeys;
  return *pending;
}

struct GuardState {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

// Runs `fn` on a detached thread and waits for it at most kProbeWait.
// False when it did not finish in time, when an earlier call with the same
// key is still blocked, or when no thread could be started.
bool RunGuarded(const std::string& key, std::function<void()> fn) {
  PendingKeys& pending = Pending();
  {
    std::lock_guard<std::mutex> lock(pending.mu);
    if (!pending.keys.insert(key).second) return false;
  }
  auto state = std::make_shared<GuardState>();
  try {
    std::thread([state, key, fn = std::move(fn)] {
      fn();
      {
        std::lock_guard<std::mutex> lock(Pending().mu);
        Pending().keys.erase(key);
      }
      {
        std::lock_guard<std::mutex> lock(state->mu);
        state->done = true;
      }
      state->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(pending.mu);
    pending.keys.erase(key);
    return false;
  }
  std::unique_lock<std::mutex> lock(state->mu);
  return state->cv.wait_for(lock, kProbeWait, [&] { return state->done; });
}

enum Probe : int { kProbeOk, kProbeMissing, kProbeFailed, kProbeTimeout };

Probe ProbeNow(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? kProbeMissing : kProbeFailed;
  }
  if (!S_ISDIR(st.st_mode)) return kProbeMissing;
  struct statvfs sv;
  if (statvfs(folder.c_str(), &sv) != 0) return kProbeFailed;
  return kProbeOk;
}

// Does the folder exist and answer statvfs? `guarded` for folders on
// network or FUSE mounts.
Probe ProbeFolder(const std::string& folder, bool guarded) {
  if (!guarded) return ProbeNow(folder);
  auto result = std::make_shared<std::atomic<int>>(kProbeTimeout);
  if (!RunGuarded("probe:" + folder, [folder, result] { result->store(ProbeNow(folder)); })) {
    return kProbeTimeout;
  }
  return static_cast<Probe>(result->load());
}

// --- block devices --------------------------------------------------------

// Device number of the block device behind a mount; 0 when there is none.
dev_t BlockDevice(const Mount& m) {
  if (StartsWith(m.source, "/dev/")) {
    struct stat st;
    if (stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return st.st_rdev;
  }
  return major(m.devno) != 0 ? m.devno : 0;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

// True when the sysfs block device (or what it is built on) is removable or
// hangs on a USB bus.
bool SysfsRemovable(const std::filesystem::path& dev_dir, int depth) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(dev_dir, ec);
  if (ec) return false;
  if (real.string().find("/usb") != std::string::npos) return true;
  if (std::filesystem::exists(real / "partition", ec)) real = real.parent_path();
  if (ReadFirstLine((real / "removable").string()) == "1") return true;
  if (depth >= 4) return false;
  // Device mapper, RAID: look at the devices underneath.
  for (const std::string& slave : ListNames((real / "slaves").string())) {
    if (SysfsRemovable(real / "slaves" / slave, depth + 1)) return true;
  }
  return false;
}

bool IsRemovable(const Mount& m) {
  const dev_t dev = BlockDevice(m);
  if (dev == 0) return false;
  const std::string dir = "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  return SysfsRemovable(dir, 0);
}

// udev escapes unsafe bytes of link names as \xNN ("MY\x20DISK").
std::string DecodeUdevName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexValue(name[i + 2]) >= 0 &&
        HexValue(name[i + 3]) >= 0) {
      out.push_back(static_cast<char>(HexValue(name[i + 2]) * 16 + HexValue(name[i + 3])));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string LabelFromByLabel(dev_t dev) {
  const std::string dir = "/dev/disk/by-label";
  for (const std::string& name : ListNames(dir)) {
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
      return DecodeUdevName(name);
    }
  }
  return {};
}

std::string LabelFromIoctl(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[FSLABEL_MAX + 1] = {};
  std::string label;
  if (ioctl(fd, FS_IOC_GETFSLABEL, buf) == 0) label.assign(buf, strnlen(buf, FSLABEL_MAX));
  close(fd);
  return label;
}

// Reads the label from the device itself; fails quietly without the right
// to read the device.
std::string LabelFromBlkid(const std::string& device) {
  blkid_probe pr = blkid_new_probe_from_filename(device.c_str());
  if (pr == nullptr) return {};
  std::string label;
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL);
  if (blkid_do_safeprobe(pr) == 0) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(pr, "LABEL", &value, nullptr) == 0 && value != nullptr) label = value;
  }
  blkid_free_probe(pr);
  return label;
}

// A label in the program's text form: valid UTF-8, no control characters.
std::string LabelText(const std::string& raw) {
  if (IsValidUtf8(raw) && std::none_of(raw.begin(), raw.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20;
      })) {
    return raw;
  }
  return DriveMap::NameToDrive(raw);
}

// The label of the volume of mount `m` (read through `folder`, a folder on
// it), in text form; empty when it has none or it cannot be read. Labels
// given in `given` for the mount's source win. Network volumes are not
// asked: a dead server would hang the caller.
std::string OwnLabel(const Mount& m, const std::string& folder, const IniPairs& given) {
  for (const auto& [source, label] : given) {
    if (source == m.source) return label;
  }
  if (m.network) return {};
  std::string label;
  if (const dev_t dev = BlockDevice(m); dev != 0) label = LabelFromByLabel(dev);
  if (label.empty()) label = LabelFromIoctl(folder);
  if (label.empty() && StartsWith(m.source, "/dev/")) label = LabelFromBlkid(m.source);
  return LabelText(label);
}

// --- loading --------------------------------------------------------------

// "//server/share/sub" (cifs) -> "\\server\share\sub"; empty when it has
// no server.
std::string RootFromSmbSource(std::string_view source) {
  if (!StartsWith(source, "//") && !StartsWith(source, "\\\\")) return {};
  std::string root = "\\\\";
  for (char c : source.substr(2)) root.push_back(c == '/' ? '\\' : c);
  while (root.size() > 2 && root.back() == '\\') root.pop_back();
  if (root.size() <= 2 || root[2] == '\\') return {};
  return root;
}

// "server:/export/docs" (nfs) -> "\\server\export\docs".
std::string RootFromNfsSource(std::string_view source) {
  const size_t colon = source.find(":/");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string root = "\\\\";
  root.append(source.substr(0, colon));
  for (char c : source.substr(colon + 1)) root.push_back(c == '/' ? '\\' : c);
  while (root.size() > 2 && root.back() == '\\') root.pop_back();
  return root;
}

// Mount points that get a letter of their own when no [Drives] entry names
// them. FUSE helpers of the desktop session (GVFS, the document portal) and
// hidden mount points (AppImage) do not.
bool WantsLetter(const Mount& m) {
  if (m.pseudo || m.target == "/") return false;
  if (IsUnder(m.target, "/run/user") || HasHiddenComponent(m.target)) return false;
  return m.network || IsUnder(m.target, "/media") || IsUnder(m.target, "/run/media") || IsUnder(m.target, "/mnt");
}

bool ParseLetterKey(std::string_view key, char* letter, std::string* suffix) {
  if (key.empty()) return false;
  char c = key[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (c < 'A' || c > 'Z') return false;
  if (key.size() > 1 && key[1] != '.') return false;
  *letter = c;
  *suffix = UpperAscii(key.substr(key.size() > 1 ? 2 : 1));
  if (key.size() > 1 && suffix->empty()) return false;
  return true;
}

std::string GvfsDirOfSession() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  return std::string(runtime) + "/gvfs";
}

std::string FstabOfSystem() {
  const char* file = std::getenv("KORVU_FSTAB");
  return file != nullptr && file[0] == '/' ? std::string(file) : std::string("/etc/fstab");
}

// Where the volume of a [Drives] letter is mounted (Drive::mount_point):
// the longest mount point of the fstab that holds its folder, else its
// folder when a file system is mounted there now, when it is removable or
// when it is labelled and lies under /media, /run/media or /mnt; empty for
// a plain folder.
std::string MountPointOfSetting(const Drive& d, const std::vector<std::string>& fstab_points,
                                const std::vector<Mount>& mounts) {
  std::string point;
  for (const std::string& p : fstab_points) {
    if (IsUnder(d.folder, p) && p.size() > point.size()) point = p;
  }
  if (!point.empty()) return point;
  const bool mounted = std::any_of(mounts.begin(), mounts.end(), [&](const Mount& m) {
    return m.target == d.folder && m.fstype != "autofs";
  });
  if (mounted || d.type == kDriveRemovable || (!d.label.empty() && InMountArea(d.folder))) return d.folder;
  return {};
}

// GVFS SMB mounts: folder names "smb-share:server=S,share=SH[,user=U...]".
std::vector<std::pair<std::string, std::string>> GvfsShares(const std::string& gvfs_dir) {
  auto found = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  auto list = [gvfs_dir, found] {
    for (const std::string& name : ListNames(gvfs_dir)) {
      if (!StartsWith(name, "smb-share:")) continue;
      std::string server, share;
      std::string_view rest = std::string_view(name).substr(10);
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
          if (pair.substr(0, eq) == "server") server = PercentDecode(pair.substr(eq + 1));
          if (pair.substr(0, eq) == "share") share = PercentDecode(pair.substr(eq + 1));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (server.empty() || share.empty()) continue;
      found->emplace_back("\\\\" + server + "\\" + share, gvfs_dir + "/" + name);
    }
  };
  if (!RunGuarded("gvfs:" + gvfs_dir, list)) return {};
  return *found;
}

// [Drives] letters that name a folder ("E" = "/media/usb"). C: stays the
// root file system.
void SetFolderLetters(DriveMap& map, const IniPairs& drives_section) {
  for (const auto& [key, value] : drives_section) {
    char letter;
    std::string suffix;
    if (!ParseLetterKey(Trim(key), &letter, &suffix) || !suffix.empty() || letter == 'C') continue;
    std::string folder = Trim(value);
    if (folder.empty() || folder[0] != '/') continue;
    map.Set(letter, std::move(folder));
  }
}

// The mounts that want a letter of their own, one per mount point (the
// last mount stacked on it), by mount point.
std::vector<const Mount*> LetterCandidates(const std::vector<Mount>& mounts) {
  std::vector<const Mount*> candidates;
  for (const Mount& m : mounts) {
    if (!WantsLetter(m)) continue;
    auto same = std::find_if(candidates.begin(), candidates.end(),
                             [&](const Mount* c) { return c->target == m.target; });
    if (same != candidates.end()) {
      *same = &m;
    } else {
      candidates.push_back(&m);
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Mount* a, const Mount* b) { return a->target < b->target; });
  return candidates;
}

// Gives each mount point that wants a letter and has none the lowest free
// letter from D:, marked automatic. `drives` is the map's own list.
void GiveMountLetters(DriveMap& map, std::vector<Drive>& drives, const std::vector<Mount>& mounts) {
  char next = 'D';
  for (const Mount* m : LetterCandidates(mounts)) {
    if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.folder == m->target; })) continue;
    while (next <= 'Z' && map.Find(next) != nullptr) ++next;
    if (next > 'Z') break;
    map.Set(next, m->target);
    for (Drive& d : drives) {
      if (d.letter == next) d.automatic = true;
    }
  }
}

// The file system type and device of the mount each letter's folder is on.
void SetMountFacts(std::vector<Drive>& drives, const std::vector<Mount>& mounts) {
  for (Drive& d : drives) {
    if (const Mount* m = MountOf(mounts, d.folder)) {
      d.fs_type = m->fstype;
      d.device = m->source;
    }
  }
}

// [Drives] label and type overrides ("E.label", "E.type"), for any letter
// mapped now.
void ApplyDriveOverrides(std::vector<Drive>& drives, const IniPairs& drives_section) {
  for (const auto& [key, value] : drives_section) {
    char letter;
    std::string suffix;
    if (!ParseLetterKey(Trim(key), &letter, &suffix)) continue;
    Drive* drive = nullptr;
    for (Drive& d : drives) {
      if (d.letter == letter) drive = &d;
    }
    if (drive == nullptr) continue;
    const std::string v = Trim(value);
    if (suffix == "LABEL") {
      drive->label = v;
    } else if (suffix == "TYPE" && v.size() == 1 && v[0] >= '0' && v[0] <= '6') {
      drive->type = v[0] - '0';
    }
  }
}

// The mount point of each letter that stands for a volume.
void SetMountPoints(std::vector<Drive>& drives, const std::vector<std::string>& fstab_points,
                    const std::vector<Mount>& mounts) {
  for (Drive& d : drives) {
    if (d.folder == "/") continue;
    d.mount_point = d.automatic ? d.folder : MountPointOfSetting(d, fstab_points, mounts);
  }
}

// The root of a mounted SMB or NFS share ("\\server\share"); empty for
// other mounts.
std::string NetworkRootOfMount(const Mount& m) {
  if (m.fstype == "cifs" || m.fstype == "smb3" || m.fstype == "smbfs") return RootFromSmbSource(m.source);
  if (m.fstype == "nfs" || m.fstype == "nfs4") return RootFromNfsSource(m.source);
  return {};
}

// Network roots: mounted shares, then GVFS, then [Network], which wins.
void SetNetworkRoots(DriveMap& map, const std::vector<Mount>& mounts, const std::string& gvfs_dir,
                     const IniPairs& network_section) {
  for (const Mount& m : mounts) {
    std::string root = NetworkRootOfMount(m);
    if (!root.empty()) map.SetNetwork(std::move(root), m.target);
  }
  if (!gvfs_dir.empty()) {
    for (auto& [root, folder] : GvfsShares(gvfs_dir)) map.SetNetwork(std::move(root), std::move(folder));
  }
  for (const auto& [key, value] : network_section) {
    const std::string root = Trim(key);
    const std::string folder = Trim(value);
    if (!StartsWith(root, "\\\\") || root.size() < 3 || root[2] == '\\' || folder.empty() || folder[0] != '/') continue;
    map.SetNetwork(root, folder);
  }
}

}  // namespace

void DriveMap::LoadSystem(const IniPairs& drives_section, const IniPairs& network_section) {
  Load(drives_section, network_section, {std::string(), FstabOfSystem(), GvfsDirOfSession(), {}});
}

void DriveMap::LoadFrom(const IniPairs& drives_section, const IniPairs& network_section, std::string mount_table,
                        std::string gvfs_dir) {
  Load(drives_section, network_section, {std::move(mount_table), std::string(), std::move(gvfs_dir), {}});
}

void DriveMap::Load(const IniPairs& drives_section, const IniPairs& network_section, SystemTables tables) {
  Clear();
  mount_table_ = std::move(tables.mount_table);
  labels_ = std::move(tables.labels);
  // [Drives]: folders first, then the overrides, so their order in the
  // section does not matter.
  SetFolderLetters(*this, drives_section);
  const std::vector<Mount> mounts = ReadMounts(mount_table_);
  GiveMountLetters(*this, drives_, mounts);
  SetMountFacts(drives_, mounts);
  ApplyDriveOverrides(drives_, drives_section);
  fstab_points_ = ReadFstabPoints(tables.fstab);
  SetMountPoints(drives_, fstab_points_, mounts);
  SetNetworkRoots(*this, mounts, tables.gvfs_dir, network_section);
}

int DriveMap::TypeCode(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter < 'A' || letter > 'Z') return kDriveUnknown;
  const Drive* d = Find(letter);
  if (d == nullptr) return kDriveNoRoot;
  if (d->type >= 0 && d->type <= 6) return d->type;
  const std::vector<Mount> mounts = ReadMounts(mount_table_);
  const Mount* m = MountOf(mounts, d->folder);
  const bool network = m != nullptr && m->network;
  if (ProbeFolder(d->folder, network) == kProbeMissing) return kDriveNoRoot;
  if (m == nullptr) return kDriveUnknown;
  if (network) return kDriveRemote;
  if (m->fstype == "iso9660" || m->fstype == "udf") return kDriveCdRom;
  if (m->fstype == "tmpfs" || m->fstype == "ramfs") return kDriveRamDisk;
  if (IsRemovable(*m)) return kDriveRemovable;
  return kDriveFixed;
}

bool DriveMap::Ready(std::string_view root) const {
  std::string folder;
  bool guarded = true;
  if (StartsWith(root, "\\\\")) {
    if (!ToPosix(root, &folder)) return false;
  } else {
    if (root.size() < 2 || root[1] != ':') return false;
    const Drive* d = Find(root[0]);
    if (d == nullptr) return false;
    folder = d->folder;
    const std::vector<Mount> mounts = ReadMounts(mount_table_);
    const Mount* m = MountOf(mounts, folder);
    guarded = m != nullptr && m->network;
    if (ProbeFolder(folder, guarded) != kProbeOk) return false;
    return OnOwnVolume(*d, guarded);
  }
  return ProbeFolder(folder, guarded) == kProbeOk;
}

bool DriveMap::OnOwnVolume(const Drive& d, bool network) const {
  if (d.folder == "/" || (d.mount_point.empty() && d.label.empty())) return true;
  // Read after the probe, which has made an automount mount its volume.
  const std::vector<Mount> mounts = ReadMounts(mount_table_);
  // A folder on a network mount is not resolved: a dead server would hang.
  const std::string folder = network ? d.folder : RealFolder(d.folder);
  const Mount* fs = FileSystemOf(mounts, folder);
  // No file system known to hold the folder: only a letter that needs its
  // own volume mounted is refused; a label alone names a plain folder.
  if (fs == nullptr) return d.mount_point.empty();
  if (!d.mount_point.empty()) {
    // A file system is mounted at the mount point (or below it, holding the
    // folder). Where the mount point is only the letter's folder, not one
    // the fstab names, the folder may also be a sub-folder of a volume
    // mounted under /media, /run/media or /mnt.
    const std::string point = d.mount_point == d.folder ? folder : d.mount_point;
    const bool fstab_point =
        std::find(fstab_points_.begin(), fstab_points_.end(), d.mount_point) != fstab_points_.end();
    if (!IsUnder(fs->target, point) && (fstab_point || !InMountArea(fs->target))) return false;
  } else if (fs->target != folder) {
    return true;  // a plain folder: its label only names it
  }
  if (d.label.empty()) return true;
  const std::string own = OwnLabel(*fs, folder, labels_);
  return own.empty() || EqualsNoCase(own, d.label);
}

std::string DriveMap::VolumeLabel(char letter) const {
  const Drive* d = Find(letter);
  if (d == nullptr) return {};
  if (!d->label.empty()) return UpperAscii(d->label);
  const std::vector<Mount> mounts = ReadMounts(mount_table_);
  const Mount* m = MountOf(mounts, d->folder);
  if (m == nullptr) return {};
  return UpperAscii(OwnLabel(*m, d->folder, labels_));
}

}  // namespace korvu::sys
