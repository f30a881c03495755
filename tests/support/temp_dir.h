// A real temporary folder for a test, removed with everything in it when the
// test ends. Gives both the POSIX path and the drive form (through C:).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvu::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // POSIX path of the folder (no trailing slash).
  const std::string& path() const { return path_; }
  // POSIX path of a relative name inside it ('/' separated).
  std::string Posix(std::string_view rel) const;
  // Drive form of the folder or of a relative name inside it, through C:
  // ("C:\tmp\korvu-XXXX\a\b" for "a/b").
  std::string Drive(std::string_view rel = {}) const;

  // Writes a file (creating parent folders) and optionally sets its
  // modification time (seconds since 1970, UTC).
  void WriteFile(std::string_view rel, std::string_view content, int64_t mtime = -1) const;
  std::string ReadFile(std::string_view rel) const;
  void MakeDir(std::string_view rel) const;
  bool Exists(std::string_view rel) const;

 private:
  std::string path_;
};

}  // namespace korvu::testing
