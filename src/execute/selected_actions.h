// Commands of the to-do list's pop-up menu that act directly on the files
// and folders behind selected lines: open, explore, properties, delete to
// the recycle bin and rename. They act on `s.todo`; `selected` is the list
// of selected line indexes in ascending order and `current` the focused
// line (-1 for none). A line that has been deleted is set to Disabled so
// that a later Execute passes it over. Apart from the path errors of path
// recovery ("ERROR getDirL: ", "ERROR getDirR: ") and of reading file
// information, nothing is written to the report: the commands speak
// through dialogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"

namespace korvu::execute {

// Title of the platform's confirmation dialog (the deletion questions).
inline constexpr std::string_view kConfirmTitle = "Confirm";
// Title of the platform's simple message dialog (the properties box).
inline constexpr std::string_view kMessageTitle = "Korvu";

enum class LineSide { kLeft, kRight };

// "+ Open Left Selected File" / "+ Open Right Selected File": opens the
// file of line `current` with the desktop's default program.
void OpenSelectedFile(app::Session& s, int current, LineSide side);

// The folder "[  Explore Left  Directory" shows for line `current`: a
// folder or label line ("[", "=", "$") gives its path, a file line ("+",
// "*") the folder of its file (with a trailing backslash); any other line,
// or no line, gives `fallback` (the active tab's source or target folder,
// empty on other tabs). A result that is not an existing folder is cut to
// its folder part. Empty when there is nothing to explore.
std::string ExploreFolderOf(app::Session& s, int current, LineSide side, std::string_view fallback);
// Shows that folder in the file manager (RunProgram "EXPLORER.EXE").
void ExploreSelectedDir(app::Session& s, int current, LineSide side, std::string_view fallback);

// "+ Files Properties": the text of the properties box of a "+" line, or
// empty for any other line. Writes "Wrong file date/ size for: " + name to
// the report when a file's information cannot be read.
std::string FilePropertiesText(app::Session& s, int current);
void ShowFileProperties(app::Session& s, int current);

// "+ Delete Left Selected Files ..." / "+ Delete Right Selected Files ...":
// after one question naming the number of selected lines, trashes the left
// (right) file of every selected "+" line, always into the recycle bin.
void DeleteSelectedFiles(app::Session& s, const std::vector<size_t>& selected, LineSide side);

// "[  Delete Left Selected Directories ...": trashes the left folder of
// every selected "[" line; a folder that is not empty is asked about
// (Yes, No, Cancel, All). Never touches a drive root.
void DeleteSelectedDirs(app::Session& s, const std::vector<size_t>& selected);

// "[  Rename Left Selected Directory ...": renames the left folder of a
// "[" or "=" line (and, when asked, the matching right folder), or the
// right folder of a "$" line. The to-do list is not changed.
void RenameSelectedDir(app::Session& s, int current);

}  // namespace korvu::execute
