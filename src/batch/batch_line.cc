/*
 * Works through batch lines one at a time for the interpreter. ClassifyLine sorts a prepared line
 * into a stop, segment, note, comment, definition or job line; the helpers below turn definitions
 * into LineDefinitions, apply them to later job lines, and build the report notes and questions.
 * Every substitution goes through ReplaceBounded or a precomputed bound, so no line grows past
 * kMaxLineBytes: a substitution that would is refused and the line stays as it was. Positions
 * treated as characters are counted in UTF-16 units, while searches work on byte offsets. POSIX
 * job lines are rewritten to drive form through a DriveMap.
 */
#include "batch/batch_line.h"

#include <algorithm>

#include "app/startup.h"
#include "sys/drive_names.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::batch {

namespace {

constexpr size_t npos = std::string_view::npos;

// substr clamps its length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// 1-based position, in UTF-16 units, of the first `needle` found at or
// after byte `from`; 0 when absent.
size_t PosOf(std::string_view text, std::string_view needle, size_t from = 0) {
  // The byte offset becomes a 1-based unit count: in "é>x" (é is two bytes) the '>' is found at
  // byte 2 and the result is 2.
  const size_t at = text.find(needle, from);
  return at == npos ? 0 : sys::SpecLength(text.substr(0, at)) + 1;
}

// `count` characters (UTF-16 units) from the 1-based position `first`.
std::string_view Chars(std::string_view text, size_t first, size_t count) {
  // Both ends are turned into byte offsets, so a character of several bytes is never cut in half.
  const size_t begin = sys::ByteOffsetOfUnits(text, first - 1);
  const size_t end = sys::ByteOffsetOfUnits(text, first - 1 + count);
  return text.substr(begin, end - begin);
}

// The text from the 1-based position `first` to its end.
std::string_view CharsFrom(std::string_view text, size_t first) {
  return text.substr(sys::ByteOffsetOfUnits(text, first - 1));
}

// Replaces every `find` by `with` (ignoring case or not), as
// sys::ReplaceAllNoCase and sys::ReplaceAllCase do, unless the result would
// be longer than kMaxLineBytes; then the line stays and the answer is false.
// The result is built in one pass and given up as soon as it is too long.
bool ReplaceBounded(std::string* line, std::string_view find, std::string_view with, bool ignore_case) {
  // An empty find would match everywhere, so it leaves the line unchanged.
  if (find.empty()) return true;
  std::string out;
  size_t pos = 0;
  bool found = false;
  for (;;) {
    size_t len = find.size();
    // With case ignored, len is set to the length actually matched, which can differ from
    // find.size() after case folding; the case-sensitive branch keeps find.size().
    const size_t at = ignore_case ? sys::FindNoCaseLength(*line, find, pos, &len) : line->find(find, pos);
    if (at == npos) break;
    found = true;
    out.append(*line, pos, at - pos).append(with);
    // The check after every append stops a growing result early, instead of after the whole line
    // has been built.
    if (out.size() > kMaxLineBytes) return false;
    pos = at + len;
  }
  // No match: success without copying, so even a line already over the limit is not refused here.
  if (!found) return true;
  out.append(*line, pos);
  if (out.size() > kMaxLineBytes) return false;
  *line = std::move(out);
  return true;
}

size_t CountNoCase(std::string_view text, std::string_view find) {
  size_t count = 0;
  size_t len = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = sys::FindNoCaseLength(text, find, pos, &len);
    if (at == npos) break;
    ++count;
    // The step is at least one byte, so a match of zero length cannot stop the loop from moving
    // on.
    pos = at + std::max<size_t>(len, 1);
  }
  return count;
}

// Reads a definition "$left MARK right": false unless the line begins with
// "$" and holds `mark` at position 2 or later.
bool ReadDefinition(std::string_view line, std::string_view mark, TextPair* pair) {
  // "$C:\Old => D:\New # note" gives left "C:\Old " with its trailing blank and right " D:\New"
  // with its leading blank; both blanks are kept.
  if (!StartsWith(line, "$")) return false;
  const size_t at = line.find(mark, 1);
  if (at == npos) return false;
  pair->first = std::string(line.substr(1, at - 1));
  pair->second = DefinitionValue(line.substr(at + mark.size()));
  return true;
}

std::string_view TrimLeftView(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  return text.substr(begin);
}

