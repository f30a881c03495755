// Writing a whole file by POSIX path without ever writing through what is
// at its name: for files a run may write as root in folders that other
// users can reach (the files that --todo-out and --report-out name).
#pragma once

#include <string>
#include <string_view>

#include "sys/fs.h"

namespace korvu::sys {

// Writes `bytes` to a new file beside `posix` (O_EXCL|O_NOFOLLOW, a name
// nobody can guess), flushes it and renames it over `posix`: a link or
// file there is replaced, never written through. An existing regular
// file's permission bits are kept. errno on failure, and nothing is left.
[[nodiscard]] Error ReplaceFileContents(const std::string& posix, std::string_view bytes);

}  // namespace korvu::sys
