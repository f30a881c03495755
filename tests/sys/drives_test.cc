/*
 * Tests how DriveMap builds letters from settings, the mount table, fstab and volume labels, and
 * when a letter counts as ready. It also covers how the name table maps labels to letters, how the
 * ready-drives report is formatted and written into the to-do list, and how odd file names survive
 * listing. System tables are files written by WriteTable into a TempDir, so each test controls
 * what is mounted and can change it mid-test. SizedFs fixes the volume sizes so the report's
 * figures are known.
 */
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

// A system table file (mount table in /proc/self/mountinfo form, fstab)
// named `name`. "@" in a line stands for the temporary folder.
std::string WriteTable(const TempDir& dir, const std::string& name, std::vector<std::string> lines) {
  std::ofstream out(dir.Posix(name));
  for (std::string& line : lines) {
    // Each '@' becomes the temporary folder's path, so "@/share" turns into something like
    // "/tmp/korvu-test-ab12cd/share" and mount points name folders the test made.
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@')) line.replace(at, 1, dir.path());
    out << line << "\n";
  }
  // The path is returned so callers can hand it over as the mount table or fstab.
  return dir.Posix(name);
}

std::vector<std::pair<char, std::string>> Letters(const DriveMap& drives) {
  std::vector<std::pair<char, std::string>> out;
  // Pairs come in the order drives() yields them; the expectations below are sorted by letter, so
  // the comparison relies on that order.
  for (const Drive& d : drives.drives()) out.emplace_back(d.letter, d.folder);
  return out;
}