// The source side of a POSIX job line in drive form: the folder mapped,
// its mask kept.
std::string PosixSourceSide(std::string_view side, const sys::DriveMap& drives) {
  const size_t slash = side.rfind('/');
  const std::string_view last = slash == npos ? side : side.substr(slash + 1);
  if (slash == npos || last.find_first_of("*?,") == npos) return app::TypedFolderToDriveForm(drives, side);
  const std::string_view folder = slash == 0 ? std::string_view("/") : side.substr(0, slash);
  return sys::AddTrailingBackslash(app::TypedFolderToDriveForm(drives, folder)) + std::string(last);
}

// The target side of a POSIX job line in drive form, its shortcut kept.
std::string PosixTargetSide(std::string_view side, const sys::DriveMap& drives) {
  // "/home/x/==" maps "/home/x" and becomes that folder + "\=="; the size test means a bare
  // shortcut such as "/=" is mapped as a folder.
  for (std::string_view shortcut : {"/===", "/==", "/="}) {
    if (side.size() > shortcut.size() && side.substr(side.size() - shortcut.size()) == shortcut) {
      const std::string folder = app::TypedFolderToDriveForm(drives, side.substr(0, side.size() - shortcut.size()));
      return sys::AddTrailingBackslash(folder) + std::string(shortcut.substr(1));
    }
  }
  return app::TypedFolderToDriveForm(drives, side);
}

// Whether the text after the arrow begins with a POSIX target rather than
// the options ("C:\\A\\*.* > /u" has no target): it begins with "~", or
// with "/" when the source is POSIX too or its first word holds a second
// "/" ("/media/usb").
bool PosixTarget(std::string_view right_part, bool posix_source) {
  if (!app::IsPosixFolderText(right_part)) return false;
  if (right_part[0] == '~' || posix_source) return true;
  // Without a POSIX source, a leading "/" is an option unless its first word holds another "/":
  // "/u" is an option, "/media/usb" is a target.
  const std::string_view word = right_part.substr(0, right_part.find(' '));
  return word.find('/', 1) != npos;
}

}  // namespace

std::string PosixJobLineToDriveForm(std::string_view line, const sys::DriveMap& drives) {
  // The first '>' is used, and '<' only when there is no '>'; the arrow character found is written
  // back unchanged.
  size_t arrow = line.find('>');
  if (arrow == npos) arrow = line.find('<');
  if (arrow == npos) return std::string(line);
  const std::string left = sys::Trim(line.substr(0, arrow));
  const std::string right_part = sys::Trim(line.substr(arrow + 1));
  const bool posix_left = app::IsPosixFolderText(left);
  const bool posix_right = PosixTarget(right_part, posix_left);
  // When neither side is POSIX the line comes back byte for byte, spacing included.
  if (!posix_left && !posix_right) return std::string(line);
  std::string target = right_part;
  std::string options;
  if (posix_right) {
    // Options begin at the first " /" after the target's first character: "/media/usb/= /u" splits
    // into "/media/usb/=" and " /u", the options keeping their leading blank.
    const size_t options_at = right_part.find(" /", 1);
    if (options_at != npos) {
      target = sys::Trim(std::string_view(right_part).substr(0, options_at));
      options = right_part.substr(options_at);
    }
    target = PosixTargetSide(target, drives);
  }
  const std::string source = posix_left ? PosixSourceSide(left, drives) : left;
  return source + " " + line[arrow] + " " + target + options;
}

std::string PrepareLine(std::string_view raw) {
  // The line is trimmed first and each tab then becomes three blanks, so inner tabs add to the
  // line's length.
  return sys::ReplaceAllCase("\t", "   ", sys::Trim(raw));
}

LineKind ClassifyLine(std::string_view line) {
  // The length is checked first, so an over-long line is never matched or substituted.
  if (line.size() > kMaxLineBytes) return LineKind::kTooLong;
  // Longer prefixes are tried before the shorter ones they start with, so "#'?." is a segment end
  // rather than a segment start or a note.
  if (StartsWith(line, "<=>")) return LineKind::kReverse;
  if (StartsWith(line, "##")) return LineKind::kStop;
  if (StartsWith(line, "#'?.")) return LineKind::kSegmentEnd;
  if (StartsWith(line, "#'?")) return LineKind::kSegmentStart;
  if (StartsWith(line, "#'")) return LineKind::kNote;
  if (StartsWith(line, "#")) return LineKind::kComment;
  // Fewer than three UTF-16 units counts as empty, so a line such as "C:" is skipped and never
  // reaches the definition tests.
  if (sys::SpecLength(line) < 3) return LineKind::kEmpty;
  // Replace is tried before swap, so "$a=>b<>c" counts as a replace definition.
  if (IsReplaceDefinition(line)) return LineKind::kReplaceDefinition;
  if (IsSwapDefinition(line)) return LineKind::kSwapDefinition;
  if (IsConditionalDriveDefinition(line)) return LineKind::kConditionalDriveDefinition;
  if (IsDriveDefinition(line)) return LineKind::kDriveDefinition;
  return LineKind::kJob;
}

