/*
 * Keeps each batch list's usage record in its own section of the settings file and builds one-line
 * summaries, the usage-details listing and the overdue run from those records. Every summary and
 * every write loads the settings file anew through LoadIni. A write saves the whole file back, so
 * it gives up when the file could not be read. Stored "yyyy-mm-dd" dates become day numbers
 * through DaysFromCivil and are compared with the session's local clock. The listing, the overdue
 * count and the overdue run all walk BatchFileList and let IsOverdueSummary judge each list's
 * summary text.
 */
#include "batch/usage_log.h"

#include <charconv>

#include "app/dialogs.h"
#include "app/ini.h"
#include "app/report.h"
#include "app/settings.h"
#include "sys/locale_format.h"
#include "sys/network.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/wildcard.h"

namespace korvu::batch {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts the year from March, so the leap day falls last. Trace for 1970-01-01: y=1969, era=4,
  // yoe=369, doy=306, doe=135080, 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Subtracting 399 first makes the division floor for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A whole number made of the digits of `text` only.
bool ReadNumber(std::string_view text, int* value) {
  // Digits only, so a sign or a blank such as "-1" or " 5" is refused before from_chars runs.
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc();
}

// Year, month and day from characters 1-4, 6-7 and 9-10; false when they
// are not a date.
bool ReadStoredDate(std::string_view text, int* y, int* m, int* d) {
  // The separator characters at index 4 and 7 are not looked at, so any character there passes.
  if (text.size() < 10) return false;
  if (!ReadNumber(text.substr(0, 4), y) || !ReadNumber(text.substr(5, 2), m) || !ReadNumber(text.substr(8, 2), d)) {
    return false;
  }
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Year 0 is refused, and the month is range-checked before it indexes kMonthDays.
  if (*y < 1 || *m < 1 || *m > 12 || *d < 1) return false;
  // February 2024 gives 28+1 = 29 days.
  const int days = kMonthDays[*m - 1] + (*m == 2 && IsLeap(*y) ? 1 : 0);
  return *d <= days;
}

// Whole days from the date to now, truncated toward zero (the time of day
// counts as a fraction of a day).
int64_t DaysAgo(const app::Session& s, int y, int m, int d) {
  const std::tm now = sys::LocalTime(s.Now());
  const int64_t today = DaysFromCivil(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  // Only whether this is zero matters: at exactly midnight a future date keeps its whole-day
  // difference.
  const int64_t seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  const int64_t diff = today - DaysFromCivil(y, m, d);
  // A date in the future: -2.6 days truncate to -2.
  return diff < 0 && seconds > 0 ? diff + 1 : diff;
}

// The search also stops at "\" and ":", so a dot in a folder name is not an extension: "daily.bal"
// gives "daily", and "E:\a.b\list" stays whole.
std::string WithoutExtension(std::string_view name) {
  const size_t dot = name.find_last_of(".\\:");
  if (dot == std::string_view::npos || name[dot] != '.') return std::string(name);
  return std::string(name.substr(0, dot));
}

// False when the settings file is missing or cannot be read; `*error`
// (optional) tells the latter.
bool LoadIni(app::Session& s, app::IniFile* ini, sys::Error* error = nullptr) {
  const sys::Error err = ini->Load(s.fs, s.locations.SettingsFile);
  if (error != nullptr) *error = err;
  // After a failed load the object is emptied, so later reads see only their defaults.
  if (err != 0) *ini = app::IniFile();
  return ini->existed();
}

}  // namespace

std::string UsageSectionName(std::string_view batch_path) {
  // A path of two characters or fewer, such as "E:", gives an empty section name.
  return std::string(batch_path.size() > 2 ? batch_path.substr(2) : std::string_view());
}

bool IsOverdueSummary(std::string_view summary) {
  // The search starts at index 1, so the text must stand after the first character.
  return summary.size() > 1 && summary.find(">OVERDUE ", 1) != std::string_view::npos;
}

std::string UsageSummary(app::Session& s, std::string_view batch_path) {
  app::IniFile ini;
  if (!LoadIni(s, &ini)) return {};
  const std::string section = UsageSectionName(batch_path);

  std::string out;
  const std::string date = ini.ReadString(section, kLastExecDateKey, "");
  int y = 0, m = 0, d = 0;
  if (ReadStoredDate(date, &y, &m, &d)) {
    const int64_t days = DaysAgo(s, y, m, d);
    // A missing or zero interval never makes a list overdue. With 40 days and interval 30 the tail
    // is ">OVERDUE DAYS:   10".
    const int interval = ini.ReadInt(section, kWarnDaysAgoKey, 0);
    out = date + " (" + sys::PadLeftToWidth(std::to_string(days), 4) + " days ago)";
    if (s.job.Altlook != 1) out += "/int." + sys::PadLeftToWidth(std::to_string(interval), 2);
    if (interval > 0 && days > interval) {
      out += "  >OVERDUE DAYS: " + sys::PadLeftToWidth(std::to_string(days - interval), 4);
    }
  }
  // The kB part is added even when no valid date was stored.
  const std::string kb = ini.ReadString(section, kTotCopykByteKey, "");
  if (!kb.empty()) out += "  kB: " + kb;
  return out;
}

std::string FormatCopiedKB(int64_t bytes) {
  // Negative counts are taken as 0. Rounding: 1536 bytes gives (1536+512)/1024 = 2, and 1535 gives
  // 1.
  if (bytes < 0) bytes = 0;
  uint64_t kb = (static_cast<uint64_t>(bytes) + 512) / 1024;
  // At most 12 significant digits.
  uint64_t scale = 1;
  while (kb / scale >= 1000000000000ULL) scale *= 10;
  // For 1234567890123 kB the scale is 10, giving 1234567890120.
  if (scale > 1) kb = (kb + scale / 2) / scale * scale;
  return sys::FormatThousands(static_cast<int64_t>(kb));
}

bool UpdateUsageLog(app::Session& s, std::string_view batch_path, std::string_view value) {
  return WriteUsageLog(s, batch_path, value) == 0;
}

sys::Error WriteUsageLog(app::Session& s, std::string_view batch_path, std::string_view value) {
  app::IniFile ini;
  sys::Error load_error = 0;
  // The return value, false for a missing file, is ignored: only a read error stops the write.
  LoadIni(s, &ini, &load_error);
  // Written back, a file that could not be read would lose its other lines.
  if (load_error != 0) return load_error;
  const std::string section = UsageSectionName(batch_path);
  if (value == "@") {
    const std::tm now = sys::LocalTime(s.Now());
    ini.WriteString(section, kLastExecDateKey, sys::FormatDateTime("yyyy-mm-dd", now));
    ini.WriteString(section, kTotCopykByteKey, FormatCopiedKB(s.run.CopiedBytes));
  } else {
    // The interval is stored trimmed but is not checked to be a number.
    ini.WriteString(section, kWarnDaysAgoKey, sys::Trim(value));
  }
  return ini.Save(s.fs, s.locations.SettingsFile);
}

std::string BatchCaption(app::Session& s, int logging_level) {
  std::string caption = " Korvu - " + s.locations.CurrentBatchPath;
  if (logging_level > 0) caption += "  " + UsageSummary(s, s.locations.CurrentBatchPath);
  return caption;
}

bool RanEveryJob(const app::Session& s) { return !s.run.BreakFlag && s.run.Outcome.JobsSkipped == 0; }

void LogBatchExecution(app::Session& s, int logging_level) {
  // At level 0 or below nothing is recorded and the caption is left alone.
  if (logging_level <= 0) return;
  if (RanEveryJob(s)) {
    // A run that is not logged keeps showing as overdue, or worse, a run
    // that was due looks done in an older entry: the user must hear of it.
    if (const sys::Error err = WriteUsageLog(s, s.locations.CurrentBatchPath, "@"); err != 0) {
      ++s.run.Outcome.UnwrittenOutputs;
      app::AddReportLine(s, "ERROR - Usage log not written (" + sys::ErrorMessageText(err) +
                                "): " + s.locations.SettingsFile);
    }
  }
  // The caption is set whether or not the record was written.
  s.host.SetCaption(BatchCaption(s, logging_level));
}

std::vector<std::string> BatchFileList(app::Session& s) {
  std::vector<sys::DirEntry> entries;
  std::vector<std::string> names;
  if (s.fs.ListDir(s.locations.BatchDir, &entries) != 0) return names;
  for (const sys::DirEntry& e : entries) {
    // Hidden and system files are dropped before the name match.
    if (e.kind != sys::EntryKind::kFile || (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) != 0) continue;
    if (sys::MatchesWildcard(e.name, "*.bal")) names.push_back(e.name);
  }
  return names;
}

std::string InBatchDir(const app::Session& s, std::string_view name) {
  return sys::AddTrailingBackslash(s.locations.BatchDir) + std::string(name);
}

std::string UsageDetailLine(app::Session& s, std::string_view batch_path) {
  std::string line = "# " + sys::PadLeftToWidth(WithoutExtension(sys::ExtractFileName(batch_path)), 16) + "   " +
                     UsageSummary(s, batch_path);
  // Turns the leading "# " into "#-", the mark UsageReminder looks for.
  if (IsOverdueSummary(line)) line[1] = '-';
  return line;
}

std::vector<std::string> OverdueBatchLists(app::Session& s) {
  std::vector<std::string> names;
  for (const std::string& name : BatchFileList(s)) {
    // Every list reloads the settings file through UsageSummary.
    if (IsOverdueSummary(UsageSummary(s, InBatchDir(s, name)))) names.push_back(name);
  }
  return names;
}

void ListUsageDetails(app::Session& s, int logging_level) {
  ClearTodoByCommand(s);
  // With logging off the warning line comes first, and the lists are still shown.
  if (logging_level == 0) app::AddTodoLine(s, std::string(kUsageLoggingOffLine));
  app::AddTodoLine(s, std::string(kUsageHeaderLine));
  for (const std::string& name : BatchFileList(s)) app::AddTodoLine(s, UsageDetailLine(s, InBatchDir(s, name)));
  s.host.RepaintList();
}

bool SetDueInterval(app::Session& s, std::string_view batch_path) {
  app::IniFile ini;
  LoadIni(s, &ini);
  std::string value = ini.ReadString(UsageSectionName(batch_path), kWarnDaysAgoKey, "0");
  if (!app::InputBox(s, "SET: " + sys::ExtractFileName(batch_path), kDueIntervalPrompt, &value)) return false;
  // Whether the write succeeded is not checked: the method returns true once OK was pressed.
  UpdateUsageLog(s, batch_path, value);
  return true;
}

bool RunOverdueJobs(app::Session& s, int logging_level, const RunBatchList& run_list,
                            execute::PowerMenu* power) {
  if (app::QuestionBox(s, kRunOverdueQuestion, app::Buttons::kYesNo, app::Icon::kQuestion) != app::Answer::kYes) {
    return false;
  }
  app::ClearReport(s);
  // The folder as it was when the question was answered: a run may make
  // a list elsewhere the current one.
  const std::string folder = sys::AddTrailingBackslash(s.locations.BatchDir);
  bool first = true;
  for (const std::string& name : BatchFileList(s)) {
    const std::string path = folder + name;
    if (!IsOverdueSummary(UsageSummary(s, path))) continue;
    // The pause comes only between lists, never before the first.
    if (!first) execute::WaitMs(s, 500);
    first = false;
    ClearTodoByCommand(s);
    app::AddReportLine(s, "\r\n# **** FILE: " + path);
    if (run_list) run_list(path);
    // A break during one list's run ends the whole loop.
    if (s.run.BreakFlag) break;
  }
  ListUsageDetails(s, logging_level);
  if (power != nullptr) execute::PowerActionWhenDone(s, *power);
  return true;
}

bool UsageReminder(app::Session& s, int logging_level, const RunBatchList& run_list, execute::PowerMenu* power,
                   const std::function<void()>& show_batch_tab) {
  if (logging_level <= 0) return false;
  ListUsageDetails(s, logging_level);
  bool overdue = false;
  // The to-do list was just rebuilt by ListUsageDetails, so its "#-" lines are the overdue lists.
  for (size_t i = 0; i < s.todo.size(); ++i) {
    if (s.todo[i].Text.starts_with("#-")) overdue = true;
  }
  // Level 1 shows the listing but offers no run.
  if (!overdue || logging_level != 2) return false;
  if (show_batch_tab) show_batch_tab();
  RunOverdueJobs(s, logging_level, run_list, power);
  return true;
}

}  // namespace korvu::batch
