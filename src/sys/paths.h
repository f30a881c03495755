// Path helpers over the drive form (C:\x, E:\x, \\server\share\x) and the
// drive queries the engines use. Lengths are counted as SpecLength counts
// them (UTF-16 code units). Nothing here throws or shows a message: a failed
// query answers false or an empty text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::sys {

// Appends one "\" unless the path is empty or already ends in "\".
std::string AddTrailingBackslash(std::string_view path);
// Removes one trailing "\" if there is one ("C:\" becomes "C:").
std::string RemoveTrailingBackslash(std::string_view path);

// The long-path form ("\\?\C:\x", "\\?\UNC\server\share\x") of a full name
// of 260 or more units; shorter names and names already in long form are
// returned unchanged.
std::string LongPathForm(std::string_view name);

// True when the folder exists (links followed). Paths of 256 units or more
// are tested in their long form.
bool DirExistsLong(Fs& fs, std::string_view dir);
// Creates every missing level of the folder chain (through the long form
// from 248 units on); true when the whole chain exists afterwards.
bool ForceDirsLong(Fs& fs, std::string_view dir);

// True when the volume of a drive root ("X:\", "X:") or network root
// ("\\server\share") answers. Other texts (a bare letter, a relative path)
// give false without any query. Never blocks on a dead network mount for
// more than a few seconds.
bool DriveReady(const DriveMap& drives, std::string_view root);

// The drive type text of a root: "3-fixed drive" etc.; the first character
// is the type code. A network root gives "4-..." when it resolves through
// the drive map, else "1-...".
std::string DriveTypeText(const DriveMap& drives, std::string_view root);
// Text of a drive type code 0-6; empty for any other code.
std::string DriveTypeTextOfCode(int code);

// Volume label of a drive letter ("d") or root ("D:\"), upper-cased (ASCII
// letters); empty for network paths and when unknown.
std::string VolumeLabelOf(const DriveMap& drives, std::string_view letter_or_root);

// The target path that holds the source path below `target_base`, with
// "(#)" after the drive letter or server name: C:\Data under E:\Backup gives
// E:\Backup\C(#)\Data; \\nas\docs\x gives E:\Backup\nas(#)\docs\x.
std::string TargetWithSourcePath(std::string_view source, std::string_view target_base);

// Right-aligns text to `columns` columns of the list's fixed-pitch font:
// blanks in front until it is `columns` units wide; longer texts are kept.
std::string PadLeftToWidth(std::string_view text, size_t columns);

// The name after the last "\" or ":" (the whole text when there is none).
std::string ExtractFileName(std::string_view path);
// The part before the last "\" or ":", without that "\" unless it follows
// the drive colon or another "\": "C:\a\b.txt" -> "C:\a", "C:\b.txt" ->
// "C:\", "\\srv\share\x" -> "\\srv\share", "b.txt" -> "".
std::string ExtractFileDir(std::string_view path);

}  // namespace korvu::sys
