/*
 * Locks a job's target folder and writes a held or failed lock onto the to-do list.
 */
#include "app/job_lock.h"

#include "app/report.h"
#include "sys/network.h"

namespace korvu::app {

std::string TargetInUseText(std::string_view target) {
  return "Target in use by another Korvu run: " + std::string(target);
}

bool LockJobTarget(Session& s, std::string_view target, sys::TargetLock* lock) {
  std::string folder;
  // A target the drive map cannot place in POSIX form is not locked, and the job proceeds.
  if (!s.drives.ToPosix(target, &folder)) return true;
  switch (lock->Lock(folder)) {
    case sys::TargetLock::Status::kLocked:
      return true;
    case sys::TargetLock::Status::kInUse:
      AddTodoLine(s, "#-SKIPPED: " + TargetInUseText(target));
      ++s.run.Outcome.JobsSkipped;
      return false;
    case sys::TargetLock::Status::kFailed:
      // A failed lock leaves the switch for the warning below, and the job still goes on.
      break;
  }
  AddTodoLine(s, "#-WARNING: Target not locked against other runs (" + sys::ErrorMessageText(lock->error()) +
                     "): " + std::string(target));
  return true;
}

}  // namespace korvu::app