bool IsReplaceDefinition(std::string_view line) {
  // The mark may come straight after "$", which gives an empty left side.
  return StartsWith(line, "$") && line.find("=>", 1) != npos;
}

bool IsSwapDefinition(std::string_view line) {
  return StartsWith(line, "$") && line.find("<>", 1) != npos;
}

bool IsConditionalDriveDefinition(std::string_view line) { return StartsWith(line, "$?="); }

bool IsDriveDefinition(std::string_view line) { return StartsWith(line, "?="); }

std::string ReverseNote(std::string_view line) { return "# REVERSE: " + std::string(line); }

std::string StopNote(std::string_view line) { return "# BATCH ENDED: " + std::string(line); }

std::string TooLongLineNote(std::string_view line) {
  // The excerpt is cut at 80 UTF-16 units on a character boundary, while the size given is in
  // bytes.
  return "#-SKIPPED: Batch line too long (" + std::to_string(line.size()) +
         " bytes): " + std::string(line.substr(0, sys::ByteOffsetOfUnits(line, 80))) + " ...";
}

std::string SegmentQuestion(std::string_view start_line) {
  // Units from 4 on drop the "#'?" mark: "#'?Photos" asks about "Photos".
  return "Process SEGMENT ?\r\n\r\n" + std::string(CharsFrom(start_line, 4));
}

SegmentSkip SkipSegment(const std::vector<std::string>& lines, size_t start) {
  // The scan starts at the line after the start and finds segment marks after leading blanks; the
  // index returned is the last line to skip.
  for (size_t i = start + 1; i < lines.size(); ++i) {
    const std::string_view line = TrimLeftView(lines[i]);
    // true only when a closing "#'?." was found; a new segment start ends the skip with false.
    if (StartsWith(line, "#'?.")) return {i - 1, true};
    if (StartsWith(line, "#'?")) return {i - 1, false};
  }
  // With no mark before the end, everything up to the last line is skipped (never before start)
  // and false is returned.
  return {lines.empty() ? 0 : std::max(start, lines.size() - 1), false};
}

std::string NoSegmentClosingNote(std::string_view start_line) {
  return "#-WARNING: no segment closing . " + std::string(start_line);
}

std::string DefinitionValue(std::string_view after_mark) {
  std::string_view value = sys::TrimRightView(after_mark);
  // Everything from the first "#" is a trailing comment, so a value cannot itself contain "#".
  const size_t hash = value.find('#');
  if (hash != npos) value = sys::TrimRightView(value.substr(0, hash));
  return std::string(value);
}

bool TakeReplaceDefinition(std::string_view line, LineDefinitions* defs, std::string* note) {
  TextPair pair;
  if (!ReadDefinition(line, "=>", &pair)) return false;
  note->clear();
  // Only two replace definitions are kept; a third still counts as taken (true) but is stored
  // nowhere and leaves an empty note.
  if (defs->replace1.empty()) {
    defs->replace1 = pair;
    *note = "# REPLACE1: " + pair.first + " => " + pair.second;
  } else if (defs->replace2.empty()) {
    defs->replace2 = pair;
    *note = "# REPLACE2: " + pair.first + " => " + pair.second;
  }
  return true;
}

bool ApplyReplacePairs(std::string* line, const LineDefinitions& defs) {
  // The pairs are applied to a copy, so if the second pair would overflow, neither replacement
  // reaches the line.
  std::string result = *line;
  for (const TextPair* pair : {&defs.replace1, &defs.replace2}) {
    if (pair->empty()) continue;
    // Case is ignored, and replace1 runs before replace2, so replace2 also matches text that
    // replace1 produced.
    if (!ReplaceBounded(&result, pair->first, pair->second, /*ignore_case=*/true)) return false;
  }
  *line = std::move(result);
  return true;
}

