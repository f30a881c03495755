// The batch line builder: writes a job as one line of the batch language.
// The header form is what every preview writes first ("# == MODE - line ==");
// the line form is the job line that "Add to Batch", "Prw2Batch" and the
// simple tabs append to the batch editor.
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"
#include "model/job_settings.h"

namespace korvu::preview {

// What the line form reads besides the job: the Manual tab's two folders and
// the two builder options of the Options tab.
struct BatchLineSource {
  std::string left;             // the left folder list's folder (the source side)
  std::string right;            // the right folder list's folder (the target side)
  bool SubstSpecDirs = false;   // "Substitute Special dirs": shortcuts and path variables
  bool DrivesByName = false;    // "Specify Drives by name": |LABEL| instead of X:
};

inline constexpr std::string_view kInvalidMaskCharsWarning =
    "#-WARNING: Invalid chars in include/ exclude masks are ] [";

inline constexpr std::string_view kUnfitFolderWarning = "#-WARNING: Folder name cannot be written in a batch line: ";

// Builds the job line of `settings`. Both forms first tidy the filter texts
// of `settings` (trimmed and stored back; an empty include mask becomes
// "*.*"; an exclude mask holding "[" adds a warning line to the to-do list).
//
// Header form (`line_form` null): source and target are SourceDir and
// TargetDir. Appends the header "# == " + mode caption + " - " + line + " =="
// to the to-do list (the line's first TAB kept) and to the report (that TAB
// replaced by a blank), and returns the header as added to the to-do list.
// Nothing else in `settings` changes.
//
// Line form: source and target are line_form->left and ->right; the target
// may be shortened to a "\==" or "\=" shortcut, drives may be written by
// volume label and special folders by their path variables. Switches off
// NewFilesOnly/ExistingFilesOnly and NewDirsOnly/ExistingDirsOnly in
// `settings` when both of a pair are on. Returns the line with its first TAB
// replaced by a blank, ready for the batch editor; writes nothing else.
// A folder that the line would not read back as itself (it holds ">", "<",
// "|" or a code the interpreter replaces, ends in a blank, or ends like a
// target shortcut) makes the line a comment ("# " in front), so that it never
// runs on another folder, and adds the to-do line kUnfitFolderWarning + the
// folder.
std::string BuildBatchLine(app::Session& s, model::JobSettings& settings,
                           const BatchLineSource* line_form = nullptr);

}  // namespace korvu::preview
