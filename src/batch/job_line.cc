#include "batch/job_line.h"

#include "batch/batch_line.h"
#include "sys/locale_format.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::batch {

namespace {

constexpr size_t npos = std::string_view::npos;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// 1-based position in UTF-16 units of byte offset `at`; 0 for npos.
size_t PosAt(std::string_view text, size_t at) {
  return at == npos ? 0 : sys::SpecLength(text.substr(0, at)) + 1;
}

// The text from the 1-based character position `first` on.
std::string_view CharsFrom(std::string_view text, size_t first) {
  return text.substr(sys::ByteOffsetOfUnits(text, first - 1));
}

// "X:" (any first character, then ":") or "\\" at the start.
bool BeginsWithDriveOrShare(std::string_view path) {
  if (StartsWith(path, "\\\\")) return true;
  const size_t second = sys::ByteOffsetOfUnits(path, 1);
  return second > 0 && second < path.size() && path[second] == ':';
}

// The text from byte `open` up to the first of `stops` (or the end);
// *stop gets the offset of the character that ended it, npos at the end.
std::string ReadUntil(std::string_view text, size_t open, std::string_view stops, size_t* stop) {
  *stop = text.find_first_of(stops, open);
  return std::string(text.substr(open, *stop == npos ? npos : *stop - open));
}

bool IsVersionDigit(char c) { return c >= '1' && c <= '6'; }

// The date group "t=[from_to]": DateFilter off, then on with its bounds
// when the group is there. False for a group without "from".
bool ReadDateGroup(std::string_view options, std::string_view today, model::JobSettings* job,
                   OptionsInfo* info, std::string* error) {
  job->DateFilter = false;
  const size_t at = options.find("t=[");
  if (at == npos) return true;
  size_t stop = npos;
  const std::string from = ReadUntil(options, at + 3, "]_", &stop);
  if (from.empty()) {
    *error = "Skipped - No date given:  " + std::string(options);
    return false;
  }
  std::string to;
  if (stop != npos && options[stop] == '_') to = ReadUntil(options, stop + 1, "]", &stop);
  if (to.empty()) to = std::string(today);
  job->DateFilter = true;
  job->DateFrom = from;
  job->DateTo = to;
  info->filter_description += " #f.date=" + from + " - " + to;
  return true;
}

// The size group "z=[from-to]" in kB: SizeFilter off, then on with its
// bounds when the group is there. False unless both bounds are given.
bool ReadSizeGroup(std::string_view options, model::JobSettings* job, OptionsInfo* info, std::string* error) {
  job->SizeFilter = false;
  const size_t at = options.find("z=[");
  if (at == npos) return true;
  size_t stop = npos;
  const std::string from = ReadUntil(options, at + 3, "-]", &stop);
  std::string to;
  if (!from.empty() && stop != npos && options[stop] == '-') to = ReadUntil(options, stop + 1, "]", &stop);
  if (from.empty() || to.empty()) {
    *error = "Skipped - Invalid size on:  " + std::string(options);
    return false;
  }
  job->SizeFilter = true;
  job->SizeFromKB = from;
  job->SizeToKB = to;
  info->filter_description += " #f.size=" + from + " - " + to;
  return true;
}

// The mask groups "k=[...]", "f=[...]", "g=[...]": each value ends at the
// first "] " (the options carry one extra blank so the last group ends
// too) and is cut out of *options, so letters may follow it.
void CutMaskGroups(std::string* options, model::JobSettings* job, OptionsInfo* info) {
  options->push_back(' ');
  const struct {
    std::string_view marker;
    std::string model::JobSettings::*field;
    std::string_view description;
  } groups[] = {
      {"k=[", &model::JobSettings::ExcludeFileMasks, " #excl.files="},
      {"f=[", &model::JobSettings::IncludeDirMasks, " #incl.dirs="},
      {"g=[", &model::JobSettings::ExcludeDirMasks, " #excl.dirs="},
  };
  for (const auto& group : groups) {
    std::string value = sys::CutBetween(options, group.marker, "] ");
    if (!value.empty()) info->filter_description += std::string(group.description) + value;
    job->*group.field = std::move(value);
  }
}

// The shorthand letters: every "R" is "Ur"; a "b" turns the line
// bidirectional (it is removed, and the first "u" becomes "U", or "U" goes
// in front).
void ExpandShorthandLetters(std::string* options, model::JobSettings* job) {
  *options = sys::ReplaceAllCase("R", "Ur", *options);
  const size_t b = options->find('b');
  if (b == npos) return;
  job->Bidirectional = true;
  options->erase(b, 1);
  const size_t u = options->find('u');
  if (u != npos) {
    (*options)[u] = 'U';
  } else {
    options->insert(0, "U");
  }
}

// The letters part: the options up to the letter in front of the first
// remaining "=[" (a date or size group, which must stand after all letters).
std::string LettersPart(std::string_view options) {
  const size_t at = options.find("=[");
  if (at == npos) return std::string(options);
  const size_t keep = PosAt(options, at) >= 2 ? PosAt(options, at) - 2 : 0;
  return std::string(options.substr(0, sys::ByteOffsetOfUnits(options, keep)));
}

// The option letters s p q n r x h j (case matters; unknown ones are
// ignored). "j" only ever turns CopySysHidden on.
void SetLetterOptions(std::string_view letters, model::JobSettings* job) {
  auto has = [&](char c) { return letters.find(c) != npos; };
  job->IncludeSubdirs = has('s');
  job->ExistingDirsOnly = has('p');
  job->NewDirsOnly = has('q');
  job->NewFilesOnly = has('n');
  job->ExistingFilesOnly = has('r');
  job->DelSource = has('x') ? 1 : has('h') ? 2 : 0;
  if (has('j')) job->CopySysHidden = true;
}

// "v" (keep old versions beside) and "i" (in a separate folder, wins over
// "v"), and the version marker digit after the first "i" (or "v").
void SetVersionOptions(std::string letters, model::JobSettings* job, OptionsInfo* info) {
  const bool v = letters.find('v') != npos;
  const bool i = letters.find('i') != npos;
  if (v && i) info->notes.emplace_back("#-WARNING: Keep old version - not needed with 'Keep in new dir'!");
  job->KeepInNewDir = i;
  job->KeepOldVersion = v && !i;
  if (i && v) letters.erase(letters.find('v'), 1);
  size_t at = letters.find('i');
  if (at == npos) at = letters.find('v');
  job->VersionMarker = (at != npos && at + 1 < letters.size() && IsVersionDigit(letters[at + 1])) ? letters[at + 1] : '@';
}

// The mode: the first letter of "umcUedo" (in that order) that occurs,
// else Update; SelectMode sets Bidirectional exactly for Synchronize.
char ModeFromLetters(std::string_view letters) {
  for (const char letter : model::kModeLetters) {
    if (letters.find(letter) != npos) return letter;
  }
  return 'u';
}

// The date-folder name format: the digit after the first "d" in mode "d"
// (1-6), else 1.
int DateFormatFromLetters(std::string_view letters, char mode) {
  if (mode != 'd') return 1;
  const size_t d = letters.find('d');
  if (d != npos && d + 1 < letters.size() && IsVersionDigit(letters[d + 1])) return letters[d + 1] - '0';
  return 1;
}

}  // namespace

