#include "app/elevation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "sys/fs.h"
#include "sys/paths.h"

namespace korvu::app {
namespace {

// A program file the system is running cannot be opened for writing
// (ETXTBSY): the sharing violation of this platform.
bool IsAccessRefused(sys::Error err) { return err == EACCES || err == EPERM || err == ETXTBSY; }

void UacBox(Session& s, std::string_view text, Icon icon) {
  s.host.MessageBox(kUacCaption, text, Buttons::kOk, icon, Answer::kNone);
}

void OpenFailedBox(Session& s, std::string_view path, sys::Error err) {
  if (IsAccessRefused(err)) {
    UacBox(s,
           "Sharing violation / access denied : \r\n\r\n-Korvu must be closed before proceeding.   \r\n\r\n"
           "-Run this tool 'as Admin'\r\n\r\n" +
               std::string(path),
           Icon::kStop);
  } else {
    UacBox(s, "Unable to open / find: \r\n\r\n" + std::string(path), Icon::kNone);
  }
}

// Reads the last `max_bytes` bytes of an open file (all of a shorter one)
// in one read; *start receives their offset.
sys::Error ReadTail(sys::File& file, size_t max_bytes, std::string* tail, uint64_t* start) {
  uint64_t size = 0;
  if (const sys::Error err = file.Size(&size); err != 0) return err;
  *start = size > max_bytes ? size - max_bytes : 0;
  if (const sys::Error err = file.Seek(*start); err != 0) return err;
  tail->assign(static_cast<size_t>(size - *start), '\0');
  size_t got = 0;
  if (const sys::Error err = file.Read(tail->data(), tail->size(), &got); err != 0) return err;
  tail->resize(got);
  return 0;
}

// The calendar fields of a time in DOS form: local time, seconds rounded
// down to an even number. Two times compare equal in DOS form exactly when
// these agree.
struct DosFields {
  int year, month, day, hour, minute, second;
  bool operator==(const DosFields&) const = default;
};

DosFields DosForm(int64_t ns) {
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  int64_t seconds = ns / kNsPerSecond;
  if (ns % kNsPerSecond < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) local = std::tm{};
  return {local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec - local.tm_sec % 2};
}

bool ExistingFile(Session& s, std::string_view path, int64_t* mtime_ns) {
  sys::DirEntry entry;
  if (s.fs.Stat(path, &entry) != 0 || entry.kind != sys::EntryKind::kFile) return false;
  *mtime_ns = entry.mtime_ns;
  return true;
}

}  // namespace

bool IsUserAdmin() { return IsUserAdmin(geteuid()); }

bool IsUserAdmin(uid_t euid) { return euid == 0; }

int PatchFileTail(Session& s, std::string_view path, std::string_view search_text, std::string_view replace_text) {
  // Opening for writing first tells a refused or busy file apart, as an
  // open for reading and writing would.
  std::unique_ptr<sys::File> writer;
  sys::Error err = s.fs.OpenWrite(path, sys::OpenMode::kExisting, &writer);
  std::unique_ptr<sys::File> reader;
  if (err == 0) err = s.fs.OpenRead(path, &reader);
  if (err != 0) {
    OpenFailedBox(s, path, err);
    return -1;
  }
  if (search_text.empty() || search_text.size() != replace_text.size()) return 0;

  std::string tail;
  uint64_t tail_start = 0;
  if (ReadTail(*reader, kPatchTailBytes, &tail, &tail_start) != 0) return 0;
  (void)reader->Close();  // only read: a close error loses nothing
  // The occurrence nearest to the end, including one that ends with the
  // file's last byte.
  const size_t at = std::string_view(tail).rfind(search_text);
  if (at == std::string_view::npos) return 0;
  if (writer->Seek(tail_start + at) != 0) return 0;
  if (writer->Write(replace_text.data(), replace_text.size()) != 0) return 0;
  if (writer->Close() != 0) return 0;
  return 1;
}

std::string NonElevatedCopyPath(std::string_view program_path) {
  const size_t name_start = program_path.size() - sys::ExtractFileName(program_path).size();
  const size_t dot = program_path.rfind('.');
  std::string out(program_path);
  if (dot == std::string_view::npos || dot <= name_start) {
    out += 'A';
  } else {
    out.insert(dot, "A");
  }
  return out;
}

int MakeNonElevatedCopy(Session& s, std::string_view program_path) {
  const std::string copy_path = NonElevatedCopyPath(program_path);
  // A hidden name beside the copy, which does not contain the copy's path.
  const std::string temp_path =
      sys::AddTrailingBackslash(sys::ExtractFileDir(copy_path)) + "." + sys::ExtractFileName(copy_path) + ".new";
  // Left over from an interrupted run, if any; usually nothing is there.
  (void)s.fs.DeleteFile(temp_path);

  int result = -2;
  uint32_t mode = 0;
  sys::Error err = s.fs.CopyData(program_path, temp_path, {});
  if (err == 0) err = s.fs.GetMode(program_path, &mode);
  // Owner-writable ("plain archive"), executable like the program; set-id
  // bits are not carried over.
  if (err == 0) err = s.fs.SetMode(temp_path, (mode & 0777) | 0200);
  if (err == 0) err = s.fs.Rename(temp_path, copy_path, true);
  if (err != 0) {
    (void)s.fs.DeleteFile(temp_path);  // cleanup; the result code reports the failure
  } else {
    result = PatchFileTail(s, copy_path, kHighestAvailableText, kAsInvokerText);
  }

  if (result == 1) {
    sys::FileTimes times;
    // The copy works whatever its date: a failure to date it is not reported.
    if (s.fs.GetTimes(program_path, &times) == 0) {
      (void)s.fs.SetTimes(copy_path, sys::kTimeOmit, times.write_ns);
    }
    UacBox(s,
           std::string("AskElevation=") + "0" + "\r\n\r\n" + "File created: " + "\r\n\r\n" + copy_path + "   ",
           Icon::kInformation);
    return 1;
  }
  UacBox(s, "File not done. \r\n\r\nError code: " + std::to_string(result), Icon::kStop);
  if (result != -2) (void)s.fs.DeleteFile(copy_path);  // cleanup; `result` is reported
  return result;
}

bool NonElevatedCopyWarning(Session& s, std::string_view program_path) {
  int64_t program_ns = 0;
  int64_t copy_ns = 0;
  if (!ExistingFile(s, program_path, &program_ns)) return false;
  if (!ExistingFile(s, NonElevatedCopyPath(program_path), &copy_ns)) return false;
  return !(DosForm(program_ns) == DosForm(copy_ns));
}

namespace {

// What the window needs to reach the user's display, and nothing else: a
// platform plug-in of the user's choosing could have the root window
// listen on the network, and root has no business in the user's runtime
// folder.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};

bool IsDisplayVariable(std::string_view name) {
  return std::find(std::begin(kDisplayVariables), std::end(kDisplayVariables), name) != std::end(kDisplayVariables);
}

}  // namespace

Environment GuiEnvironment() {
  Environment env;
  for (const char* name : kDisplayVariables) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') env[name] = value;
  }
  // A Wayland socket named relative to the runtime folder is named in full,
  // so that the runtime folder itself need not be handed on.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const auto wayland = env.find("WAYLAND_DISPLAY");
  if (wayland != env.end() && wayland->second.front() != '/') {
    if (runtime != nullptr && *runtime == '/') {
      wayland->second = std::string(runtime) + "/" + wayland->second;
    } else {
      env.erase(wayland);
    }
  }
  const char* home = std::getenv("HOME");
  if (env.count("XAUTHORITY") == 0 && env.count("DISPLAY") > 0 && home != nullptr && *home == '/') {
    const std::string cookie = std::string(home) + "/.Xauthority";
    std::error_code ec;
    if (std::filesystem::is_regular_file(cookie, ec)) env["XAUTHORITY"] = cookie;
  }
  return env;
}

