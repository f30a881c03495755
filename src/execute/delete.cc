#include "execute/delete.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "execute/copy.h"
#include "execute/dos_time.h"
#include "sys/utf.h"

namespace korvu::execute {
namespace {

constexpr size_t kShredBlock = 32'768;

// The path without the long-path prefix ("\\?\C:\x" -> "C:\x",
// "\\?\UNC\srv\x" -> "\\srv\x"): what the length limits of the drive roots
// are counted on.
std::string PlainForm(std::string_view path) {
  if (path.substr(0, 8) == "\\\\?\\UNC\\") return "\\\\" + std::string(path.substr(8));
  if (path.substr(0, 4) == "\\\\?\\") return std::string(path.substr(4));
  return std::string(path);
}

std::string ChildPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

std::mt19937& Random() {
  static std::mt19937 generator(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  return generator;
}

}  // namespace

bool DeleteToRecycleBin(sys::Fs& fs, std::string_view path, bool use_recycle_bin) {
  if (sys::SpecLength(PlainForm(path)) < 4) return false;
  sys::DirEntry entry;
  if (fs.Stat(path, &entry) != 0) return false;
  if (use_recycle_bin) return fs.Trash(path) == 0;
  if (entry.IsDirectory() && !entry.is_link) return DeleteDirTree(fs, path, true, true);
  return fs.DeleteFile(path) == 0;
}

bool DeleteDirTree(sys::Fs& fs, std::string_view folder, bool include_special, bool recursive) {
  std::string dir(folder);
  while (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  if (sys::SpecLength(PlainForm(dir)) <= 4) return false;
  sys::DirEntry self;
  if (fs.Stat(dir, &self) != 0 || !self.IsDirectory()) return false;
  if (self.is_link) return fs.DeleteFile(dir) == 0;

  std::vector<sys::DirEntry> entries;
  if (fs.ListDir(dir, &entries) != 0) return false;
  for (const sys::DirEntry& e : entries) {
    const std::string child = ChildPath(dir, e.name);
    if (e.IsDirectory() && !e.is_link) {
      if (recursive) DeleteDirTree(fs, child, include_special, recursive);
      continue;
    }
    if (!include_special && (e.attributes & (sys::kAttrHidden | sys::kAttrSystem)) != 0) continue;
    (void)fs.DeleteFile(child);  // a file that stays makes RemoveDir below fail
  }
  return fs.RemoveDir(dir) == 0;
}

// The file has another name besides this one (a hard link): overwriting
// it would destroy data that name still shows. A file whose names cannot be
// counted counts as shared.
bool SharedWithOtherNames(sys::File& file) {
  sys::FileTimes times;
  return file.GetTimes(&times) != 0 || times.links > 1;
}

sys::Error ShredFile(app::Session& s, std::string_view path) {
  s.run.CopyStatus = kCopyNotDone;
  if (sys::SpecLength(path) >= 260) return ENAMETOOLONG;
  sys::DirEntry entry;
  if (const sys::Error err = s.fs.Stat(path, &entry); err != 0) return err;
  if (entry.kind != sys::EntryKind::kFile || entry.is_link) return EINVAL;

  // A fresh temporary name in the file's folder; a name that is taken is
  // drawn again rather than deleted (it would be somebody's file).
  std::uniform_int_distribution<int> number(100000, 999998);
  std::string temp;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string candidate =
        std::string(FolderOf(path)) + "\\$" + std::to_string(number(Random())) + ".tmp";
    sys::DirEntry taken;
    if (s.fs.Stat(candidate, &taken) != 0) {
      temp = candidate;
      break;
    }
  }
  if (temp.empty()) return EEXIST;
  if (const sys::Error err = s.fs.Rename(path, temp, /*replace=*/false); err != 0) return err;
  // A file that is not deleted gets its name back, so that it is seen as
  // still there. The rename's own outcome is judged by the caller, which
  // looks for a file under the name (none: the returned failure says why).
  const auto give_back = [&](sys::Error err) {
    static_cast<void>(s.fs.Rename(temp, path, /*replace=*/false));
    return err;
  };
  if (const sys::Error err = s.fs.SetReadOnly(temp, false); err != 0) return give_back(err);

  std::vector<unsigned char> block(kShredBlock);
  std::uniform_int_distribution<int> byte(0, 255);
  for (unsigned char& b : block) b = static_cast<unsigned char>(byte(Random()));
  const int64_t size = FileSize64(s.fs, temp);
  if (size < 0) return give_back(EIO);

  // Overwrite in place: truncating first would hand the old blocks back to
  // the file system with their data still on them.
  std::unique_ptr<sys::File> file;
  if (const sys::Error err = s.fs.OpenWrite(temp, sys::OpenMode::kExisting, &file); err != 0) return give_back(err);
  // Asked of the opened file itself: another name of it may have been made
  // since the look-up by name.
  if (SharedWithOtherNames(*file)) {
    static_cast<void>(file->Close());  // nothing was written
    if (const sys::Error err = s.fs.DeleteFile(temp); err != 0) return give_back(err);
    s.run.CopyStatus = kCopyOk;
    return EMLINK;
  }
  sys::Error failure = 0;
  int64_t written = 0;
  int64_t blocks = 0;
  while (written < size && failure == 0) {
    if (s.run.CopyStatus < 0) {
      failure = ECANCELED;
      break;
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(kShredBlock, size - written));
    failure = file->Write(block.data(), n);
    written += static_cast<int64_t>(n);
    if (++blocks % 160 == 0) s.host.PumpMessages();
  }
  // The data counts as overwritten only once it is on the disk.
  if (const sys::Error err = file->Sync(); failure == 0) failure = err;
  if (const sys::Error err = file->Close(); failure == 0) failure = err;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (const sys::Error err = s.fs.DeleteFile(temp); err != 0) return give_back(failure != 0 ? failure : err);
  s.run.CopyStatus = kCopyOk;
  return failure;
}

bool GetFileTimesLocal(sys::Fs& fs, std::string_view path, EntryTimes* times) {
  sys::FileTimes t;
  if (fs.GetTimes(path, &t) != 0) return false;
  times->creation_ns = t.change_ns;
  times->access_ns = t.access_ns;
  times->write_ns = t.write_ns;
  return true;
}

bool SetFileTimesLocal(sys::Fs& fs, std::string_view path, int64_t creation_ns, int64_t access_ns,
                       int64_t write_ns) {
  (void)creation_ns;
  const int64_t access = access_ns == sys::kTimeOmit ? sys::kTimeOmit : DosRoundNs(access_ns);
  const int64_t write = write_ns == sys::kTimeOmit ? sys::kTimeOmit : DosRoundNs(write_ns);
  return fs.SetTimes(path, access, write) == 0;
}

}  // namespace korvu::execute
