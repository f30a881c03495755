// A job line of a batch list: its paths part ("source > target" or the
// backward "target < source") and its options part (mode letter, option
// letters, filter groups), decoded into JobSettings. Each function is one
// step of the batch run's handling of a job line, in the order the run
// calls them; DecodeJobLine runs all the steps that need neither the disk
// nor a question, for the command line's single batch line, the tests and
// the fuzzer. Nothing here throws, asks or touches the disk. Positions
// count from 1 in UTF-16 units (sys::SpecLength).
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "model/job_settings.h"

namespace korvu::batch {

// "Reset All Filters": IncludeSubdirs on, IncludeSourcePath off, include
// mask "*.*", no date, size or mask filters, DelSource 0, no version
// keeping, no new/existing restrictions, VersionMarker "@". The window's
// "R" button also switches "Show hidden/sys dirs." on; that is its own.
void ResetFilters(model::JobSettings& job);

// Today's date in the short date format: what an empty "to" of a date group
// stands for.
std::string TodayShortDate(std::time_t now);

// Splits a job line at its first "/" when that stands at position 4 or
// later: *paths gets the text before it, trimmed; *options the text after
// it, trimmed and cut before the first " #" (a comment), trimmed again.
// False, with *paths the whole line and *options empty, when the line has
// no options part.
bool SplitOptions(std::string_view line, std::string* paths, std::string* options);

// True when "y" stands in the options before the first "=[" (or there is
// none): the user is asked before the line is processed.
bool AsksBeforeProcessing(std::string_view options);
// "Process line ?\r\n\r\n" + paths + "   /" + options + "   ".
std::string ProcessLineQuestion(std::string_view paths, std::string_view options);

// Expands a target shortcut at the end of the paths part, the longest
// first, using F, the left-hand side (before ">", or before "<" when there
// is no ">") without its last component:
//   "\===" -> "\" + F's drive letter as written + "(#)" + "\" + F from its
//             fourth character; for \\server\share\path: "\server(#)\share\path"
//   "\=="  -> "\" + F without "X:\" (or without the leading "\\")
//   "\="   -> "\" + the last component of F
// When the appended part would be empty (F is a drive root) only the
// shortcut is removed, so no trailing "\" is left behind. Unchanged when
// there is no shortcut, no arrow at position 2 or later, or F is empty.
std::string ExpandTargetShortcut(std::string_view paths);

// Why a job line cannot be run.
enum class JobLineError {
  kNone,
  kInvalidLine,   // IsValidJobLine fails: the "Invalid batch line: " question
  kNoDate,        // "Skipped - No date given:  " + options
  kInvalidSize,   // "Skipped - Invalid size on:  " + options
  kNoArrow,       // "Skipped - Invalid batch line: \r\n\r\n" + paths
  kInvalidPaths,  // "Invalid batch line paths  " + paths
};

// What decoding the options part found besides the settings.
struct OptionsInfo {
  // " #f.date=... - ...", " #f.size=... - ...", " #excl.files=...",
  // " #incl.dirs=...", " #excl.dirs=..." in that order; see FiltersNote.
  std::string filter_description;
  // To-do lines for the run to add (the "Keep old version" warning).
  std::vector<std::string> notes;
};

// Decodes the options part into `job`, in this order: DateFilter off and
// the date group "t=[from_to]"; SizeFilter off and the size group
// "z=[from-to]"; the mask groups "k=[...]", "f=[...]", "g=[...]" (empty
// unless given); "R" -> "Ur"; "b" (Bidirectional); the letters up to the
// one in front of the first remaining "=["; s p q n r x h j v i; Mode, the
// first of "umcUedo" that occurs, else "u" (Bidirectional exactly for "U");
// DirDateNameFormat, the digit after the first "d" in mode "d", else 1.
// `today` (TodayShortDate) stands for an empty "to" date. A date group
// without "from", or a size group without both bounds, stops with kNoDate
// or kInvalidSize and the box text in *error; `job` then stays as far as it
// was filled. AskBefore is not set: the "y" question is asked by the run.
JobLineError DecodeOptions(std::string_view options, std::string_view today, model::JobSettings* job,
                           OptionsInfo* info, std::string* error);

// "# FILTERS:" + the filter description.
std::string FiltersNote(std::string_view filter_description);

// With reverse set (and the mode not "e"): every ">" becomes "<" and every
// "<" becomes ">" from the fourth character of the paths part on.
std::string ReverseDirection(std::string_view paths);

// The backward form "left < right" (with "<" at position 5 or later and no
// ">") turned round: right + "\" + the last component of left + " > " +
// left without its last component. Other paths parts come back unchanged.
std::string TurnBackwardForm(std::string_view paths);

// True when ">" stands at position 5 or later.
bool HasForwardArrow(std::string_view paths);
// "Skipped - Invalid batch line: \r\n\r\n" + paths.
std::string NoArrowMessage(std::string_view paths);

// The two sides of a forward paths part.
struct JobPaths {
  std::string source_side;  // S: the text before ">", trimmed
  std::string source_dir;   // S without its last component
  std::string mask;         // the last component of S: the include-files mask(s)
  std::string target;       // T: the text after ">", trimmed ("(nul)" in Erase mode)
};
// Splits a forward paths part (HasForwardArrow true).
JobPaths SplitJobPaths(std::string_view paths);
// "#-WARNING: check mask(*.*): " + mask when the mask holds neither "." nor
// "*"; empty otherwise.
std::string CheckMaskNote(std::string_view mask);
// True when the source folder begins with a drive ("X:", second character
// ":") or "\\", and so does the target or it is "(nul)".
bool JobPathsValid(const JobPaths& paths);
// "Invalid batch line paths  " + paths (the run's error box; its to-do line
// is "#-SKIPPED: " + the same text).
std::string InvalidPathsMessage(std::string_view paths);

// A folder of two characters ending in ":" gets its "\" ("E:" -> "E:\").
std::string CompleteDriveRoot(std::string_view folder);

// Everything DecodeJobLine found in a line.
struct JobLine {
  std::string paths_part;    // after shortcut, reverse and backward form
  std::string options_part;  // without the comment
  bool ask_before = false;   // AsksBeforeProcessing
  JobPaths paths;
  std::string filter_description;
  std::vector<std::string> notes;  // to-do lines, in the order the run adds them
};

// Decodes one job line (already through the definitions, drive names,
// variables and "?:"): IsValidJobLine, SplitOptions, ExpandTargetShortcut,
// DecodeOptions, FiltersNote, ReverseDirection (with `reverse`, unless mode
// "e"), TurnBackwardForm, HasForwardArrow, SplitJobPaths, CheckMaskNote,
// JobPathsValid. IncludeSourcePath goes off first, IncludeFileMasks is set
// once the paths are split, SourceDir and TargetDir (CompleteDriveRoot) when
// they are valid. On an error *error holds the text the run shows for it
// and `job` stays as far as it was filled.
JobLineError DecodeJobLine(std::string_view line, bool reverse, std::string_view today, model::JobSettings* job,
                           JobLine* out, std::string* error);

}  // namespace korvu::batch
