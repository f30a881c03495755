/*
 * Tells whether stderr is systemd's journal stream by comparing the "DEVICE:INODE" in
 * JOURNAL_STREAM with fstat of stderr. Also gives the priority prefixes that problem lines and the
 * program's own errors carry there.
 */
#include "cli/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace korvu::cli {
namespace {

// Accepts only a whole, non-empty run of decimal digits. A sign, a blank, trailing text or a value
// beyond unsigned long long fails.
bool ReadNumber(std::string_view text, unsigned long long* value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool IsJournalStream(std::string_view journal_stream, unsigned long long device, unsigned long long inode) {
  // Splits at the first colon: "8:1234" gives device 8 and inode 1234. A second colon makes the
  // inode part fail to parse.
  const size_t colon = journal_stream.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long want_device = 0;
  unsigned long long want_inode = 0;
  return ReadNumber(journal_stream.substr(0, colon), &want_device) &&
         ReadNumber(journal_stream.substr(colon + 1), &want_inode) && want_device == device && want_inode == inode;
}

bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr || *stream == '\0') return false;
  struct stat st {};
  // If fstat fails (stderr closed), stderr does not count as the journal.
  if (::fstat(STDERR_FILENO, &st) != 0) return false;
  return IsJournalStream(stream, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
}

std::string_view ProblemPriority(std::string_view line) {
  // A line with "ERROR" anywhere in it gets "<3>"; every other line gets "<4>".
  return line.find("ERROR") != std::string_view::npos ? kErrorPriority : std::string_view("<4>");
}

void PrintError(std::string_view message) {
  // The environment and fstat are checked again on every call.
  const std::string_view prefix = StderrIsJournal() ? kErrorPriority : std::string_view();
  std::fprintf(stderr, "%.*skorvu-cli: %.*s\n", static_cast<int>(prefix.size()), prefix.data(),
               static_cast<int>(message.size()), message.data());
}

}  // namespace korvu::cli
