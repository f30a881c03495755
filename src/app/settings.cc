#include "app/settings.h"

#include <algorithm>
#include <cerrno>

#include "app/dialogs.h"
#include "app/network_check.h"
#include "app/root_inputs.h"
#include "app/startup.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::app {

namespace {

constexpr std::string_view kDefaultBackupDir = "c:\\Backup";

// A combo box item index: an index outside the list leaves the box without
// a selection (-1).
int ItemIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

}  // namespace

bool LoadSettingsFile(Session& s, IniFile* ini, sys::Error* error) {
  *ini = IniFile();
  if (RefuseSettingsAsRoot(s)) {
    if (error != nullptr) *error = EACCES;
    return false;
  }
  const sys::Error err = ini->Load(s.fs, s.locations.SettingsFile);
  if (error != nullptr) *error = err;
  if (err != 0) {
    *ini = IniFile();  // unreadable: behaves as an empty file
    return false;
  }
  return ini->existed();
}

std::string ExpandProgramDrive(const Session& s, std::string_view dir) {
  std::string out(dir);
  if (out.size() >= 2 && out[0] == '%' && out[1] == ':' && !s.locations.ProgramDir.empty()) {
    out[0] = s.locations.ProgramDir[0];
  }
  return out;
}

void ReadSettings(Session& s, const IniFile& ini, const WindowGeometry& geometry, Settings* settings) {
  constexpr std::string_view k = kSettingsSection;
  model::JobSettings& job = s.job;
  Settings& out = *settings;

  const int width = ini.ReadInt(k, "FormWidth", geometry.client_width);
  out.FormWidth = geometry.client_width;
  if (width > geometry.client_width && (geometry.screen_width <= 0 || width < geometry.screen_width)) {
    out.FormWidth = width;
  }
  out.FormHeight = ini.ReadInt(k, "FormHeight", geometry.window_height);
  if (geometry.screen_height > 0) out.FormHeight = std::min(out.FormHeight, geometry.screen_height - 60);

  out.BatchHeight = ini.ReadInt(k, "BatchHeight", 266);
  if (out.BatchHeight > 265) {
    if (geometry.client_height > 0) out.BatchHeight = std::min(out.BatchHeight, geometry.client_height - 80);
  } else {
    out.BatchHeight = 266;
  }

  out.FontName = ini.ReadString(k, "FontName", geometry.font_name);
  out.FontSize = ini.ReadInt(k, "FontSize", geometry.font_size);

  // The stored folder is used only when it exists; else the default stays.
  // A folder stored the POSIX way ("~/Backup", "/media/ann/USB") is taken in
  // drive form.
  const std::string backup =
      TypedFolderToDriveForm(s.drives, ExpandProgramDrive(s, ini.ReadString(k, "BackupDir", kDefaultBackupDir)));
  s.locations.BackupDir = sys::DirExistsLong(s.fs, backup) ? backup : std::string(kDefaultBackupDir);

  out.LastDir = ini.ReadString(k, "LastDir", "?");
  out.SubstSpecDirs = ini.ReadBool(k, "SubstSpecDirs", false);
  out.DrivesByName = ini.ReadBool(k, "DrivesByName", false);
  job.CompareFileContent = ini.ReadBool(k, "CompareFileContent", false);
  job.CopyFileAttrib = ini.ReadBool(k, "CopyFileAttrib", true);
  job.DelNonEmptyDirsMir = ini.ReadBool(k, "DelNonEmptyDirsMir", true);
  job.MakeReport = ini.ReadBool(k, "MakeReport", false);
  const int empty_dirs = ini.ReadInt(k, "MakeEmptyDirs", 0);
  if (empty_dirs >= 0 && empty_dirs <= 2) job.MakeEmptyDirs = empty_dirs;
  job.CopySysHidden = ini.ReadBool(k, "CopySysHidden", false);
  out.HideSimpleBackup = ItemIndex(ini.ReadInt(k, "HideSimpleBackup", 0), 3);
  out.SaveLastExecDate = ItemIndex(ini.ReadInt(k, "SaveLastExecDate", 0), 3);
  job.IgnoreNTFSDaylight = ini.ReadBool(k, "IgnoreNTFSDaylight", false);
  job.SetNTCreationDate = ini.ReadBool(k, "SetNTCreationDate", false);
  job.DirDateNameFormat =
      ItemIndex(ini.ReadInt(k, "DirDateNameFormat", 0), static_cast<int>(std::size(model::kDirDateNameFormats)));
  job.Altlook = ini.ReadInt(k, "Altlook", 0);  // key names are case-insensitive: "AltLook" too
  const int quiet = ini.ReadInt(k, "QuietMode", 0);
  if (quiet >= 0 && quiet <= 2) job.QuietMode = quiet;
  job.UseRecycleBin = ini.ReadBool(k, "UseRecycleBin", true);
  job.VerifyCopy = ini.ReadBool(k, "VerifyCopy", false);
  out.CheckUpdate = ini.ReadBool(k, "CheckUpdate", true);
  out.SimpleIncSrcPath = ini.ReadBool(k, "SimpleIncSrcPath", true);
  job.SkipLongPaths = ini.ReadBool(k, "SkipLongPaths", true);
  out.ShowHidSysDirs = ini.ReadBool(k, "ShowHidSysDirs", false);
  out.ShowLinuxPaths = ini.ReadBool(k, "ShowLinuxPaths", false);
  out.ListScrollers = ini.ReadBool(k, "ListScrollers", false);
  job.WinCopyMethod = ini.ReadBool(k, "WinCopyMethod", true);
  job.ExactFileTimes = ini.ReadBool(k, "ExactFileTimes", false);
  const int max_delete = ini.ReadInt(k, "MaxDeletePercent", 0);
  if (max_delete >= 0 && max_delete <= 100) job.MaxDeletePercent = max_delete;
  job.SyncConflicts = sys::EqualsNoCase(sys::Trim(ini.ReadString(k, "SyncConflicts", "newer")), "ask")
                          ? model::SyncConflictRule::kAsk
                          : model::SyncConflictRule::kNewerWins;

  // Without the native copy method long paths cannot be copied.
  if (!job.WinCopyMethod) job.SkipLongPaths = true;
}

