#include "execute/durable_copies.h"

#include <algorithm>
#include <cerrno>

#include "execute/copy.h"

namespace korvu::execute {
namespace {

// Own times this close to the placeholder could not be told from it.
constexpr int64_t kPlaceholderMarginNs = int64_t{2} * 24 * 3600 * 1'000'000'000;

bool NearPlaceholder(int64_t ns) {
  const int64_t d = ns - kUnflushedCopyTimeNs;
  return d > -kPlaceholderMarginNs && d < kPlaceholderMarginNs;
}

}  // namespace

sys::Error DurableCopies::Hold(sys::NewFile& copy, Held* held) {
  *held = Held();
  int64_t access_ns = sys::kTimeOmit;
  int64_t write_ns = sys::kTimeOmit;
  if (copy.OwedTimes(&access_ns, &write_ns) && write_ns != sys::kTimeOmit) {
    if (!NearPlaceholder(write_ns)) {
      // Its own access time, or else its write time: one call sets both.
      held->owes_time = true;
      held->access_ns = access_ns != sys::kTimeOmit ? access_ns : write_ns;
      held->write_ns = write_ns;
      return 0;
    }
    // Too near the placeholder to tell apart: its own times now, and its
    // data on the disk before it takes its name.
    copy.OweTimes(sys::kTimeOmit);
    if (const sys::Error err = copy.SetTimes(access_ns, write_ns); err != 0) return err;
    return copy.Sync();
  }
  // Not dated through OweTimes (the date step left its time alone): the
  // time it has now is what it owes.
  copy.OweTimes(sys::kTimeOmit);
  sys::FileTimes times;
  sys::Error err = copy.GetTimes(&times);
  if (err == 0 && !NearPlaceholder(times.write_ns)) {
    // Both times: some file systems drop a time change that leaves one out.
    err = copy.SetTimes(times.access_ns, kUnflushedCopyTimeNs);
    if (err == 0) {
      held->owes_time = true;
      held->access_ns = times.access_ns;
      held->write_ns = times.write_ns;
      return 0;
    }
  }
  return copy.Sync();
}

void DurableCopies::Add(std::string_view target, const Held& held) {
  copies_.push_back(Copy{std::string(target), held, 0});
}

std::vector<std::pair<uint64_t, std::string>> DurableCopies::Volumes() {
  std::vector<std::pair<uint64_t, std::string>> volumes;
  std::string_view last_folder;
  uint64_t last_dev = 0;
  for (Copy& c : copies_) {
    const std::string_view folder = FolderOf(c.target);
    if (folder != last_folder) {
      sys::DirEntry entry;
      last_dev = fs_.Stat(folder, &entry) == 0 ? entry.dev : 0;
      last_folder = folder;
      const bool known = std::any_of(volumes.begin(), volumes.end(),
                                     [&](const auto& v) { return v.first == last_dev; });
      if (!known) volumes.emplace_back(last_dev, std::string(folder));
    }
    c.dev = last_dev;
  }
  return volumes;
}

void DurableCopies::GiveTimes(const std::vector<uint64_t>& failed, FlushResult* result) {
  for (const Copy& c : copies_) {
    if (!c.held.owes_time || std::find(failed.begin(), failed.end(), c.dev) != failed.end()) continue;
    const sys::Error err = fs_.SetTimes(c.target, c.held.access_ns, c.held.write_ns);
    // A copy that a later line of the run moved or replaced owes nothing.
    if (err != 0 && err != ENOENT) result->times.push_back(Failure{c.target, err});
  }
}

DurableCopies::FlushResult DurableCopies::Flush() {
  FlushResult result;
  if (copies_.empty()) return result;
  const std::vector<std::pair<uint64_t, std::string>> volumes = Volumes();
  std::vector<uint64_t> failed;
  for (const auto& [dev, folder] : volumes) {
    // A volume whose folder cannot be asked any more (unmounted meanwhile)
    // cannot be known to hold the copies.
    const sys::Error err = dev == 0 ? ENODEV : fs_.SyncVolume(folder);
    if (err == 0) continue;
    failed.push_back(dev);
    result.volumes.push_back(Failure{folder, err});
  }
  GiveTimes(failed, &result);
  // The times themselves: a run says it is done only when they are on the
  // disk too.
  for (const auto& [dev, folder] : volumes) {
    if (std::find(failed.begin(), failed.end(), dev) == failed.end()) static_cast<void>(fs_.SyncVolume(folder));
  }
  copies_.clear();
  return result;
}

}  // namespace korvu::execute
