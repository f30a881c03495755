#include "preview/batch_line_builder.h"

#include <string_view>

#include "app/report.h"
#include "sys/paths.h"
#include "sys/special_folders.h"
#include "sys/text.h"
#include "sys/utf.h"

namespace korvu::preview {

namespace {

constexpr size_t npos = std::string::npos;

// Trims the filter texts, stores them back and gives an empty include mask
// its default. Adds the warning line for an exclude mask holding "[", which
// the batch language could not carry inside "k=[...]".
void TidyFilterTexts(app::Session& s, model::JobSettings& job) {
  for (std::string* text : {&job.IncludeFileMasks, &job.ExcludeFileMasks, &job.IncludeDirMasks,
                            &job.ExcludeDirMasks, &job.DateFrom, &job.DateTo, &job.SizeFromKB,
                            &job.SizeToKB}) {
    *text = sys::Trim(*text);
  }
  if (job.IncludeFileMasks.empty()) job.IncludeFileMasks = "*.*";
  if (job.ExcludeFileMasks.find('[') != npos) app::AddTodoLine(s, std::string(kInvalidMaskCharsWarning));
}

void UpperFirstLetter(std::string* path) {
  if (!path->empty() && (*path)[0] >= 'a' && (*path)[0] <= 'z') (*path)[0] = static_cast<char>((*path)[0] - 32);
}

// The text after the last backslash (the whole text when there is none).
std::string_view LastComponent(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == npos ? path : path.substr(slash + 1);
}

// Shortens the target T of source S to a "\==" or "\=" shortcut when the
// batch interpreter would expand the shortcut back to T exactly. S is longer
// than 3 characters.
std::string ShortenTarget(const std::string& src, const std::string& trg) {
  // P: S from its third character, the path behind "X:" (beginning "\").
  const std::string_view p = std::string_view(src).substr(sys::ByteOffsetOfUnits(src, 2));
  size_t match_length = 0;
  const size_t at = sys::FindNoCaseLength(trg, p, 0, &match_length);
  if (at != npos) {
    // 1-based position D of P in T; T must end where P ends.
    const long d = static_cast<long>(sys::SpecLength(std::string_view(trg).substr(0, at))) + 1;
    const long ends_at = static_cast<long>(sys::SpecLength(trg)) - static_cast<long>(sys::SpecLength(src)) + 3;
    if (d >= 3 && d == ends_at) return trg.substr(0, sys::ByteOffsetOfUnits(trg, static_cast<size_t>(d))) + "==";
  }
  const std::string_view src_last = LastComponent(src);
  const size_t trg_slash = trg.rfind('\\');
  if (trg_slash != npos && !src_last.empty() && sys::EqualsNoCase(src_last, LastComponent(trg))) {
    return trg.substr(0, trg_slash + 1) + "=";
  }
  return trg;
}

// Writes "X:" at the start of a path as "|LABEL|" when the volume has a label.
void DriveByName(const app::Session& s, std::string* path) {
  if (path->size() < 2 || (*path)[1] != ':') return;  // network paths have no label
  const std::string label = sys::VolumeLabelOf(s.drives, path->substr(0, 1));
  if (label.empty()) return;
  *path = sys::ReplaceFirstNoCase(path->substr(0, 2), "|" + label + "|", *path);
}

// Replaces the special folders by their path variables. The documents
// folder goes first because it may lie inside the profile folder.
std::string SubstituteSpecialFolders(app::Session& s, std::string line) {
  const std::pair<std::string, std::string_view> folders[] = {
      {sys::GetDocumentsFolder(s.drives), "%mydocs%"},
      {sys::GetProfileFolder(s.drives), "%user%"},
      {sys::GetProgramFilesFolder(), "%progfiles%"},
  };
  for (const auto& [folder, variable] : folders) {
    if (folder != "?" && !folder.empty()) line = sys::ReplaceAllNoCase(folder, variable, line);
  }
  const std::string& backup = s.locations.BackupDir;
  if (!backup.empty() && sys::DirExistsLong(s.fs, backup)) line = sys::ReplaceAllNoCase(backup, "%backup%", line);
  return line;
}

// Texts that the batch language reads as its own when they stand in a
// folder: the marks that part the two sides (the first one wins, and a
// reversed run swaps them all), the bars of a drive written by its label, and
// the codes the interpreter replaces.
constexpr std::string_view kGrammarTexts[] = {
    ">", "<", "|", "%:", "?:", "%mydocs%", "%user%", "%progfiles%", "%computername%", "%backup%",
};

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// True when a job line would not read `folder` back as itself: it holds a
// text of the grammar, ends in a blank or control character (each side is
// trimmed; a target shortcut ends the target with the source's last name),
// or ends like a target shortcut.
bool FolderDoesNotFitLine(std::string_view folder) {
  for (const std::string_view text : kGrammarTexts) {
    if (folder.find(text) != std::string_view::npos) return true;
  }
  return sys::TrimRightView(folder).size() != folder.size() || EndsWith(folder, "\\=") ||
         EndsWith(folder, "\\==") || EndsWith(folder, "\\===");
}

void AppendVersionLetter(std::string* line, char letter, char marker) {
  line->push_back(letter);
  if (marker != '@') line->push_back(marker);
}

// The folder of a line form that the line cannot carry (erasing writes no
// target); empty when both fit.
std::string UnfitFolder(const std::string& src, const std::string& trg, char mode) {
  if (FolderDoesNotFitLine(src)) return src;
  if (mode != 'e' && FolderDoesNotFitLine(trg)) return trg;
  return std::string();
}

// The mode switch ("/d1", "/m", ...). Erasing writes no target: the line
// is cut after the arrow that follows the masks (a POSIX folder name may
// itself hold " > ").
void AppendModeSwitch(std::string& line, char mode, int date_format) {
  switch (mode) {
    case 'd':
      line += "  /d" + std::to_string(date_format);
      break;
    case 'e': {
      const size_t arrow = line.find(" > ", line.find('\t'));
      if (arrow != npos) line.resize(arrow + 3);
      line += " (nul)  /e";
      break;
    }
    default:
      line += "  /";
      line.push_back(mode);
      break;
  }
}

// The option letters after the mode switch.
void AppendOptionLetters(std::string& line, const model::JobSettings& settings) {
  if (settings.NewFilesOnly) line += 'n';
  if (settings.ExistingFilesOnly) line += 'r';
  if (settings.IncludeSubdirs) line += 's';
  if (settings.DelSource == 1) line += 'x';
  if (settings.DelSource == 2) line += 'h';
  if (settings.ExistingDirsOnly) line += 'p';
  if (settings.NewDirsOnly) line += 'q';
  if (settings.CopySysHidden) line += 'j';
  if (settings.KeepOldVersion) AppendVersionLetter(&line, 'v', settings.VersionMarker);
  if (settings.KeepInNewDir) AppendVersionLetter(&line, 'i', settings.VersionMarker);
  if (settings.AskBefore) line += 'y';
}

// The filter fields: date and size ranges, masks.
void AppendFilterFields(std::string& line, const model::JobSettings& settings) {
  if (settings.DateFilter) line += " t=[" + settings.DateFrom + "_" + settings.DateTo + "]";
  if (settings.SizeFilter) line += " z=[" + settings.SizeFromKB + "-" + settings.SizeToKB + "]";
  if (!settings.ExcludeFileMasks.empty()) line += " k=[" + sys::UpperCase(settings.ExcludeFileMasks) + "]";
  if (!settings.IncludeDirMasks.empty()) line += " f=[" + sys::UpperCase(settings.IncludeDirMasks) + "]";
  if (!settings.ExcludeDirMasks.empty()) line += " g=[" + sys::UpperCase(settings.ExcludeDirMasks) + "]";
}

void BlankFirstTab(std::string& line) {
  const size_t tab = line.find('\t');
  if (tab != npos) line[tab] = ' ';
}

// The header form: to the to-do list with its tab, to the report without.
std::string WriteHeader(app::Session& s, char mode, const std::string& line) {
  std::string header = "# == ";
  header += model::ModeCaption(mode);
  header += " - " + line + " ==";
  app::AddTodoLine(s, header);
  std::string report_line = header;
  BlankFirstTab(report_line);
  app::AddReportLine(s, report_line);
  return header;
}

}  // namespace

std::string BuildBatchLine(app::Session& s, model::JobSettings& settings, const BatchLineSource* line_form) {
  TidyFilterTexts(s, settings);

  std::string src = line_form != nullptr ? line_form->left : settings.SourceDir;
  std::string trg = line_form != nullptr ? line_form->right : settings.TargetDir;
  UpperFirstLetter(&src);
  UpperFirstLetter(&trg);
  // A folder that the line cannot carry would be read back as another
  // folder: such a line is written as a comment, never as a job.
  const std::string unfit = line_form != nullptr ? UnfitFolder(src, trg, settings.Mode) : std::string();

  const bool subst = line_form != nullptr && line_form->SubstSpecDirs;
  if (settings.IncludeSourcePath) {
    trg = sys::AddTrailingBackslash(trg) + "===";
  } else if (subst && sys::SpecLength(src) > 3) {
    trg = ShortenTarget(src, trg);
  }

  if (line_form != nullptr && line_form->DrivesByName) {
    DriveByName(s, &src);
    DriveByName(s, &trg);
  }

  std::string line = sys::AddTrailingBackslash(src) + settings.IncludeFileMasks + "\t >  " + trg;
  if (subst) line = SubstituteSpecialFolders(s, std::move(line));

  const int date_format = settings.DirDateNameFormat == 0 ? 1 : settings.DirDateNameFormat;
  if (line_form != nullptr) settings.DirDateNameFormat = date_format;
  AppendModeSwitch(line, settings.Mode, date_format);

  // The line form switches off options that cancel each other.
  if (line_form != nullptr) {
    if (settings.NewFilesOnly && settings.ExistingFilesOnly) settings.NewFilesOnly = settings.ExistingFilesOnly = false;
    if (settings.NewDirsOnly && settings.ExistingDirsOnly) settings.NewDirsOnly = settings.ExistingDirsOnly = false;
  }
  AppendOptionLetters(line, settings);
  AppendFilterFields(line, settings);

  if (line_form == nullptr) return WriteHeader(s, settings.Mode, line);
  BlankFirstTab(line);
  if (!unfit.empty()) {
    app::AddTodoLine(s, std::string(kUnfitFolderWarning) + unfit);
    line.insert(0, "# ");
  }
  return line;
}

}  // namespace korvu::preview
