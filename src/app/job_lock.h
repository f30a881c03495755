// The lock a job holds on its target folder while it previews and writes
// it, so that a second Korvu run on the same target (a timer run beside a
// window run) skips the job instead of copying everything a second time.
#pragma once

#include <string>
#include <string_view>

#include "app/session.h"
#include "sys/target_lock.h"

namespace korvu::app {

// "Target in use by another Korvu run: " + target.
std::string TargetInUseText(std::string_view target);

// Locks the job's target folder `target` (drive form) into `lock`. False
// when another run holds it: the to-do list then has "#-SKIPPED: " +
// TargetInUseText and the run's outcome counts a skipped job. A lock that
// cannot be made for another reason does not stop the job: the to-do list
// gets "#-WARNING: Target not locked against other runs (" + the system's
// reason + "): " + target (a warning, on stderr too) and the job goes on. A target the drive map
// cannot place is not locked.
bool LockJobTarget(Session& s, std::string_view target, sys::TargetLock* lock);

}  // namespace korvu::app
