// libFuzzer target for the batch list reader and the line handling of a
// batch run: arbitrary bytes are decoded as a batch file, and every line
// goes through the same steps, in the same order, as in a run (kinds,
// definitions, drive names, variables, the defined drive, the job line),
// without a disk or a question. The first byte chooses the run's switches.
// Besides crashes and sanitizer reports it checks the promises the steps
// make: bounded line lengths, decoded settings in range, lossless encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_file.h"
#include "batch/batch_line.h"
#include "batch/job_line.h"
#include "model/job_settings.h"
#include "sys/utf.h"

namespace {

using namespace korvu;

// Aborts with the failed condition's text and its source line, so libFuzzer keeps the input as a
// crash; the do-while(0) wrapper makes the macro one statement, usable after an unbraced if.
#define FUZZ_CHECK(cond)                                         \
  do {                                                           \
    if (!(cond)) {                                               \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
      std::abort();                                              \
    }                                                            \
  } while (0)

// Drive names in NAME=letter form for ReplaceDriveNames: one name holds a space, one is empty and
// one begins with non-ASCII bytes, so the lookup meets each of these shapes.
const std::vector<std::string> kDriveTable = {"SYSTEM=C", "BACKUP DISK=E", "=F", "\xC3\x84RGER=G", "DATA=H"};

// Fixed path variables for ReplacePathVariables; because the backup value contains its own
// reference, a substitution can put a variable back into the line, and the length checks after
// that step bound the result.
batch::PathVariables Variables() {
  batch::PathVariables vars;
  vars.mydocs = "C:\\home\\ann\\Documents";
  vars.user = "C:\\home\\ann";
  vars.progfiles = "?";
  vars.computername = "box";
  vars.backup = "C:\\home\\ann\\%backup%";  // a value holding its own name
  return vars;
}

// True for a share prefix of two backslashes; otherwise the first UTF-8 character (one or more
// bytes) is decoded and a colon must follow it, so "C:\x" gives pos 1 and path[1] == ':'. An empty
// path returns false before anything is decoded.
bool BeginsWithDriveOrShare(std::string_view path) {
  if (path.substr(0, 2) == "\\\\") return true;
  size_t pos = 0;
  if (path.empty()) return false;
  sys::DecodeUtf8(path, &pos);
  return pos < path.size() && path[pos] == ':';
}

// The settings a decoded job may hold.
void CheckSettings(const model::JobSettings& job) {
  // Each check is a range the decoders must keep, whatever text they are given; for example
  // Bidirectional must be set exactly when Mode is 'U'.
  FUZZ_CHECK(model::ModeIndex(job.Mode) >= 0);
  FUZZ_CHECK(job.Bidirectional == (job.Mode == 'U'));
  FUZZ_CHECK(job.DirDateNameFormat >= 1 && job.DirDateNameFormat <= 6);
  FUZZ_CHECK(job.VersionMarker == '@' || (job.VersionMarker >= '1' && job.VersionMarker <= '6'));
  FUZZ_CHECK(job.DelSource >= 0 && job.DelSource <= 2);
  FUZZ_CHECK(!(job.KeepOldVersion && job.KeepInNewDir));
  FUZZ_CHECK(!job.DateFilter || !job.DateFrom.empty());
  FUZZ_CHECK(!job.SizeFilter || (!job.SizeFromKB.empty() && !job.SizeToKB.empty()));
}

// The steps of a job line one by one, on whatever text they get.
void ExerciseSteps(const std::string& line) {
  std::string paths;
  std::string options;
  // Both parts are taken from the line, so neither may come out longer than it.
  batch::SplitOptions(line, &paths, &options);
  FUZZ_CHECK(paths.size() <= line.size() && options.size() <= line.size());
  batch::AsksBeforeProcessing(options);
  const std::string expanded = batch::ExpandTargetShortcut(paths);
  // Expansion may grow the paths, but only to at most three times their length plus 8 bytes;
  // reversing must keep the length exactly.
  FUZZ_CHECK(expanded.size() <= 3 * paths.size() + 8);
  const std::string reversed = batch::ReverseDirection(expanded);
  FUZZ_CHECK(reversed.size() == expanded.size());
  const std::string forward = batch::TurnBackwardForm(reversed);
  FUZZ_CHECK(forward.size() <= reversed.size() + 8);
  if (batch::HasForwardArrow(forward)) {
    const batch::JobPaths split = batch::SplitJobPaths(forward);
    batch::CheckMaskNote(split.mask);
    batch::JobPathsValid(split);
  }
  model::JobSettings job;
  batch::ResetFilters(job);
  batch::OptionsInfo info;
  std::string error;
  if (batch::DecodeOptions(options, "01.02.2024", &job, &info, &error) == batch::JobLineError::kNone) {
    CheckSettings(job);
  } else {
    FUZZ_CHECK(!error.empty());
  }
}

// Bits of flags: 1 starts in reverse, 2 jumps over segments, 4 runs ExerciseSteps on each job
// line, 8 lets a drive definition set the defined drive.
void RunLines(const std::vector<std::string>& lines, uint8_t flags) {
  batch::LineDefinitions defs;
  std::string defined;
  bool reverse = (flags & 1) != 0;
  const batch::PathVariables vars = Variables();

  for (size_t i = 0; i < lines.size(); ++i) {
    // The prepared line must hold no tab and must neither begin nor end with a byte at or below
    // 0x20.
    std::string line = batch::PrepareLine(lines[i]);
    FUZZ_CHECK(line.find('\t') == std::string::npos);
    FUZZ_CHECK(line.empty() || (static_cast<unsigned char>(line.front()) > 0x20 &&
                                static_cast<unsigned char>(line.back()) > 0x20));
    switch (batch::ClassifyLine(line)) {
      case batch::LineKind::kTooLong:
        FUZZ_CHECK(line.size() > batch::kMaxLineBytes);
        batch::TooLongLineNote(line);
        continue;
      case batch::LineKind::kReverse:
        batch::ReverseNote(line);
        reverse = true;
        continue;
      case batch::LineKind::kStop:
        batch::StopNote(line);
        return;
      case batch::LineKind::kSegmentStart: {
        batch::SegmentQuestion(line);
        // The skip target must lie in [i, size); with bit 2 set the loop resumes there, and its
        // ++i moves past it.
        const batch::SegmentSkip skip = batch::SkipSegment(lines, i);
        FUZZ_CHECK(skip.index >= i && skip.index < lines.size());
        if (flags & 2) i = skip.index;
        continue;
      }
      case batch::LineKind::kNote:
      case batch::LineKind::kSegmentEnd:
      case batch::LineKind::kComment:
      case batch::LineKind::kEmpty:
        continue;
      default:
        break;
    }
    if (flags & 4) ExerciseSteps(line);

    std::string note;
    // The steps run in the same order as in a run, and a false result drops the line; the length
    // is checked again after each step that can grow it.
    if (batch::TakeReplaceDefinition(line, &defs, &note)) continue;
    if (!batch::ApplyReplacePairs(&line, defs)) continue;
    FUZZ_CHECK(line.size() <= batch::kMaxLineBytes);
    if (batch::TakeSwapDefinition(line, &defs, &note)) continue;
    if (!batch::ApplySwapPair(&line, defs)) continue;
    if (!batch::ReplaceProgramDrive(&line, "E:")) continue;
    FUZZ_CHECK(line.size() <= batch::kMaxLineBytes);
    if (batch::ReplaceDriveNames(&line, kDriveTable, &note) != batch::DriveNameResult::kOk) continue;
    FUZZ_CHECK(line.find('|') == std::string::npos && line.size() <= batch::kMaxLineBytes);
    // A conditional definition counts only while no drive is defined; removing its first character
    // turns it into a plain definition.
    if (batch::IsConditionalDriveDefinition(line)) {
      if (!defined.empty()) continue;
      line.erase(0, 1);
    }
    if (batch::IsDriveDefinition(line)) {
      const batch::DriveDefinition def = batch::ParseDriveDefinition(line);
      // With bit 8 clear, defined stays empty, so later conditional definitions are still taken.
      if (flags & 8) defined = batch::DefinedDrive(def);
      batch::DefinedDriveNote(defined, "[LABEL]");
      continue;
    }
    if (!batch::ReplacePathVariables(&line, vars)) continue;
    FUZZ_CHECK(line.size() <= batch::kMaxLineBytes);
    if (!batch::IsValidJobLine(line)) continue;
    if (batch::HasDefinedDriveCode(line)) {
      // When no drive is defined, a placeholder value lets ReplaceDefinedDrive still run.
      if (defined.empty()) defined = "k";
      if (!batch::ReplaceDefinedDrive(&line, defined)) continue;
      FUZZ_CHECK(line.size() <= batch::kMaxLineBytes);
    }

    model::JobSettings job;
    batch::ResetFilters(job);
    // The decoded job starts from a format inside the 1..6 range that CheckSettings demands.
    job.DirDateNameFormat = 1;
    batch::JobLine out;
    std::string error;
    const batch::JobLineError result = batch::DecodeJobLine(line, reverse, "01.02.2024", &job, &out, &error);
    if (result == batch::JobLineError::kNone) {
      CheckSettings(job);
      FUZZ_CHECK(BeginsWithDriveOrShare(job.SourceDir));
      // A target may also be the "(nul)" form instead of a drive or share.
      FUZZ_CHECK(BeginsWithDriveOrShare(job.TargetDir) || job.TargetDir == "(nul)");
      FUZZ_CHECK(!job.IncludeSourcePath);
    } else {
      FUZZ_CHECK(!error.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without at least one byte there is no flags byte to read, so the input is skipped.
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  batch::BatchText text;
  std::string error;
  // The only failure allowed is kBinary, and it must come with a message.
  const batch::BatchFileStatus status = batch::DecodeBatchText(bytes, "fuzz.bal", &text, &error);
  if (status != batch::BatchFileStatus::kOk) {
    FUZZ_CHECK(status == batch::BatchFileStatus::kBinary && !error.empty());
    return 0;
  }
  for (const std::string& line : text.lines) {
    FUZZ_CHECK(sys::IsValidUtf8(line));
    FUZZ_CHECK(line.find('\n') == std::string::npos);
  }

  // Saving in the encoding found, or as Unicode, reads back as the same lines.
  const batch::BatchSaveEncoding choice = (flags & 16) ? batch::BatchSaveEncoding::kUnicode : batch::BatchSaveEncoding::kDefault;
  // Bit 16 chooses between saving as Unicode and the default encoding; SaveEncodingOf reports the
  // encoding the text is actually written in, which the reread must then report.
  const sys::TextEncoding saved_as = batch::SaveEncodingOf(choice, text.encoding);
  const std::string saved = batch::EncodeBatchText(text.lines, choice, text.encoding);
  // Without a mark, a first line that begins with U+FEFF would read back as a mark.
  const bool mark_ambiguous = saved_as == sys::TextEncoding::kAnsi && saved.substr(0, 3) == "\xEF\xBB\xBF";
  // The round trip is checked only when sys::AnsiIsUtf8() holds and the saved text does not begin
  // with bytes that would be read back as a mark.
  if (!mark_ambiguous && sys::AnsiIsUtf8()) {
    batch::BatchText again;
    FUZZ_CHECK(batch::DecodeBatchText(saved, "fuzz.bal", &again, nullptr) == batch::BatchFileStatus::kOk);
    FUZZ_CHECK(again.lines == text.lines);
    FUZZ_CHECK(again.encoding == saved_as);
  }

  // The line steps run on the decoded lines whether or not the round trip was checked.
  RunLines(text.lines, flags);
  return 0;
}
