// The drive map: how the program's Windows path language lands on the Linux
// file system. C: is "/"; other letters map to folders (from the settings
// file's [Drives] section or to mounted volumes); \\server\share roots map
// to mounted shares or folders of the [Network] section. Names that the path
// language cannot carry (a backslash, bytes that are not UTF-8) map
// losslessly onto private-use characters.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvu::sys {

// Drive type codes.
enum DriveType : int {
  kDriveUnknown = 0,
  kDriveNoRoot = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

struct Drive {
  char letter = 'C';          // 'A'..'Z'
  std::string folder;         // POSIX folder, no trailing slash ("/" for C:)
  std::string label;          // label override ([Drives] X.label); empty = ask the volume
  int type = -1;              // type override ([Drives] X.type); -1 = ask the volume
  bool automatic = false;     // given to a mounted volume, not from the settings
  std::string fs_type;        // file-system type of the mount ("ext4", "cifs"...), when known
  std::string device;         // mount source ("/dev/sdb1", "//nas/docs"), when known
  // Where the letter's volume is mounted, when the letter stands for a
  // volume rather than a plain folder; empty otherwise. Set by loading: the
  // folder /etc/fstab mounts (at or above the letter's folder), else the
  // letter's folder when it is an automatic letter, when a file system was
  // mounted there, when it is removable (type 2) or when it is labelled and
  // lies under /media, /run/media or /mnt. Such a letter is ready only
  // while a file system is mounted there: an empty mount point is never
  // taken for the volume.
  std::string mount_point;
};

struct NetworkRoot {
  std::string root;    // "\\server\share" (drive form, no trailing backslash)
  std::string folder;  // POSIX folder
};

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// Where loading reads the system's volume tables from.
struct SystemTables {
  std::string mount_table;  // file in /proc/self/mountinfo form; empty = the system's mount table
  std::string fstab;        // file in /etc/fstab form; empty = none
  std::string gvfs_dir;     // folder of the GVFS mounts; empty = none
  // Volume labels by mount source ("/dev/sdb1" -> "BACKUP"), taken before
  // the volume itself is asked (an empty label: the volume has none). For
  // tests.
  IniPairs labels;
};

class DriveMap {
 public:
  // A map with C: = "/" only.
  DriveMap();

  // Forgets everything but C:.
  void Clear();
  // Maps a letter (A-Z, either case) to a POSIX folder; replaces an
  // existing mapping of that letter. Mapping C: is allowed (tests).
  void Set(char letter, std::string folder, std::string label = {}, int type = -1);
  void Remove(char letter);
  const Drive* Find(char letter) const;
  // Mapped drives in letter order.
  const std::vector<Drive>& drives() const { return drives_; }

  void SetNetwork(std::string root, std::string folder);
  const std::vector<NetworkRoot>& network() const { return network_; }

  // Builds the map from the settings file's [Drives] section (keys "E",
  // "E.label", "E.type"), then gives each mounted volume not yet mapped the
  // lowest free letter from D:, and reads the mounted network shares and the
  // [Network] section. Reads /etc/fstab, or the file named by the
  // environment variable KORVU_FSTAB (a seam for end-to-end tests, which
  // cannot write /etc/fstab). Defined in drive_map_posix.cc.
  void LoadSystem(const IniPairs& drives_section, const IniPairs& network_section);
  // As LoadSystem, but from the tables `tables` names; the volume queries
  // below then use its mount table and labels too. For tests.
  void Load(const IniPairs& drives_section, const IniPairs& network_section, SystemTables tables);
  // Load with a mount table file, the GVFS folder `gvfs_dir` (empty =
  // none) and no fstab.
  void LoadFrom(const IniPairs& drives_section, const IniPairs& network_section, std::string mount_table,
                std::string gvfs_dir);

  // Drive form -> POSIX path. Accepts "X:\rest", "X:", "X:\", the "\\?\" and
  // "\\?\UNC\" long forms and "\\server\share\rest". False when the letter or
  // the network root is not mapped, or the text is not a full path.
  bool ToPosix(std::string_view drive_path, std::string* posix) const;
  // POSIX path -> drive form, through the longest mapped folder that holds
  // it, else through C:. `posix` must be absolute.
  std::string ToDriveForm(std::string_view posix) const;

  // One name (no separators) between its POSIX bytes and its drive form.
  static std::string NameToDrive(std::string_view posix_name);
  static std::string NameToPosix(std::string_view drive_name);

  // Volume queries (drive_map_posix.cc). `root` is "X:", "X:\" or a network
  // root; a letter alone is accepted where noted.
  // Drive type code 0-6 of the letter's volume.
  int TypeCode(char letter) const;
  // True when the mapped folder exists and answers statvfs within a few
  // seconds (never hangs on a dead network mount) and, for a letter, holds
  // its own volume: a letter with a mount point (Drive::mount_point) needs
  // a file system mounted there, and a letter with a label that has a file
  // system mounted at its folder needs that volume to carry the label
  // (when the volume has a label at all) - another stick plugged in at the
  // same place is not the drive. C: is always its own volume.
  bool Ready(std::string_view root) const;
  // Label of the volume mounted at the letter's folder, upper-cased (ASCII);
  // empty when unknown.
  std::string VolumeLabel(char letter) const;

 private:
  // True when the letter's folder, which answered the probe, lies on its
  // own volume (see Ready). `network`: the folder is on a network mount.
  bool OnOwnVolume(const Drive& d, bool network) const;

  std::vector<Drive> drives_;  // sorted by letter
  std::vector<NetworkRoot> network_;
  std::string mount_table_;  // mount table file the volume queries read; empty = the system's
  IniPairs labels_;          // SystemTables::labels
  std::vector<std::string> fstab_points_;  // mount points the fstab names
};

}  // namespace korvu::sys