void ResetFilters(model::JobSettings& job) { model::ResetFilterFields(job); }

std::string TodayShortDate(std::time_t now) {
  const std::tm day = sys::LocalTime(now);
  return sys::FormatShortDate(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
}

bool SplitOptions(std::string_view line, std::string* paths, std::string* options) {
  const size_t slash = line.find('/');
  if (PosAt(line, slash) < 4) {
    *paths = sys::Trim(line);
    options->clear();
    return false;
  }
  *paths = sys::Trim(line.substr(0, slash));
  std::string opts = sys::Trim(line.substr(slash + 1));
  const size_t comment = opts.find(" #");
  if (comment != npos) opts = sys::Trim(std::string_view(opts).substr(0, comment));
  *options = std::move(opts);
  return true;
}

bool AsksBeforeProcessing(std::string_view options) {
  const size_t y = options.find('y');
  return y != npos && y < options.find("=[");
}

std::string ProcessLineQuestion(std::string_view paths, std::string_view options) {
  return "Process line ?\r\n\r\n" + std::string(paths) + "   /" + std::string(options) + "   ";
}

std::string ExpandTargetShortcut(std::string_view paths) {
  size_t mark = paths.find('>');
  if (mark == npos) mark = paths.find('<');
  if (mark == npos || mark == 0) return std::string(paths);

  size_t shortcut = 0;
  for (const std::string_view s : {"\\===", "\\==", "\\="}) {
    if (EndsWith(paths, s)) {
      shortcut = s.size();
      break;
    }
  }
  if (shortcut == 0) return std::string(paths);

  // F: the left-hand side without its last component.
  const std::string left = sys::Trim(paths.substr(0, mark));
  const size_t last = left.rfind('\\');
  if (last == npos || last == 0) return std::string(paths);
  const std::string_view f = std::string_view(left).substr(0, last);
  const bool network = StartsWith(f, "\\\\");

  std::string part;
  if (shortcut == 4) {  // "\===": one folder level named after the drive or server
    std::string_view head;
    std::string_view rest;
    if (network) {
      const std::string_view unc = f.substr(2);
      const size_t slash = unc.find('\\');
      head = unc.substr(0, slash);
      rest = slash == npos ? std::string_view() : unc.substr(slash + 1);
    } else {
      head = f.substr(0, sys::ByteOffsetOfUnits(f, 1));
      rest = CharsFrom(f, 4);
    }
    part = std::string(head) + "(#)";
    if (!rest.empty()) part += "\\" + std::string(rest);
  } else if (shortcut == 3) {  // "\==": the whole path of F
    part = std::string(network ? f.substr(2) : CharsFrom(f, 4));
  } else {  // "\=": the last folder of F
    part = sys::ExtractFileName(f);
  }

  std::string out(paths.substr(0, paths.size() - shortcut));
  if (!part.empty()) out += "\\" + part;
  return out;
}

JobLineError DecodeOptions(std::string_view options, std::string_view today, model::JobSettings* job,
                           OptionsInfo* info, std::string* error) {
  if (!ReadDateGroup(options, today, job, info, error)) return JobLineError::kNoDate;
  if (!ReadSizeGroup(options, job, info, error)) return JobLineError::kInvalidSize;
  std::string opts(options);
  CutMaskGroups(&opts, job, info);
  ExpandShorthandLetters(&opts, job);
  const std::string letters = LettersPart(opts);
  SetLetterOptions(letters, job);
  SetVersionOptions(letters, job, info);
  const char mode = ModeFromLetters(letters);
  model::SelectMode(*job, mode);
  job->DirDateNameFormat = DateFormatFromLetters(letters, mode);
  return JobLineError::kNone;
}

std::string FiltersNote(std::string_view filter_description) {
  return "# FILTERS:" + std::string(filter_description);
}

std::string ReverseDirection(std::string_view paths) {
  std::string out(paths);
  for (size_t i = sys::ByteOffsetOfUnits(paths, 3); i < out.size(); ++i) {
    if (out[i] == '>') {
      out[i] = '<';
    } else if (out[i] == '<') {
      out[i] = '>';
    }
  }
  return out;
}

std::string TurnBackwardForm(std::string_view paths) {
  const size_t lt = paths.find('<');
  if (PosAt(paths, lt) < 5 || paths.find('>') != npos) return std::string(paths);
  const std::string left = sys::Trim(paths.substr(0, lt));
  const std::string right = sys::Trim(paths.substr(lt + 1));
  const size_t last = left.rfind('\\');
  const std::string_view mask = last == npos ? std::string_view(left) : std::string_view(left).substr(last + 1);
  const std::string_view folder = last == npos ? std::string_view() : std::string_view(left).substr(0, last);
  return right + "\\" + std::string(mask) + " > " + std::string(folder);
}

bool HasForwardArrow(std::string_view paths) { return PosAt(paths, paths.find('>')) >= 5; }

std::string NoArrowMessage(std::string_view paths) {
  return "Skipped - Invalid batch line: \r\n\r\n" + std::string(paths);
}

JobPaths SplitJobPaths(std::string_view paths) {
  JobPaths out;
  const size_t gt = paths.find('>');
  out.source_side = sys::Trim(paths.substr(0, gt));
  out.target = gt == npos ? std::string() : sys::Trim(paths.substr(gt + 1));
  const size_t last = out.source_side.rfind('\\');
  if (last == npos) {
    out.mask = out.source_side;
  } else {
    out.source_dir = out.source_side.substr(0, last);
    out.mask = out.source_side.substr(last + 1);
  }
  return out;
}

std::string CheckMaskNote(std::string_view mask) {
  if (mask.find_first_of(".*") != npos) return {};
  return "#-WARNING: check mask(*.*): " + std::string(mask);
}

bool JobPathsValid(const JobPaths& paths) {
  return BeginsWithDriveOrShare(paths.source_dir) &&
         (BeginsWithDriveOrShare(paths.target) || paths.target == "(nul)");
}

std::string InvalidPathsMessage(std::string_view paths) {
  return "Invalid batch line paths  " + std::string(paths);
}

std::string CompleteDriveRoot(std::string_view folder) {
  if (sys::SpecLength(folder) == 2 && folder.back() == ':') return std::string(folder) + "\\";
  return std::string(folder);
}

JobLineError DecodeJobLine(std::string_view line, bool reverse, std::string_view today, model::JobSettings* job,
                           JobLine* out, std::string* error) {
  *out = JobLine();
  error->clear();
  job->IncludeSourcePath = false;
  if (!IsValidJobLine(line)) {
    *error = InvalidLineQuestion(line);
    return JobLineError::kInvalidLine;
  }
  const bool has_options = SplitOptions(line, &out->paths_part, &out->options_part);
  out->ask_before = has_options && AsksBeforeProcessing(out->options_part);
  out->paths_part = ExpandTargetShortcut(out->paths_part);

  OptionsInfo info;
  const JobLineError options_error = DecodeOptions(out->options_part, today, job, &info, error);
  out->filter_description = info.filter_description;
  out->notes = std::move(info.notes);
  if (options_error != JobLineError::kNone) return options_error;
  if (!out->filter_description.empty()) out->notes.push_back(FiltersNote(out->filter_description));

  if (reverse && job->Mode != 'e') out->paths_part = ReverseDirection(out->paths_part);
  out->paths_part = TurnBackwardForm(out->paths_part);
  if (!HasForwardArrow(out->paths_part)) {
    *error = NoArrowMessage(out->paths_part);
    return JobLineError::kNoArrow;
  }
  out->paths = SplitJobPaths(out->paths_part);
  job->IncludeFileMasks = out->paths.mask;
  std::string mask_note = CheckMaskNote(out->paths.mask);
  if (!mask_note.empty()) out->notes.push_back(std::move(mask_note));
  if (!JobPathsValid(out->paths)) {
    *error = InvalidPathsMessage(out->paths_part);
    return JobLineError::kInvalidPaths;
  }
  job->SourceDir = CompleteDriveRoot(out->paths.source_dir);
  job->TargetDir = CompleteDriveRoot(out->paths.target);
  return JobLineError::kNone;
}

}  // namespace korvu::batch
