#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/drives_report.h"
#include "support/temp_dir.h"
#include "support/test_session.h"
#include "sys/drive_map.h"
#include "sys/drive_names.h"
#include "sys/paths.h"
#include "sys/posix_fs.h"

namespace korvu::sys {
namespace {

using korvu::testing::TempDir;

// A mount table in /proc/self/mountinfo form. "@" in a line stands for the
// temporary folder.
std::string WriteMountTable(const TempDir& dir, std::vector<std::string> lines) {
  std::ofstream out(dir.Posix("mountinfo"));
  for (std::string& line : lines) {
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@')) line.replace(at, 1, dir.path());
    out << line << "\n";
  }
  return dir.Posix("mountinfo");
}

std::vector<std::pair<char, std::string>> Letters(const DriveMap& drives) {
  std::vector<std::pair<char, std::string>> out;
  for (const Drive& d : drives.drives()) out.emplace_back(d.letter, d.folder);
  return out;
}

TEST(DriveMapLoad, SettingsThenMountedVolumesThenShares) {
  TempDir dir;
  for (const char* sub : {"e", "share", "nfs", "ram", "iso", "plain", "gvfs/smb-share:server=winbox,share=my%20files",
                          "gvfs/sftp-host:host=x"}) {
    dir.MakeDir(sub);
  }
  const std::string table = WriteMountTable(
      dir, {
               "21 27 0:20 / /proc rw,relatime - proc proc rw",
               "27 1 0:99 / / rw,relatime - ext4 rootdisk rw",
               "40 27 0:40 / /mnt/ram rw - tmpfs tmpfs rw",
               "41 27 0:41 / /media/ann/ZED rw - ext4 /dev/korvu-none3 rw",
               "42 27 0:42 / /media/ann/ALPHA rw - vfat /dev/korvu-none1 rw",
               "43 27 0:43 / @/share rw - cifs //nas/docs rw",
               "44 27 0:44 / @/nfs rw - nfs4 fileserver:/export/home rw",
               "45 27 0:45 / /run/user/1000/doc rw - fuse.portal portal rw",
               "46 27 0:46 / /run/media/ann/DISC ro - iso9660 /dev/korvu-none0 ro",
               "47 42 0:47 / /media/ann/ALPHA rw - vfat /dev/korvu-none2 rw",
               "48 27 0:48 / /tmp/.mount_app rw - fuse.app app rw",
               "49 27 0:49 / @/ram rw - tmpfs tmpfs rw",
               "50 27 0:50 / @/iso ro - iso9660 /dev/korvu-none4 ro",
               "this line is junk",
           });
  const IniPairs drives_section = {
      {"e", dir.Posix("e") + "/"}, {"E.Label", "Backup Disk"}, {"e.TYPE", "2"},   {"EE", "/x"},
      {"E.colour", "red"},         {"1", "/x"},                {"F", "relative"}, {"C", "/srv"},
      {"R", dir.Posix("ram")},     {"S", dir.Posix("iso")},    {"T", dir.Posix("plain")},
      {"T.type", "9"},             {"Q", dir.Posix("missing")}, {"C.label", "System"},
  };
  const IniPairs network_section = {
      {"\\\\backup\\x", "/srv/x"}, {"nas", "/srv/y"}, {"\\\\", "/srv/z"}, {"\\\\nas\\other", "rel"}};
  DriveMap drives;
  drives.LoadFrom(drives_section, network_section, table, dir.Posix("gvfs"));

  // Mounted volumes get D, F, G, ... in order of mount point; pseudo file
  // systems, desktop helpers and hidden mount points get none.
  std::vector<std::string> automatic = {"/media/ann/ALPHA", "/media/ann/ZED", "/run/media/ann/DISC",
                                        dir.Posix("share"), dir.Posix("nfs")};
  std::sort(automatic.begin(), automatic.end());
  std::vector<std::pair<char, std::string>> expected = {
      {'C', "/"},
      {'E', dir.Posix("e")},
      {'Q', dir.Posix("missing")},
      {'R', dir.Posix("ram")},
      {'S', dir.Posix("iso")},
      {'T', dir.Posix("plain")},
  };
  const char free_letters[] = {'D', 'F', 'G', 'H', 'I'};
  for (size_t i = 0; i < automatic.size(); ++i) expected.emplace_back(free_letters[i], automatic[i]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Letters(drives), expected);
  EXPECT_TRUE(drives.Find('D')->automatic);
  EXPECT_FALSE(drives.Find('E')->automatic);
  EXPECT_EQ(drives.Find('D')->fs_type, "vfat");
  EXPECT_EQ(drives.Find('D')->device, "/dev/korvu-none2");  // the visible one of the stacked mounts

  std::vector<std::pair<std::string, std::string>> network;
  for (const NetworkRoot& n : drives.network()) network.emplace_back(n.root, n.folder);
  EXPECT_EQ(network, (std::vector<std::pair<std::string, std::string>>{
                         {"\\\\nas\\docs", dir.Posix("share")},
                         {"\\\\fileserver\\export\\home", dir.Posix("nfs")},
                         {"\\\\winbox\\my files", dir.Posix("gvfs/smb-share:server=winbox,share=my%20files")},
                         {"\\\\backup\\x", "/srv/x"},
                     }));

  const char share = drives.ToDriveForm(dir.Posix("share"))[0];
  struct Case {
    char letter;
    int type;
    bool ready;
    const char* label;
  } cases[] = {
      {'E', kDriveRemovable, true, "BACKUP DISK"},       // overrides
      {'C', kDriveFixed, true, "SYSTEM"},
      {share, kDriveRemote, true, ""},                    // cifs, probed on a helper thread
      {'R', kDriveRamDisk, true, nullptr},                 // tmpfs
      {'S', kDriveCdRom, true, nullptr},                   // iso9660
      {'T', kDriveFixed, true, nullptr},                   // junk type override ignored
      {'Q', kDriveNoRoot, false, ""},                      // mapped folder missing
      {'D', kDriveNoRoot, false, ""},                      // mounted, but no such folder here
      {'Z', kDriveNoRoot, false, ""},                      // not mapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(drives.TypeCode(c.letter), c.type);
    EXPECT_EQ(DriveReady(drives, std::string(1, c.letter) + ":"), c.ready);
    if (c.label != nullptr) {
      EXPECT_EQ(VolumeLabelOf(drives, std::string(1, c.letter)), c.label);
    }
  }
  EXPECT_TRUE(DriveReady(drives, "\\\\NAS\\docs"));
  EXPECT_TRUE(DriveReady(drives, "\\\\winbox\\my files\\sub"));
  EXPECT_FALSE(DriveReady(drives, "\\\\backup\\x"));  // /srv/x does not exist
}

TEST(DriveNames, TableListsReadyDrivesAndFindsLabels) {
  TempDir dir;
  for (const char* sub : {"a", "c", "d", "f", "g"}) dir.MakeDir(sub);
  DriveMap drives;
  drives.Set('A', dir.Posix("a"), "FLOPPY", kDriveRemovable);
  drives.Set('C', dir.Posix("c"), "System", kDriveFixed);
  drives.Set('D', dir.Posix("d"), "data", kDriveFixed);
  drives.Set('F', dir.Posix("f"), "", kDriveFixed);
  drives.Set('G', dir.Posix("g"), "Data", kDriveRemovable);
  drives.Set('H', dir.Posix("missing"), "GONE");
  drives.Set('I', dir.Posix("d"), "UNKNOWN", kDriveUnknown);
  const std::vector<std::string> table = FillDriveNameTable(drives);
  EXPECT_EQ(table, (std::vector<std::string>{"SYSTEM=C", "DATA=D", "=F", "DATA=G"}));

  struct Case {
    const char* label;
    const char* letter;  // nullptr = not found
  } cases[] = {{"data", "D:"}, {"DATA", "D:"}, {"System", "C:"}, {"", nullptr}, {"GONE", nullptr}, {"FLOPPY", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string letter = "unchanged";
    EXPECT_EQ(DriveLetterForLabel(table, c.label, &letter), c.letter != nullptr);
    EXPECT_EQ(letter, c.letter != nullptr ? c.letter : "unchanged");
  }
}

// The real file system with volume sizes chosen by the test.
class SizedFs : public PosixFs {
 public:
  using PosixFs::PosixFs;
  Error VolumeSpace(std::string_view path, uint64_t* total, uint64_t* available) override {
    const char letter = path[0];
    if (letter == 'C') return EIO;
    *total = letter == 'D' ? 2000000ull << 20 : 512ull << 20;
    *available = letter == 'D' ? (1500000ull << 20) + (600ull << 10) : 25ull << 20;
    return 0;
  }
};

TEST(DrivesReport, LinesForReadyDrives) {
  TempDir dir;
  dir.MakeDir("d");
  dir.MakeDir("e");
  DriveMap drives;
  drives.Set('C', dir.Posix("d"), "SYS", kDriveFixed);  // space unreadable: left out
  drives.Set('D', dir.Posix("d"), "data", kDriveFixed);
  drives.Set('E', dir.Posix("e"), "", kDriveRamDisk);
  drives.Set('F', dir.Posix("missing"));
  SizedFs fs(drives);
  EXPECT_EQ(DrivesReportLines(drives, fs),
            (std::vector<std::string>{
                "# D:          DATA, Size:  2,000,000 MB, Free:  1,500,001 MB (75.0%), fixed drive",
                "# E:              , Size:        512 MB, Free:         25 MB ( 4.9%), RAM disk",
            }));
}

TEST(DrivesReport, MenuCommandRewritesTheTodoList) {
  korvu::testing::TestSession t;
  t.dir.MakeDir("d");
  t.drives.Set('C', t.dir.Posix("d"), "SYS", kDriveFixed);
  t.session.todo.Add("old line");
  app::mnDrivesProperties1Click(t.session);
  ASSERT_EQ(t.session.todo.size(), 2u);
  EXPECT_EQ(t.session.todo[0].Text, "# == READY DRIVES");
  EXPECT_EQ(t.session.todo[1].Text.substr(0, 19), "# C:           SYS,");
}

TEST(DriveMapNames, BackslashAndLatin1NamesSurviveListing) {
  TempDir dir;
  const std::set<std::string> names = {"back\\slash", "latin1-\xE9t\xE9", "plain.txt"};
  for (const std::string& name : names) dir.WriteFile(name, name);
  DriveMap drives;
  drives.Set('E', dir.path());
  PosixFs fs(drives);
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs.ListDir("E:\\", &entries), 0);
  std::set<std::string> back;
  for (const DirEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name.find('\\'), std::string::npos);
    std::string posix;
    ASSERT_TRUE(drives.ToPosix("E:\\" + e.name, &posix));
    back.insert(posix.substr(dir.path().size() + 1));
    EXPECT_EQ(drives.ToDriveForm(posix), "E:\\" + e.name);
  }
  EXPECT_EQ(back, names);
}

}  // namespace
}  // namespace korvu::sys
