// What a run as root takes its instructions from (the settings file, batch
// lists, the data folder) must be root's alone: a file that another user
// can change, or replace through a folder they can write to, would steer
// what root copies, deletes and overwrites. Refused as ssh refuses a key
// file that others can write.
#pragma once

#include <string>

namespace korvu::sys {

// The effective user is root.
bool RunningAsRoot();

// Why another user could change POSIX path `posix`: the entry itself when
// it exists, every folder above it, every link on the way and the folders
// a link leads through. Empty when nobody but the owners it trusts can:
// root, the running user and the user who asked for root through pkexec
// (PKEXEC_UID), who gains nothing. A folder that others may write to is
// safe only with the sticky bit (others cannot replace what is in it).
std::string WhyOthersCanChange(const std::string& posix);

}  // namespace korvu::sys
