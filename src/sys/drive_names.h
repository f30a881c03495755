// The drive-name table (volume label -> letter, for batch lines that name a
// drive by its label) and the lines of the drives report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::sys {

// One "LABEL=X" entry per ready drive from C to Z, in letter order (A and B
// are never examined; drives of type 0 or 1 are skipped). LABEL is the
// upper-cased volume label and may be empty.
std::vector<std::string> FillDriveNameTable(const DriveMap& drives);

// Finds the first entry whose label equals `label` (without regard to case)
// and stores its "X:" in *letter_colon. False, leaving *letter_colon alone,
// for an empty label or when no entry matches.
bool DriveLetterForLabel(const std::vector<std::string>& table, std::string_view label, std::string* letter_colon);

// One line per ready drive from C to Z (type neither 0 nor 1):
// "# X: LABEL, Size: SIZE MB, Free: FREE MB (PCT%), TYPE", the label padded
// to 13 columns, the sizes to 10, the percent to 4. A drive whose space
// cannot be read is left out.
std::vector<std::string> DrivesReportLines(const DriveMap& drives, Fs& fs);

}  // namespace korvu::sys
