/*
 * Builds two things from one drive map: a table of "LABEL=X" strings that turns a volume label
 * back into a drive letter, and the formatted lines of a drives report. Both walk the letters C to
 * Z in order and use Listed to choose drives: the drive must be in the map, of a type other than
 * unknown or no-root, and ready. DriveLetterForLabel searches a table made earlier by
 * FillDriveNameTable. The report also asks the Fs for each volume's space.
 */
#include "sys/drive_names.h"

#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/utf.h"

namespace korvu::sys {

namespace {

// Letters C..Z that the table and the report list.
bool Listed(const DriveMap& drives, char letter) {
  if (drives.Find(letter) == nullptr) return false;
  const int type = drives.TypeCode(letter);
  if (type == kDriveUnknown || type == kDriveNoRoot) return false;
  // Readiness is checked on the drive's root in "X:\" form, after the cheaper map checks.
  return DriveReady(drives, std::string(1, letter) + ":\\");
}

}  // namespace

std::vector<std::string> FillDriveNameTable(const DriveMap& drives) {
  std::vector<std::string> table;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!Listed(drives, letter)) continue;
    // The letter is the last character, so a label that itself holds "=" still parses in
    // DriveLetterForLabel.
    table.push_back(VolumeLabelOf(drives, std::string(1, letter)) + "=" + letter);
  }
  return table;
}

bool DriveLetterForLabel(const std::vector<std::string>& table, std::string_view label, std::string* letter_colon) {
  if (label.empty()) return false;
  const std::string wanted = UpperCase(label);
  for (const std::string& entry : table) {
    // The last "=" is the split, since a label may contain "=": "A=B=D" gives label "A=B" and
    // letter D.
    const size_t eq = entry.rfind('=');
    // Entries with no "=" or with nothing after it are skipped, not matched.
    if (eq == std::string::npos || eq + 1 >= entry.size()) continue;
    if (!EqualsNoCase(std::string_view(entry).substr(0, eq), wanted)) continue;
    *letter_colon = std::string(1, entry.back()) + ":";
    return true;
  }
  return false;
}

std::vector<std::string> DrivesReportLines(const DriveMap& drives, Fs& fs) {
  std::vector<std::string> lines;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!Listed(drives, letter)) continue;
    const std::string root = std::string(1, letter) + ":\\";
    uint64_t total = 0;
    uint64_t available = 0;
    if (fs.VolumeSpace(root, &total, &available) != 0) continue;
    // Whole megabytes, rounded down: 1,572,864 bytes gives 1.
    const uint64_t size_mb = total / 1024 / 1024;
    const double free_mb = static_cast<double>(available) / (1024.0 * 1024.0);
    // An empty volume (total 0) shows 0.0 % instead of dividing by zero.
    const double percent = total == 0 ? 0.0 : static_cast<double>(available) * 100.0 / static_cast<double>(total);
    std::string type = DriveTypeText(drives, root);
    // The first two characters of the type text are dropped, and at most 64 are kept; a text of
    // two characters or fewer leaves the type empty.
    type = type.size() > 2 ? type.substr(2, 64) : std::string();
    std::string line = "# ";
    line += letter;
    line += ": ";
    line += PadLeftToWidth(VolumeLabelOf(drives, std::string(1, letter)), 13);
    line += ", Size: ";
    line += PadLeftToWidth(FormatThousands(static_cast<int64_t>(size_mb)), 10);
    line += " MB, Free: ";
    line += PadLeftToWidth(FormatNumber(free_mb, 0), 10);
    line += " MB (";
    line += PadLeftToWidth(FormatNumber(percent, 1), 4);
    line += "%), ";
    line += type;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace korvu::sys
