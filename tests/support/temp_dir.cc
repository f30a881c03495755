/*
 * Makes a uniquely named folder under the system temporary folder for one test and gives paths
 * inside it in POSIX and drive form. It also writes, reads and checks files there. On destruction
 * it makes each entry owner-accessible again, then removes the whole tree.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvu::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string base = fs::temp_directory_path().string() + "/korvu-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so the buffer itself becomes the path; on failure the
  // constructor throws instead of leaving path_ empty.
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must become writable to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are skipped because fs::permissions would follow them and change their targets.
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The error_code overloads keep the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string TempDir::Posix(std::string_view rel) const {
  if (rel.empty()) return path_;
  return path_ + "/" + std::string(rel);
}

std::string TempDir::Drive(std::string_view rel) const {
  // For path_ "/tmp/korvu-test-ab12cd" and rel "a/b" this gives "C:/tmp/korvu-test-ab12cd/a/b",
  // which the loop turns into "C:\tmp\korvu-test-ab12cd\a\b".
  std::string out = "C:" + path_;
  if (!rel.empty()) out += "/" + std::string(rel);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

void TempDir::WriteFile(std::string_view rel, std::string_view content, int64_t mtime) const {
  const std::string p = Posix(rel);
  fs::create_directories(fs::path(p).parent_path());
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // A negative mtime keeps the time the write left; otherwise both access and modification times
  // are set to it.
  if (mtime >= 0) {
    struct timeval tv[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    utimes(p.c_str(), tv);
  }
}

std::string TempDir::ReadFile(std::string_view rel) const {
  std::ifstream f(Posix(rel), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void TempDir::MakeDir(std::string_view rel) const { fs::create_directories(Posix(rel)); }

bool TempDir::Exists(std::string_view rel) const {
  struct stat st;
  // lstat, so a link whose target is gone still counts as existing.
  return lstat(Posix(rel).c_str(), &st) == 0;
}

}  // namespace korvu::testing
