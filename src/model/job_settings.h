// One job: a source and a target folder, a mode and the filters, plus the
// options the engines consult. The engines read only this record.
#pragma once

#include <cstdint>
#include <ctime>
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

// The one-line description of mode `index` (0-6) taken from the
// quick-reference text: the line (index + 1) lines below the line
// "Batch modes:", from its fourth character on, trimmed. False when the text
// has no line "Batch modes:" (the window then shows the error box "?"), the
// line is missing, or the index is out of range.
bool ModeDescription(std::string_view help_text, int index, std::string* description);

// Settings key SyncConflicts: "newer" (the default) or "ask".
enum class SyncConflictRule : uint8_t { kNewerWins, kAsk };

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
  std::string DateFrom;  // short date text; see SetDefaultDateRange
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
  // Copies get the source's exact modification time (nanoseconds) instead
  // of its two-second DOS form. Comparisons still allow two seconds.
  bool ExactFileTimes = false;
  // The most a mirror may delete, as a percentage of the target's files;
  // above it every target deletion of the job is written disabled. 0 = no
  // limit.
  int MaxDeletePercent = 0;
  // What a two-way sync that remembers its last run does with a file
  // changed on both sides: the newer one wins the name and the other is
  // kept beside it under a conflict name, or both lines are written
  // disabled for the user to decide.
  SyncConflictRule SyncConflicts = SyncConflictRule::kNewerWins;

  bool operator==(const JobSettings&) const = default;
};

// Selects a mode: sets Mode and Bidirectional together. False for a letter
// that is not one of the seven.
bool SelectMode(JobSettings& job, char letter);

// "Reset All Filters": IncludeSubdirs on, IncludeSourcePath off,
// IncludeFileMasks "*.*", DateFilter and SizeFilter off, the exclude-file and
// both folder mask texts empty, DelSource 0, KeepOldVersion, KeepInNewDir,
// NewFilesOnly, ExistingFilesOnly, ExistingDirsOnly, NewDirsOnly off and
// VersionMarker '@'. The date and size bounds stay as they are (only the
// switches that use them go off); a fresh window sets the dates with
// SetDefaultDateRange.
void ResetFilterFields(JobSettings& job);

// The default date range of a fresh window: DateFrom = the local calendar day
// of `now` minus 365 days, DateTo = that day, both in the short date format.
void SetDefaultDateRange(JobSettings& job, std::time_t now);

}  // namespace korvu::model
