// One job: a source and a target folder, a mode and the filters, plus the
// options the engines consult. The engines read only this record.
#pragma once

#include <string>
#include <string_view>

namespace korvu::model {

// The seven modes in radio order.
inline constexpr std::string_view kModeLetters = "umcUedo";

// Letter of a radio index (0-6); '\0' for an index outside the range.
char ModeLetter(int index);
// Radio index of a letter (case-sensitive); -1 for an unknown letter.
int ModeIndex(char letter);
// Radio caption ("Update (backup)", ...) and direction text of a mode.
std::string_view ModeCaption(char letter);
std::string_view ModeDirectionText(char letter);

// The entries of the date-time format list; entry 0 means entry 1.
inline constexpr std::string_view kDirDateNameFormats[7] = {
    "Backup [Date] dir. name", "1-yyyy-mm-dd_hh-nn-ss", "2-yyyy-mm-dd_hh-nn", "3-yyyy-mm-dd_hh",
    "4-yyyy-mm-dd",            "5-yyyy-mm",             "6-yyyy"};
// Pattern of entry n ("yyyy-mm-dd_hh-nn-ss" for 0 and 1); entry 1 for n out of range.
std::string_view DirDateNamePattern(int index);

struct JobSettings {
  // Job fields.
  char Mode = 'u';
  std::string SourceDir;
  std::string TargetDir;
  std::string IncludeFileMasks = "*.*";
  std::string ExcludeFileMasks;
  bool IncludeSubdirs = true;
  bool IncludeSourcePath = false;
  bool DateFilter = false;
  std::string DateFrom;  // short date text; see DefaultDateFrom/To
  std::string DateTo;
  bool SizeFilter = false;
  std::string SizeFromKB = "0";
  std::string SizeToKB = "0";
  bool NewFilesOnly = false;
  bool ExistingFilesOnly = false;
  bool KeepOldVersion = false;
  bool KeepInNewDir = false;
  char VersionMarker = '@';
  std::string IncludeDirMasks;
  std::string ExcludeDirMasks;
  bool NewDirsOnly = false;
  bool ExistingDirsOnly = false;
  int DelSource = 0;  // 0 keep, 1 delete after copy (move), 2 shred
  bool Bidirectional = false;
  bool AskBefore = false;
  bool CopySysHidden = false;
  int DirDateNameFormat = 0;

  // Options.
  bool CompareFileContent = false;
  bool CompareFileSize = true;
  int MakeEmptyDirs = 0;  // 0 listed disabled, 1 listed enabled, 2 not listed
  bool DelNonEmptyDirsMir = true;
  bool IgnoreNTFSDaylight = false;
  bool SkipLongPaths = true;
  int QuietMode = 0;  // 0 normal, 1 quiet, 2 maximum
  bool UseRecycleBin = true;
  bool MakeReport = false;
  int Altlook = 0;
  bool CopyFileAttrib = true;
  bool Subtract1h = false;
  bool VerifyCopy = false;
  bool WinCopyMethod = true;
  bool SetNTCreationDate = false;
};

// Selects a mode: sets Mode and Bidirectional together. False for a letter
// that is not one of the seven.
bool SelectMode(JobSettings& job, char letter);

// Sets the filter fields to their defaults (the date range to today minus
// 365 days .. today in the short date format).
void ResetFilterFields(JobSettings& job);

}  // namespace korvu::model
