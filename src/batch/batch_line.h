// The lines of a batch list before they become jobs: preparing a line,
// telling its kind, skipping a segment, the replace and swap definitions,
// the special codes ("%:", "%mydocs%", ..., "?:"), drive names between "|"
// and drive definitions ("?=", "$?="). The batch run calls these in its
// line loop; each is one step of it and none touches the disk or asks a
// question. Positions in lines count from 1 in UTF-16 units
// (sys::SpecLength).
//
// Texts that the steps grow (replacements, variables, the defined drive) are
// bounded: a step whose result would exceed kMaxLineBytes leaves the line
// as it was and answers false, and the run skips the line with
// TooLongLineNote. Lines longer than that are refused as kTooLong, so no
// step ever works on a megabyte of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sys/drive_map.h"

namespace korvu::batch {

// Longest line the run processes, in bytes. A job line holds two paths and
// its options; 16 KiB is four times the longest POSIX path.
inline constexpr size_t kMaxLineBytes = 16384;

// The line trimmed of leading and trailing blanks and control characters,
// every TAB inside it replaced by three blanks.
std::string PrepareLine(std::string_view raw);

enum class LineKind {
  kTooLong,                     // longer than kMaxLineBytes: skipped with TooLongLineNote
  kReverse,                     // "<=>": later jobs run the other way (not Erase)
  kStop,                        // "##": the run ends here
  kNote,                        // "#'": copied into the to-do list and the report
  kSegmentStart,                // "#'?" not followed by ".": asks whether to process the segment
  kSegmentEnd,                  // "#'?.": closes a segment
  kComment,                     // "#"
  kEmpty,                       // fewer than 3 characters
  kReplaceDefinition,           // "$search=>replacement"
  kSwapDefinition,              // "$first<>second"
  kConditionalDriveDefinition,  // "$?=..."
  kDriveDefinition,             // "?=..."
  kJob,                         // anything else
};

// The kind of a prepared line, by the tests in their fixed order. Note,
// segment start and segment end lines all begin "#'" and are copied into
// the to-do list like notes. The definition kinds are meant to be asked
// again after each substitution step (see IsReplaceDefinition and below).
LineKind ClassifyLine(std::string_view line);

// "$" first and "=>" at position 2 or later.
bool IsReplaceDefinition(std::string_view line);
// "$" first and "<>" at position 2 or later.
bool IsSwapDefinition(std::string_view line);
// First three characters "$?=".
bool IsConditionalDriveDefinition(std::string_view line);
// First two characters "?=".
bool IsDriveDefinition(std::string_view line);

// "# REVERSE: " + line and "# BATCH ENDED: " + line.
std::string ReverseNote(std::string_view line);
std::string StopNote(std::string_view line);
// The to-do line for a line that is (or would grow) too long:
// "#-SKIPPED: Batch line too long (N bytes): " + its first 80 characters + " ...".
std::string TooLongLineNote(std::string_view line);

// The segment question: "Process SEGMENT ?\r\n\r\n" + the line from its
// fourth character.
std::string SegmentQuestion(std::string_view start_line);

// Where reading goes on after a segment answered No. `index` is the line
// index the run continues from (its loop then advances by one): the line
// before the segment's end line, so the end line is read next; the line
// before the next segment start when that comes first; or the last line.
// `closed` is false in the last two cases, which the run reports with
// NoSegmentClosingNote. `lines` are the editor's raw lines; `start` is the
// index of the segment start line.
struct SegmentSkip {
  size_t index = 0;
  bool closed = false;
};
SegmentSkip SkipSegment(const std::vector<std::string>& lines, size_t start);
// "#-WARNING: no segment closing . " + the segment's start line.
std::string NoSegmentClosingNote(std::string_view start_line);

// A search/replacement or first/second pair of a definition. A pair whose
// first text is empty is unset and does nothing.
struct TextPair {
  std::string first;
  std::string second;
  bool empty() const { return first.empty(); }
};

// The replace and swap definitions of a run.
struct LineDefinitions {
  TextPair replace1;
  TextPair replace2;
  TextPair swap;
};

// The text after a definition's mark: trailing blanks removed, cut before
// the first "#", trailing blanks removed again; leading blanks kept.
std::string DefinitionValue(std::string_view after_mark);

// A replace definition line sets the first unset replace pair (search: the
// text between "$" and "=>", untrimmed; replacement: DefinitionValue) and
// gives *note "# REPLACE1: search => replacement" or "# REPLACE2: ...";
// a third definition is ignored and *note is empty. False, changing
// nothing, when the line is not a replace definition.
bool TakeReplaceDefinition(std::string_view line, LineDefinitions* defs, std::string* note);
// Replaces pair 1, then pair 2, ignoring case, in the line. False (line
// unchanged) when the result would exceed kMaxLineBytes.
bool ApplyReplacePairs(std::string* line, const LineDefinitions& defs);

// A swap definition line sets the swap pair (a later one replaces it) and
// gives *note "# SWAP: first <> second". False when the line is not one.
bool TakeSwapDefinition(std::string_view line, LineDefinitions* defs, std::string* note);
// Swaps the pair's texts in the line, ignoring case. False (line unchanged)
// when the result would exceed kMaxLineBytes.
bool ApplySwapPair(std::string* line, const LineDefinitions& defs);

// The drive of the program's folder, as "%:" stands for it: "X:" for a
// drive path, "\\server\share" for a network path, empty otherwise.
std::string ProgramDrive(std::string_view program_dir);
// Every "%:" replaced by `program_drive`. False (line unchanged) when the
// result would exceed kMaxLineBytes.
bool ReplaceProgramDrive(std::string* line, std::string_view program_drive);

enum class DriveNameResult {
  kOk,        // no drive names left (any there were are replaced)
  kNotFound,  // *note holds "#-SKIPPED: DRIVE NOT FOUND |NAME|"; skip the line
  kTooLong,   // the line would exceed kMaxLineBytes; skip with TooLongLineNote
};
// Replaces every "|label|" by the "X:" of the ready volume with that label,
// left to right, through sys::DriveLetterForLabel on `table` (built by
// sys::FillDriveNameTable). Each name found is replaced at every occurrence,
// ignoring case. A name that is not in the table (an empty name and a
// single "|" never are) stops with kNotFound and the line as far as it got.
DriveNameResult ReplaceDriveNames(std::string* line, const std::vector<std::string>& table, std::string* note);

// "# SKIPPED- Drive already defined: " + line.
std::string AlreadyDefinedNote(std::string_view line);

// A drive definition line ("?=k", "?=k path=[folder]", "?=\\server\share").
struct DriveDefinition {
  bool network = false;
  std::string letter;  // the character at position 3 ("k"); empty for a network location
  std::string root;    // "k:\" or "\\server\share\" (R, with its trailing backslash)
  std::string folder;  // the text of "path=[...]"; empty when none was given
};
// Reads a drive definition line (one that begins "?=", the "$" of a
// conditional one already removed). The network location is the line up to
// " #", then up to " /", from its third character, without a trailing "\".
DriveDefinition ParseDriveDefinition(std::string_view line);
// What "?:" stands for once the root is ready: root + folder when a folder
// was given, else the root without its trailing "\" ("k:", "\\server\share").
std::string DefinedDrive(const DriveDefinition& def);
// "#' DEFINED DRIVE ?=" + the defined drive in upper case + "   " + volume_note
// (volume_note: "[LABEL]" for a letter, empty for a network location).
std::string DefinedDriveNote(std::string_view defined_drive, std::string_view volume_note);
// "#-SKIPPED: Defined drive not ready: ?=" + root + "  ".
std::string DriveNotReadyNote(std::string_view root);
// The question asked after DriveNotReadyNote when QuietMode is 0.
std::string DriveNotReadyQuestion(std::string_view root);

// The values of the path variables; a value of "?" (a folder not found)
// leaves its variable as written, an empty one (no computer name) removes it.
struct PathVariables {
  std::string mydocs;        // "%mydocs%"
  std::string user;          // "%user%"
  std::string progfiles;     // "%progfiles%"
  std::string computername;  // "%computername%"
  std::string backup;        // "%backup%": the default backup folder
};
// The variables from the special folders of this machine and user.
PathVariables GetPathVariables(const sys::DriveMap& drives, std::string_view backup_dir);
// Replaces the variables (case-sensitive, every occurrence). False (line
// unchanged) when the result would exceed kMaxLineBytes.
bool ReplacePathVariables(std::string* line, const PathVariables& vars);

// A job line whose folders are written the POSIX way, in drive form: a side
// that begins with "/" or "~" ("~/" is the home folder) is mapped through the
// drive map (the longest mapped folder that holds it), so that
// "~/Documents/*.* > /media/ann/USB/Backup /us" reads as
// "C:\home\ann\Documents\*.* > E:\Backup /us". The source side keeps its
// mask (a last component holding "*", "?" or ","), the target side its
// shortcut ("/===", "/==", "/="). A POSIX target ends at the first " /",
// where the options begin. Behind a source in drive form, a text after the
// arrow that begins with "/" is the options part as always ("C:\A\*.* >
// /u"), unless its first word holds a second "/" ("/media/usb"). Lines without a ">" or "<", and lines whose sides
// are both in drive form, come back unchanged.
std::string PosixJobLineToDriveForm(std::string_view line, const sys::DriveMap& drives);

// The check made before a job line is read further: ">" or "<" at position
// 5 or later, and the line begins with a drive ("X:\") or "\\".
bool IsValidJobLine(std::string_view line);
// "Invalid batch line: \r\n\r\n" + line + "\r\n\r\n" + "Skip and continue ?".
std::string InvalidLineQuestion(std::string_view line);

// True when the line holds the code "?:" for the defined drive.
bool HasDefinedDriveCode(std::string_view line);
// Every "?:" replaced by the defined drive: `defined` + ":" when it is one
// character, else `defined` itself. False (line unchanged) when the result
// would exceed kMaxLineBytes.
bool ReplaceDefinedDrive(std::string* line, std::string_view defined);

}  // namespace korvu::batch
