/*
 * Maps the seven mode letters to radio indexes, captions and direction texts through parallel
 * tables, picks a date-name pattern, pulls a mode's description out of the help text, and sets
 * groups of JobSettings fields. Every lookup by letter goes through ModeIndex, so an unknown
 * letter yields an empty view instead of an out-of-range table read.
 */
#include "model/job_settings.h"

#include "sys/locale_format.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::model {

namespace {

// These tables share the order of kModeLetters, so one ModeIndex result indexes both; index 3
// ('U') is the "Src. 1 <> Src. 2" mode.
constexpr std::string_view kModeCaptions[7] = {
    "Update (backup)", "Mirror", "Copy All files", "Synchronize", "Erase source", "Backup [Date]", "Restore <<"};
constexpr std::string_view kModeDirections[7] = {
    "Source > Target",  "Source > Target", "Source > Target", "Src. 1 <> Src. 2",
    "Source  > (nul)", "Source > Target", "Source < Target"};

}  // namespace

char ModeLetter(int index) {
  if (index < 0 || index >= static_cast<int>(kModeLetters.size())) return '\0';
  return kModeLetters[static_cast<size_t>(index)];
}

int ModeIndex(char letter) {
  if (letter == '\0') return -1;
  const size_t at = kModeLetters.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string_view ModeCaption(char letter) {
  const int index = ModeIndex(letter);
  return index < 0 ? std::string_view() : kModeCaptions[index];
}

std::string_view ModeDirectionText(char letter) {
  const int index = ModeIndex(letter);
  return index < 0 ? std::string_view() : kModeDirections[index];
}

// Any index outside 1-6, 0 included, falls back to entry 1; substr(2) drops the leading digit and
// dash, so entry 4 "4-yyyy-mm-dd" gives "yyyy-mm-dd".
std::string_view DirDateNamePattern(int index) {
  if (index < 1 || index > 6) index = 1;
  return kDirDateNameFormats[index].substr(2);
}

bool ModeDescription(std::string_view help_text, int index, std::string* description) {
  description->clear();
  if (index < 0 || index > 6) return false;
  int below = -1;  // lines read since "Batch modes:", -1 before it
  size_t pos = 0;
  // A line break at the very end starts no further line.
  while (pos < help_text.size()) {
    size_t end = help_text.find('\n', pos);
    if (end == std::string_view::npos) end = help_text.size();
    std::string_view line = help_text.substr(pos, end - pos);
    // Strips the carriage return of CRLF text so the trimmed comparison with "Batch modes:" still
    // matches.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (below < 0) {
      if (sys::Trim(line) == "Batch modes:") below = 0;
    } else if (++below == index + 1) {
      const std::string trimmed = sys::Trim(line);
      *description = sys::Trim(std::string_view(trimmed).substr(sys::ByteOffsetOfUnits(trimmed, 3)));
      return true;
    }
    // Stops after the last line so pos never moves past the text's end.
    if (end == help_text.size()) break;
    pos = end + 1;
  }
  return false;
}

bool SelectMode(JobSettings& job, char letter) {
  if (ModeIndex(letter) < 0) return false;
  job.Mode = letter;
  // Bidirectional is true only for 'U', so the two fields always change together.
  job.Bidirectional = letter == 'U';
  return true;
}

void ResetFilterFields(JobSettings& job) {
  job.IncludeSubdirs = true;
  job.IncludeSourcePath = false;
  job.IncludeFileMasks = "*.*";
  job.DateFilter = false;
  job.SizeFilter = false;
  job.ExcludeFileMasks.clear();
  job.IncludeDirMasks.clear();
  job.ExcludeDirMasks.clear();
  job.DelSource = 0;
  job.KeepOldVersion = false;
  job.KeepInNewDir = false;
  job.NewFilesOnly = false;
  job.ExistingFilesOnly = false;
  job.ExistingDirsOnly = false;
  job.NewDirsOnly = false;
  job.VersionMarker = '@';
}

void SetDefaultDateRange(JobSettings& job, std::time_t now) {
  std::tm day = sys::LocalTime(now);
  job.DateTo = sys::FormatShortDate(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  // Noon keeps a daylight-saving change from moving the result by a day.
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  // mktime normalizes the too-small or negative day in place, rolling month and year back; only
  // the corrected fields are read afterwards.
  day.tm_mday -= 365;
  // -1 leaves the daylight-saving decision to mktime.
  day.tm_isdst = -1;
  std::mktime(&day);
  job.DateFrom = sys::FormatShortDate(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
}

}  // namespace korvu::model