bool TakeSwapDefinition(std::string_view line, LineDefinitions* defs, std::string* note) {
  TextPair pair;
  if (!ReadDefinition(line, "<>", &pair)) return false;
  // A new swap definition replaces the earlier one.
  defs->swap = pair;
  *note = "# SWAP: " + pair.first + " <> " + pair.second;
  return true;
}

bool ApplySwapPair(std::string* line, const LineDefinitions& defs) {
  const TextPair& swap = defs.swap;
  if (swap.empty()) return true;
  // An upper bound of the result: every occurrence of either text replaced
  // by the longer one.
  const size_t count = CountNoCase(*line, swap.first) + CountNoCase(*line, swap.second);
  if (count == 0) return true;
  // A 100-byte line with three matches of "ab" or "xyz" must fit 100 + 3 × 3 = 109 bytes; counting
  // overlapping matches can only raise the bound.
  if (line->size() + count * std::max(swap.first.size(), swap.second.size()) > kMaxLineBytes) return false;
  *line = sys::SwapNoCase(swap.first, swap.second, *line);
  return true;
}

std::string ProgramDrive(std::string_view program_dir) {
  // "D:\Tools" gives "D:".
  if (program_dir.size() >= 2 && program_dir[1] == ':') return std::string(program_dir.substr(0, 2));
  if (StartsWith(program_dir, "\\\\")) {
    // "\\server\share": up to the backslash after the share name.
    const size_t server_end = program_dir.find('\\', 2);
    // "\\srv" with no share gives the whole text; "\\srv\share\bin" gives "\\srv\share", and
    // "\\srv\share" alone gives all of it, since substr with npos runs to the end.
    if (server_end == npos) return std::string(program_dir);
    const size_t share_end = program_dir.find('\\', server_end + 1);
    return std::string(program_dir.substr(0, share_end));
  }
  // Any other form gives an empty drive, so "%:" is then replaced by nothing.
  return {};
}

bool ReplaceProgramDrive(std::string* line, std::string_view program_drive) {
  // Every "%:" is replaced, with case respected.
  return ReplaceBounded(line, "%:", program_drive, /*ignore_case=*/false);
}

DriveNameResult ReplaceDriveNames(std::string* line, const std::vector<std::string>& table, std::string* note) {
  for (;;) {
    // Each round resolves one bar-enclosed name, upper-cased; the line is done when no "|" is
    // left.
    const size_t bar = line->find('|');
    if (bar == npos) return DriveNameResult::kOk;
    const std::string name = sys::UpperCase(sys::ExtractBetween(*line, "|", "|"));
    std::string letter;
    // An unknown label ends the line with a skip note; names replaced in earlier rounds stay
    // replaced in *line.
    if (!sys::DriveLetterForLabel(table, name, &letter)) {
      *note = "#-SKIPPED: DRIVE NOT FOUND |" + name + "|";
      return DriveNameResult::kNotFound;
    }
    const size_t bars_before = std::count(line->begin(), line->end(), '|');
    std::string replaced = *line;
    // Every occurrence of the same |NAME| is replaced at once, with case ignored.
    if (!ReplaceBounded(&replaced, "|" + name + "|", letter, /*ignore_case=*/true)) return DriveNameResult::kTooLong;
    if (replaced == *line) {
      // The upper-cased name no longer matches what is written (text that
      // upper-cases oddly): replace the name as written.
      const size_t close = line->find('|', bar + 1);
      replaced = line->substr(0, bar) + letter + line->substr(close + 1);
    }
    // Every round must use up names, or a strange table could loop forever.
    if (static_cast<size_t>(std::count(replaced.begin(), replaced.end(), '|')) >= bars_before) {
      *note = "#-SKIPPED: DRIVE NOT FOUND |" + name + "|";
      return DriveNameResult::kNotFound;
    }
    // The length check here catches the result of the as-written replacement above, which is not
    // bounded.
    if (replaced.size() > kMaxLineBytes) return DriveNameResult::kTooLong;
    *line = std::move(replaced);
  }
}

std::string AlreadyDefinedNote(std::string_view line) {
  return "# SKIPPED- Drive already defined: " + std::string(line);
}