std::string SaveOptions(Session& s, const Settings& settings, const std::string* backup_dir) {
  constexpr std::string_view k = kSettingsSection;
  const model::JobSettings& job = s.job;
  IniFile ini;
  const std::string& path = s.locations.SettingsFile;
  sys::Error load_error = 0;
  LoadSettingsFile(s, &ini, &load_error);
  // Written back, a file that could not be read would lose every line but
  // the options.
  if (load_error != 0) {
    const std::string status = "Unable to save ! " + path;
    s.host.SetStatus(1, status);
    return status;
  }

  ini.WriteInt(k, "FormWidth", settings.FormWidth);
  ini.WriteInt(k, "FormHeight", settings.FormHeight);
  ini.WriteInt(k, "BatchHeight", settings.BatchHeight);
  ini.WriteString(k, "FontName", settings.FontName);
  ini.WriteInt(k, "FontSize", settings.FontSize);
  if (backup_dir != nullptr) ini.WriteString(k, "BackupDir", *backup_dir);
  ini.WriteString(k, "LastDir", settings.LastDir);
  ini.WriteBool(k, "SubstSpecDirs", settings.SubstSpecDirs);
  ini.WriteBool(k, "DrivesByName", settings.DrivesByName);
  ini.WriteBool(k, "CompareFileContent", job.CompareFileContent);
  ini.WriteBool(k, "CopyFileAttrib", job.CopyFileAttrib);
  ini.WriteBool(k, "DelNonEmptyDirsMir", job.DelNonEmptyDirsMir);
  ini.WriteBool(k, "MakeReport", job.MakeReport);
  ini.WriteInt(k, "MakeEmptyDirs", job.MakeEmptyDirs);
  ini.WriteBool(k, "CopySysHidden", job.CopySysHidden);
  ini.WriteInt(k, "HideSimpleBackup", settings.HideSimpleBackup);
  ini.WriteInt(k, "SaveLastExecDate", settings.SaveLastExecDate);
  ini.WriteBool(k, "IgnoreNTFSDaylight", job.IgnoreNTFSDaylight);
  ini.WriteBool(k, "SetNTCreationDate", job.SetNTCreationDate);
  ini.WriteInt(k, "DirDateNameFormat", job.DirDateNameFormat);
  ini.WriteInt(k, "AltLook", job.Altlook);
  ini.WriteInt(k, "QuietMode", job.QuietMode);
  ini.WriteBool(k, "UseRecycleBin", job.UseRecycleBin);
  ini.WriteBool(k, "VerifyCopy", job.VerifyCopy);
  ini.WriteBool(k, "CheckUpdate", settings.CheckUpdate);
  ini.WriteBool(k, "SimpleIncSrcPath", settings.SimpleIncSrcPath);
  ini.WriteBool(k, "SkipLongPaths", job.SkipLongPaths);
  ini.WriteBool(k, "ShowHidSysDirs", settings.ShowHidSysDirs);
  // A file that never had the key stays as it was while the option is off.
  if (settings.ShowLinuxPaths || ini.ReadString(k, "ShowLinuxPaths", "\x01") != "\x01") {
    ini.WriteBool(k, "ShowLinuxPaths", settings.ShowLinuxPaths);
  }
  ini.WriteBool(k, "ListScrollers", settings.ListScrollers);
  ini.WriteBool(k, "WinCopyMethod", job.WinCopyMethod);
  ini.WriteBool(k, "ExactFileTimes", job.ExactFileTimes);

  // A failed write is not reported with a box, but it is not shown as saved.
  const std::string status =
      ini.Save(s.fs, path) == 0 ? std::string(kSavedStatus) + path : "Unable to save ! " + path;
  s.host.SetStatus(1, status);
  return status;
}

bool SetDefaultBackupDir(Session& s, const Settings& settings, std::string_view chosen) {
  s.host.SetStatus(0, "");
  // A POSIX path (typed, or "~/Backup") is taken in drive form.
  const std::string text = TypedFolderToDriveForm(s.drives, chosen);
  const bool network = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  // Only a folder that answers is taken: a missing folder on a share that
  // answers (ShareOnly) is refused as an unusable one is.
  if (network && TestNetworkLocation(s, text) != Reachable) return false;
  if (!(text.size() >= 2 && text[1] == ':') && !network) return false;

  // The text as chosen is stored ("%:" kept, so that a portable copy follows
  // its drive letter); the expanded form is used.
  const std::string use = ExpandProgramDrive(s, text);
  sys::ForceDirsLong(s.fs, use);
  if (!sys::DirExistsLong(s.fs, use)) {
    ErrorBox(s, "Unable to create directory");
    return false;
  }
  s.locations.BackupDir = use;

  if (QuestionBox(s, "Save options ?", Buttons::kYesNo, Icon::kQuestion) == Answer::kYes) {
    SaveOptions(s, settings, &text);
  }
  return true;
}

}  // namespace korvu::app