std::vector<std::string> ElevateArgv(std::string_view program_posix, std::string_view batch_posix,
                                     const Environment& env, std::string_view data_dir_posix) {
  if (program_posix.empty() || program_posix.front() != '/') return {};
  if (program_posix.find('=') != std::string_view::npos) return {};
  std::vector<std::string> argv = {"setsid", "--fork", "--wait", "pkexec", "/usr/bin/env"};
  for (const auto& [name, value] : env) {
    if (!IsDisplayVariable(name) || value.empty()) continue;
    argv.push_back(name + "=" + value);
  }
  argv.emplace_back(program_posix);
  if (!data_dir_posix.empty() && data_dir_posix.front() == '/') argv.push_back("--data-dir=" + std::string(data_dir_posix));
  if (!batch_posix.empty()) {
    std::string batch(batch_posix);
    if (batch.front() != '/') {
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(batch, ec);
      if (ec || absolute.string().empty() || absolute.string().front() != '/') return {};
      batch = absolute.string();
    }
    argv.push_back(std::move(batch));
  }
  return argv;
}

bool RestartElevated(Session& s, std::string_view program_posix) {
  std::string batch;
  if (!s.locations.CurrentBatchPath.empty()) batch = s.fs.RealPath(s.locations.CurrentBatchPath);
  const std::string data_dir = s.fs.RealPath(s.locations.DataDir);
  const std::vector<std::string> argv = ElevateArgv(program_posix, batch, GuiEnvironment(), data_dir);
  if (argv.empty()) return false;
  return s.host.Launch(argv);
}

}  // namespace korvu::app