DriveDefinition ParseDriveDefinition(std::string_view line) {
  DriveDefinition def;
  // A blank is appended so that "] " can also end the line: "?=E path=[Backup]" gives folder
  // "Backup".
  def.folder = sys::ExtractBetween(std::string(line) + " ", "path=[", "] ");
  // Units 3 and 4 follow the "?=" mark: "?=E path=[x]" gives letter "E" and root "E:\".
  if (Chars(line, 3, 2) != "\\\\") {
    def.letter = std::string(Chars(line, 3, 1));
    def.root = def.letter + ":\\";
    return def;
  }
  // "?=\\srv\share /x # c" loses its comment and options, leaving root "\\srv\share\".
  def.network = true;
  std::string_view location = line;
  size_t cut = location.find(" #");
  if (cut != npos) location = location.substr(0, cut);
  std::string text = sys::Trim(location);
  cut = text.find(" /");
  if (cut != npos) text = sys::Trim(std::string_view(text).substr(0, cut));
  def.root = sys::RemoveTrailingBackslash(CharsFrom(text, 3)) + "\\";
  return def;
}

std::string DefinedDrive(const DriveDefinition& def) {
  // With a folder, "E:\" + "Backup" gives "E:\Backup"; without one, the root loses its backslash
  // and gives "E:".
  if (!def.folder.empty()) return def.root + def.folder;
  return sys::RemoveTrailingBackslash(def.root);
}

std::string DefinedDriveNote(std::string_view defined_drive, std::string_view volume_note) {
  return "#' DEFINED DRIVE ?=" + sys::UpperCase(defined_drive) + "   " + std::string(volume_note);
}

std::string DriveNotReadyNote(std::string_view root) {
  return "#-SKIPPED: Defined drive not ready: ?=" + std::string(root) + "  ";
}

std::string DriveNotReadyQuestion(std::string_view root) {
  return DriveNotReadyNote(root) + "\r\n\r\n" + "Skip and continue ?";
}

// backup_dir is taken as given; the other four values come from the system.
PathVariables GetPathVariables(const sys::DriveMap& drives, std::string_view backup_dir) {
  PathVariables vars;
  vars.mydocs = sys::GetDocumentsFolder(drives);
  vars.user = sys::GetProfileFolder(drives);
  vars.progfiles = sys::GetProgramFilesFolder();
  vars.computername = sys::GetComputerNameText();
  vars.backup = std::string(backup_dir);
  return vars;
}

bool ReplacePathVariables(std::string* line, const PathVariables& vars) {
  const std::pair<std::string_view, const std::string*> table[] = {
      {"%mydocs%", &vars.mydocs},
      {"%user%", &vars.user},
      {"%progfiles%", &vars.progfiles},
      {"%computername%", &vars.computername},
      {"%backup%", &vars.backup},
  };
  // The variables are replaced in table order on one copy, so an overflow at any step leaves the
  // line as it was.
  std::string result = *line;
  for (const auto& [name, value] : table) {
    if (*value == "?") continue;  // an empty value (no computer name) is replaced by nothing
    if (!ReplaceBounded(&result, name, *value, /*ignore_case=*/false)) return false;
  }
  *line = std::move(result);
  return true;
}

bool IsValidJobLine(std::string_view line) {
  // An arrow at unit 5 or later leaves room for a rooted source such as "C:\a" before it.
  const bool arrow = PosOf(line, ">") >= 5 || PosOf(line, "<") >= 5;
  // Rooted means "X:\" at units 2 and 3, or a leading "\\": "C:\A\*.* > D:\B" passes, "A\*.* >
  // D:\B" does not.
  const bool rooted = Chars(line, 2, 2) == ":\\" || StartsWith(line, "\\\\");
  return arrow && rooted;
}

std::string InvalidLineQuestion(std::string_view line) {
  return "Invalid batch line: \r\n\r\n" + std::string(line) + "\r\n\r\n" + "Skip and continue ?";
}

bool HasDefinedDriveCode(std::string_view line) { return line.find("?:") != npos; }

bool ReplaceDefinedDrive(std::string* line, std::string_view defined) {
  // A one-unit definition is a drive letter and gets a colon, so "E" turns "?:\Data" into
  // "E:\Data"; longer texts such as "E:" or "\\srv\share\" are used unchanged.
  const std::string with = sys::SpecLength(defined) == 1 ? std::string(defined) + ":" : std::string(defined);
  return ReplaceBounded(line, "?:", with, /*ignore_case=*/false);
}

}  // namespace korvu::batch
