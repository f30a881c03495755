// A run as root refuses to take its instructions from a file that another
// user could change (sys/root_trust.h): the settings file, batch lists and
// the data folder above them. Called where those files are loaded.
#pragma once

#include <string>
#include <string_view>

#include "sys/fs.h"

namespace korvu::app {

class Session;

// The text that refuses `path` (drive form), a `what` ("settings file",
// "batch list"), when the program runs as root and another user could
// change it; empty otherwise.
std::string RootRefusal(sys::Fs& fs, std::string_view what, std::string_view path);

// The settings file of `s` is refused as RootRefusal says: the refusal is
// kept in s.RefusedAsRoot, and true is returned.
bool RefuseSettingsAsRoot(Session& s);

}  // namespace korvu::app