TEST(DriveMapLoad, SettingsThenMountedVolumesThenShares) {
  TempDir dir;
  // The folders that the settings and mounts below point at; the gvfs ones stand for
  // desktop-mounted shares, one SMB and one SFTP.
  for (const char* sub : {"e", "share", "nfs", "ram", "iso", "plain", "gvfs/smb-share:server=winbox,share=my%20files",
                          "gvfs/sftp-host:host=x"}) {
    dir.MakeDir(sub);
  }
  // Kept: the root, both /media volumes, DISC under /run/media, and the cifs and nfs shares. Not
  // lettered: /proc, the tmpfs at /mnt/ram, the portal fuse, /tmp/.mount_app and the junk line.
  // @/ram and @/iso already have R and S from the settings. Mount 47 sits on top of 42 at ALPHA.
  const std::string table = WriteTable(
      dir, "mountinfo", {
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
  // Keys match without regard to case ("e", "e.TYPE") and a folder's trailing slash is dropped.
  // "EE", "1" and the relative "F" are ignored, leaving F free. C stays the root rather than /srv,
  // yet keeps its label. Q gets its letter though its folder is missing, and T's type 9 is
  // ignored.
  const IniPairs drives_section = {
      {"e", dir.Posix("e") + "/"}, {"E.Label", "Backup Disk"}, {"e.TYPE", "2"},   {"EE", "/x"},
      {"E.colour", "red"},         {"1", "/x"},                {"F", "relative"}, {"C", "/srv"},
      {"R", dir.Posix("ram")},     {"S", dir.Posix("iso")},    {"T", dir.Posix("plain")},
      {"T.type", "9"},             {"Q", dir.Posix("missing")}, {"C.label", "System"},
  };
  // Of these roots only \\backup\x is kept: "nas" lacks the leading backslashes, the bare "\\"
  // names no server, and \\nas\other maps to a relative folder.
  const IniPairs network_section = {
      {"\\\\backup\\x", "/srv/x"}, {"nas", "/srv/y"}, {"\\\\", "/srv/z"}, {"\\\\nas\\other", "rel"}};
  DriveMap drives;
  drives.LoadFrom(drives_section, network_section, table, dir.Posix("gvfs"));

  // Mounted volumes get D, F, G, ... in order of mount point; pseudo file
  // systems, desktop helpers and hidden mount points get none.
  std::vector<std::string> automatic = {"/media/ann/ALPHA", "/media/ann/ZED", "/run/media/ann/DISC",
                                        dir.Posix("share"), dir.Posix("nfs")};
  // Automatic letters follow mount point order, so the expectation is sorted the same way; where
  // the temporary paths fall depends on where the temporary folder lives.
  std::sort(automatic.begin(), automatic.end());
  std::vector<std::pair<char, std::string>> expected = {
      {'C', "/"},
      {'E', dir.Posix("e")},
      {'Q', dir.Posix("missing")},
      {'R', dir.Posix("ram")},
      {'S', dir.Posix("iso")},
      {'T', dir.Posix("plain")},
  };
  // The settings took C, E, Q, R, S and T, so the five volumes get the free letters from D upward,
  // skipping E.
  const char free_letters[] = {'D', 'F', 'G', 'H', 'I'};
  for (size_t i = 0; i < automatic.size(); ++i) expected.emplace_back(free_letters[i], automatic[i]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Letters(drives), expected);
  EXPECT_TRUE(drives.Find('D')->automatic);
  EXPECT_FALSE(drives.Find('E')->automatic);
  EXPECT_EQ(drives.Find('D')->fs_type, "vfat");
  EXPECT_EQ(drives.Find('D')->device, "/dev/korvu-none2");  // the visible one of the stacked mounts

  std::vector<std::pair<std::string, std::string>> network;
  // Found shares come as \\server\share roots: cifs //nas/docs, nfs fileserver:/export/home, and
  // the gvfs SMB folder with %20 decoded to a space. The SFTP folder gives none, and the
  // configured root comes after the found ones.
  for (const NetworkRoot& n : drives.network()) network.emplace_back(n.root, n.folder);
  EXPECT_EQ(network, (std::vector<std::pair<std::string, std::string>>{
                         {"\\\\nas\\docs", dir.Posix("share")},
                         {"\\\\fileserver\\export\\home", dir.Posix("nfs")},
                         {"\\\\winbox\\my files", dir.Posix("gvfs/smb-share:server=winbox,share=my%20files")},
                         {"\\\\backup\\x", "/srv/x"},
                     }));

  // The cifs share's letter is whichever automatic letter it got, read back from its drive form.
  const char share = drives.ToDriveForm(dir.Posix("share"))[0];
  struct Case {
    char letter;
    int type;
    bool ready;
    const char* label;
  } cases[] = {
      {'E', kDriveRemovable, false, "BACKUP DISK"},      // overrides; removable with nothing mounted
      {'C', kDriveFixed, true, "SYSTEM"},
      {share, kDriveRemote, true, ""},                    // cifs, probed on a helper thread
      {'R', kDriveRamDisk, true, nullptr},                 // tmpfs
      {'S', kDriveCdRom, true, nullptr},                   // iso9660
      {'T', kDriveFixed, true, nullptr},                   // junk type override ignored
      {'Q', kDriveNoRoot, false, ""},                      // mapped folder missing
      {'D', kDriveNoRoot, false, ""},                      // mounted, but no such folder here
      {'Z', kDriveNoRoot, false, ""},                      // not mapped
  };
  // Type code and readiness for each letter, plus the label where the case names one: nullptr
  // skips the label check, while "" expects no label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(drives.TypeCode(c.letter), c.type);
    EXPECT_EQ(DriveReady(drives, std::string(1, c.letter) + ":"), c.ready);
    if (c.label != nullptr) {
      EXPECT_EQ(VolumeLabelOf(drives, std::string(1, c.letter)), c.label);
    }
  }
  // A network path is ready when its root's folder exists. The server matches without regard to
  // case, and a path below the root is ready though that sub folder was never made.
  EXPECT_TRUE(DriveReady(drives, "\\\\NAS\\docs"));
  EXPECT_TRUE(DriveReady(drives, "\\\\winbox\\my files\\sub"));
  EXPECT_FALSE(DriveReady(drives, "\\\\backup\\x"));  // /srv/x does not exist
}

// A letter that stands for a volume (its folder a mount point of the fstab,
// a removable or labelled letter) is ready only while its volume is
// mounted there: an empty mount point, or another stick plugged in at the
// same place, is not the drive.
TEST(DriveMapLoad, LetterOfAVolumeIsReadyOnlyWithThatVolumeMounted) {
  TempDir dir;
  for (const char* sub : {"usb", "other", "bare", "empty/sub", "auto", "fixed", "plain"}) dir.MakeDir(sub);
  const std::vector<std::string> mounted = {
      "27 1 0:99 / / rw - ext4 rootdisk rw",
      "60 27 0:60 / @/usb rw - vfat /dev/korvu-usb rw",
      "61 27 0:61 / @/other rw - vfat /dev/korvu-other rw",
      "62 27 0:62 / @/bare rw - vfat /dev/korvu-bare rw",
      "63 27 0:63 / @/auto rw - autofs systemd-1 rw",
      "64 27 0:64 / @/fixed rw - ext4 /dev/korvu-fixed rw",
  };
  // SystemTables carries the mount table, the fstab and a device-to-label list, so the labels come
  // from the test instead of from probing devices.
  SystemTables tables;
  tables.mount_table = WriteTable(dir, "mountinfo", mounted);
  // /dev/sdz1 at @/empty is never mounted, and @/auto is an automount point whose autofs entry
  // holds nothing. "@/fixed/" with its trailing slash matches the mounted @/fixed, and the swap
  // line has no mount point.
  tables.fstab = WriteTable(dir, "fstab",
                            {"# the backup disk, plugged in now and then", "/dev/sdz1 @/empty ext4 noauto,nofail 0 2",
                             "UUID=1234 @/auto ext4 noauto,x-systemd.automount 0 2",
                             "LABEL=FIXED @/fixed/ ext4 defaults 0 2", "/dev/sdz2 none swap sw 0 0"});
  tables.labels = {{"rootdisk", "SYSTEM"},
                   {"/dev/korvu-usb", "BACKUP"},
                   {"/dev/korvu-other", "HOLIDAY"},
                   {"/dev/korvu-bare", ""},
                   {"/dev/korvu-fixed", "FIXED"}};
  const IniPairs drives_section = {
      {"D", dir.Posix("other")}, {"D.label", "Backup"},     {"E", dir.Posix("empty")},  {"E.label", "backup"},
      {"F", dir.Posix("usb")},   {"F.label", "backup"},     {"G", dir.Posix("empty/sub")}, {"H", dir.Posix("plain")},
      {"H.label", "BACKUP DISK"}, {"I", dir.Posix("plain")}, {"I.type", "2"},           {"J", dir.Posix("bare")},
      {"J.label", "BACKUP"},     {"K", dir.Posix("usb")},   {"K.type", "2"},            {"L", dir.Posix("auto")},
      {"M", dir.Posix("fixed")}, {"N", dir.Posix("fixed")}, {"N.label", "BACKUP"},      {"O", dir.Posix("plain")},
      {"O.type", "3"},           {"P", dir.Posix("other")},
  };
  DriveMap drives;
  drives.Load(drives_section, {}, tables);

  struct Case {
    char letter;
    bool ready;
    const char* why;
  } cases[] = {
      {'C', true, "the root file system"},
      {'D', false, "another stick mounted where the labelled drive goes"},
      {'E', false, "fstab mount point with nothing mounted"},
      {'F', true, "mounted, the label matches without regard to case"},
      {'G', false, "a folder below an fstab mount point with nothing mounted"},
      {'H', true, "a plain folder: its label only names it"},
      {'I', false, "removable, nothing mounted at the folder"},
      {'J', true, "mounted volume without a label of its own"},
      {'K', true, "removable and mounted"},
      {'L', false, "automount point that mounted nothing"},
      {'M', true, "fstab mount point, mounted"},
      {'N', false, "fstab mount point holding a volume with another label"},
      {'O', true, "a plain folder of a fixed drive"},
      {'P', true, "a mount point without settings of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + ": " + c.why);
    EXPECT_EQ(DriveReady(drives, std::string(1, c.letter) + ":\\"), c.ready);
  }

  // A batch line's |BACKUP| finds the drive that holds the BACKUP volume,
  // not an earlier letter that only claims the label.
  const std::vector<std::string> table = FillDriveNameTable(drives);
  // Only ready drives are listed, with upper-cased labels, and a label from the settings replaces
  // the volume's own. H and O share a folder but differ because H has its own label and O takes
  // the root's. D is absent because it is not ready.
  EXPECT_EQ(table, (std::vector<std::string>{"SYSTEM=C", "BACKUP=F", "BACKUP DISK=H", "BACKUP=J", "BACKUP=K",
                                             "FIXED=M", "SYSTEM=O", "HOLIDAY=P"}));
  std::string letter;
  // The lookup ignores case and returns the first matching entry, F, with its colon.
  EXPECT_TRUE(DriveLetterForLabel(table, "backup", &letter));
  EXPECT_EQ(letter, "F:");

  // The stick is pulled out: the letters of the folder it was mounted on
  // when the map was loaded are no longer ready, while the folder stays
  // behind empty.
  std::vector<std::string> after = mounted;
  // Drops the usb mount line and rewrites the same mountinfo file without reloading the map;
  // readiness is judged against the table as it now stands, so F and K turn not ready.
  after.erase(after.begin() + 1);
  WriteTable(dir, "mountinfo", after);
  EXPECT_FALSE(DriveReady(drives, "F:\\"));
  EXPECT_FALSE(DriveReady(drives, "K:\\"));
  EXPECT_TRUE(DriveReady(drives, "H:\\"));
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
  // Answers by drive letter, the first character of the drive-form path. C fails with EIO, D gets
  // 2,000,000 MiB with 1,500,000 MiB plus 600 KiB free, and any other letter gets 512 MiB with 25
  // MiB free.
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
  // Only D and E get lines: C's space cannot be read and F's folder is missing. For D, the extra
  // 600 KiB lifts the free figure to 1,500,001 MB, which is 75.0%. For E, 25 of 512 MB is 4.88%,
  // shown as 4.9%. Labels are upper-cased and right-aligned, and an empty one shows as blanks.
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
  // The old line, the error colour, progress 40 and a set break flag give ListReadyDrives state it
  // has to clear.
  t.session.todo.Add("old line");
  t.host.panel_colour = app::PanelColour::kError;
  t.host.progress = 40;
  t.session.run.ProgressPosition = 40;
  t.session.run.BreakFlag = true;
  app::ListReadyDrives(t.session);
  // The old line is gone: the list holds the heading and the one ready drive.
  ASSERT_EQ(t.session.todo.size(), 2u);
  EXPECT_EQ(t.session.todo[0].Text, "# == READY DRIVES");
  EXPECT_EQ(t.session.todo[1].Text.substr(0, 19), "# C:           SYS,");
  // Cleared as the clear command does; the list is repainted with its lines.
  EXPECT_EQ(t.host.panel_colour, app::PanelColour::kRunning);
  EXPECT_EQ(t.host.progress, 0);
  EXPECT_EQ(t.session.run.ProgressPosition, 0);
  EXPECT_FALSE(t.session.run.BreakFlag);
  EXPECT_EQ(t.host.repaint_count, 2);
}

TEST(DriveMapNames, BackslashAndLatin1NamesSurviveListing) {
  TempDir dir;
  // One name holds a backslash, which the drive form uses as its separator, and another is the
  // Latin-1 name the test is named for.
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
    // A listed name never shows a raw backslash, since in drive form that would split it into
    // folders.
    EXPECT_EQ(e.name.find('\\'), std::string::npos);
    std::string posix;
    // For each entry, mapping the listed name back must give the name on disk, and mapping that
    // POSIX path back must give the listed name again.
    ASSERT_TRUE(drives.ToPosix("E:\\" + e.name, &posix));
    back.insert(posix.substr(dir.path().size() + 1));
    EXPECT_EQ(drives.ToDriveForm(posix), "E:\\" + e.name);
  }
  EXPECT_EQ(back, names);
}

}  // namespace
}  // namespace korvu::sys
