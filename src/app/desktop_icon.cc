/*
 * Writes a desktop-entry launcher for an absolute POSIX program path into the desktop folder.
 * DesktopEntryText builds the keys, quoting the program with QuoteDesktopExecArg first and then
 * escaping it with EscapeDesktopString. MakeDesktopIcon checks the path and resolves the folder
 * and the drive-form name. It then writes a hidden temporary file beside the target, sets mode
 * 0755 and renames it over the target. If any step fails, it deletes the temporary file.
 */
#include "app/desktop_icon.h"

#include <cerrno>
#include <memory>
#include <string>

#include "sys/drive_map.h"
#include "sys/special_folders.h"
#include "sys/utf.h"

namespace korvu::app {
namespace {

constexpr std::string_view kLauncherExtension = ".desktop";

// The text after the last "/" of a POSIX path.
std::string_view PosixName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view PosixFolder(std::string_view path) {
  const size_t slash = path.rfind('/');
  // A bare name with no slash has no folder, so Path= is left empty.
  if (slash == std::string_view::npos) return {};
  // A program at the root ("/korvu") gives "/" rather than an empty folder.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

sys::Error WriteWhole(sys::Fs& fs, std::string_view path, std::string_view text) {
  std::unique_ptr<sys::File> file;
  if (const sys::Error err = fs.OpenWrite(path, sys::OpenMode::kTruncate, &file); err != 0) return err;
  const sys::Error err = file->Write(text.data(), text.size());
  const sys::Error close_err = file->Close();
  // The file is closed even after a failed write; the write's error takes precedence over the
  // close's.
  return err != 0 ? err : close_err;
}

}  // namespace

std::string QuoteDesktopExecArg(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    // For a$b the result is "a\$b". A % is doubled so that the launcher does not read it as a
    // field code.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string EscapeDesktopString(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DesktopEntryText(std::string_view program_posix) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Korvu\n";
  text += "Comment=Back up and synchronise folders\n";
  // %f: a file dropped on the launcher is handed over as the first parameter.
  text += "Exec=" + EscapeDesktopString(QuoteDesktopExecArg(program_posix)) + " %f\n";
  text += "Path=" + EscapeDesktopString(PosixFolder(program_posix)) + "\n";
  text += "Icon=korvu\n";
  text += "Terminal=false\n";
  text += "Categories=Utility;Archiving;\n";
  return text;
}

sys::Error MakeDesktopIcon(Session& s, std::string_view program_posix, bool remove) {
  if (program_posix.empty() || program_posix.front() != '/' || PosixName(program_posix).empty()) return EINVAL;
  if (!sys::IsValidUtf8(program_posix)) return EILSEQ;
  const std::string desktop = sys::GetDesktopFolder(s.drives);
  // A folder result of "?" is treated as no desktop folder.
  if (desktop == "?") return ENOENT;
  const std::string name = sys::DriveMap::NameToDrive(PosixName(program_posix)) + std::string(kLauncherExtension);
  const std::string path = desktop + "\\" + name;
  // Removal skips creating the folder and writing; the delete's status is returned as is.
  if (remove) return s.fs.DeleteFile(path);

  if (const sys::Error err = s.fs.CreateDirs(desktop); err != 0) return err;
  // The temporary file sits in the same folder as the target, and its leading dot hides it, so a
  // half-written launcher never carries the final name.
  const std::string temp_path = desktop + "\\." + name + ".new";
  sys::Error err = WriteWhole(s.fs, temp_path, DesktopEntryText(program_posix));
  if (err == 0) err = s.fs.SetMode(temp_path, 0755);
  // The true argument lets the rename replace a launcher already there.
  if (err == 0) err = s.fs.Rename(temp_path, path, true);
  if (err != 0) (void)s.fs.DeleteFile(temp_path);  // cleanup; `err` is what is reported
  return err;
}

}  // namespace korvu::app
