/*
 * Exercises the batch-list file layer on a real temporary folder through PosixFs: loading picks
 * the encoding from the file's mark or, without one, falls back to ANSI, and saving writes CR LF
 * lines in the encoding SaveEncodingOf chooses. A load reports a BatchFileStatus, replaces the
 * lines it is given, and on failure fills an error text that starts with a fixed message and holds
 * the path. Saves are run through FaultyFs to show that a failed open, write or rename leaves the
 * old content and no other entry in the folder.
 */
#include "batch/batch_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_line.h"
#include "support/faulty_fs.h"
#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::batch {
namespace {

using sys::TextEncoding;

// The bytes of a string literal that may hold NUL characters.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's closing NUL, so N - 1 keeps every byte including embedded NULs, where
  // the const char* constructor would stop at the first one.
  return std::string(literal, N - 1);
}

class BatchFileTest : public ::testing::Test {
 protected:
  // The drive form of a name in the temp folder, the form LoadBatchFile and SaveBatchFile are
  // passed.
  std::string Path(const char* name) const { return dir_.Drive(name); }
  // Names of every entry in the temp folder as the file layer lists them, used to show that no
  // temporary file is left behind.
  std::vector<std::string> Listing() {
    std::vector<sys::DirEntry> entries;
    EXPECT_EQ(fs_.ListDir(dir_.Drive(), &entries), 0);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }

  testing::TempDir dir_;
  sys::DriveMap drives_;
  // PosixFs is built over drives_, so drives_ must be declared first; members are constructed in
  // declaration order.
  sys::PosixFs fs_{drives_};
};

// Each encoding read by its mark and written back by the default save
// byte for byte; LF-only files are read too.
TEST_F(BatchFileTest, EncodingsRoundTrip) {
  // "A", "ü€", and G clef (U+1D11E, a surrogate pair in UTF-16).
  const std::vector<std::string> lines = {"A", "\xC3\xBC\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"utf8", std::string("\xEF\xBB\xBF" "A\r\n\xC3\xBC\xE2\x82\xAC\r\n\xF0\x9D\x84\x9E\r\n"), TextEncoding::kUtf8},
      {"utf16le",
       Bytes("\xFF\xFE" "A\0\r\0\n\0\xFC\0\xAC\x20\r\0\n\0\x34\xD8\x1E\xDD\r\0\n\0"),
       TextEncoding::kUtf16Le},
      {"utf16be",
       Bytes("\xFE\xFF" "\0A\0\r\0\n\0\xFC\x20\xAC\0\r\0\n\xD8\x34\xDD\x1E\0\r\0\n"),
       TextEncoding::kUtf16Be},
  };
  // Each byte string is written, loaded and saved again with kDefault and the detected encoding,
  // and must come back identical, mark and CR LF endings included.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile(c.name, c.bytes);
    BatchText text;
    std::string error;
    ASSERT_EQ(LoadBatchFile(fs_, Path(c.name), &text, &error), BatchFileStatus::kOk) << error;
    EXPECT_EQ(text.lines, lines);
    EXPECT_EQ(text.encoding, c.encoding);
    ASSERT_EQ(SaveBatchFile(fs_, Path(c.name), text.lines, BatchSaveEncoding::kDefault, text.encoding, &error),
              BatchFileStatus::kOk);
    EXPECT_EQ(dir_.ReadFile(c.name), c.bytes);
  }

  // Windows-1252 without a mark (not valid UTF-8), LF line ends.
  dir_.WriteFile("ansi", "A\n\xFC\x80\n");
  BatchText text;
  ASSERT_EQ(LoadBatchFile(fs_, Path("ansi"), &text, nullptr), BatchFileStatus::kOk);
  // Only the first two lines are present here, and the ANSI bytes load as the same UTF-8 text as
  // the marked files.
  EXPECT_EQ(text.lines, std::vector<std::string>(lines.begin(), lines.begin() + 2));
  EXPECT_EQ(text.encoding, TextEncoding::kAnsi);
  // Saved as ANSI (the locale's character set): no mark, CR LF, and it
  // reads back as the same lines.
  ASSERT_EQ(SaveBatchFile(fs_, Path("ansi"), text.lines, BatchSaveEncoding::kDefault, text.encoding, nullptr),
            BatchFileStatus::kOk);
  const std::string saved = dir_.ReadFile("ansi");
  // The expected bytes come from EncodeText on the UTF-8 text, so the comparison holds whatever
  // the locale's character set is.
  EXPECT_EQ(saved, sys::EncodeText("A\r\n\xC3\xBC\xE2\x82\xAC\r\n", TextEncoding::kAnsi, false));
  BatchText again;
  ASSERT_EQ(LoadBatchFile(fs_, Path("ansi"), &again, nullptr), BatchFileStatus::kOk);
  EXPECT_EQ(again.lines, text.lines);
}

TEST_F(BatchFileTest, SaveEncodingChoices) {
  const std::vector<std::string> lines = {"# - new -", "C:\\A\\*.* > D:\\B /us"};
  // kDefault here keeps the loaded UTF-16BE, while kUnicode turns UTF-8 into UTF-16LE and kAnsi
  // turns UTF-16LE into ANSI.
  EXPECT_EQ(SaveEncodingOf(BatchSaveEncoding::kDefault, TextEncoding::kUtf16Be), TextEncoding::kUtf16Be);
  EXPECT_EQ(SaveEncodingOf(BatchSaveEncoding::kUnicode, TextEncoding::kUtf8), TextEncoding::kUtf16Le);
  EXPECT_EQ(SaveEncodingOf(BatchSaveEncoding::kAnsi, TextEncoding::kUtf16Le), TextEncoding::kAnsi);
  // Every line gets CR LF, the last one too; ANSI writes no mark, while UTF-8 under kDefault keeps
  // its mark.
  EXPECT_EQ(EncodeBatchText(lines, BatchSaveEncoding::kAnsi, TextEncoding::kUtf8),
            "# - new -\r\nC:\\A\\*.* > D:\\B /us\r\n");
  EXPECT_EQ(EncodeBatchText({"A"}, BatchSaveEncoding::kUnicode, TextEncoding::kAnsi),
            Bytes("\xFF\xFE" "A\0\r\0\n\0"));
  EXPECT_EQ(EncodeBatchText({"A"}, BatchSaveEncoding::kDefault, TextEncoding::kUtf8), "\xEF\xBB\xBF" "A\r\n");
  // No lines encode to no bytes at all, not even a mark.
  EXPECT_EQ(EncodeBatchText({}, BatchSaveEncoding::kDefault, TextEncoding::kAnsi), "");
}

TEST_F(BatchFileTest, BadFiles) {
  dir_.WriteFile("empty.bal", "");
  dir_.WriteFile("bom.bal", "\xEF\xBB\xBF");
  dir_.WriteFile("image.bal", Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"));
  dir_.WriteFile("utf16-no-bom.bal", Bytes("C\0:\0\\\0"));
  dir_.WriteFile("bad-utf8.bal", "\xEF\xBB\xBF" "a\xFF" "b");
  // A folder with a list's name reads as a read error, the same status as a missing file.
  dir_.MakeDir("folder.bal");
  dir_.WriteFile("huge.bal", "");
  // truncate stretches the empty file to one byte past kMaxBatchFileBytes, so the size limit is
  // hit without writing the data.
  ASSERT_EQ(truncate(dir_.Posix("huge.bal").c_str(), static_cast<off_t>(kMaxBatchFileBytes + 1)), 0);

  struct Case {
    const char* name;
    BatchFileStatus status;
    std::vector<std::string> lines;
    const char* error;  // the message before the path
  } cases[] = {
      {"empty.bal", BatchFileStatus::kOk, {}, ""},
      {"bom.bal", BatchFileStatus::kOk, {}, ""},
      {"bad-utf8.bal", BatchFileStatus::kOk, {"a\xEF\xBF\xBD" "b"}, ""},
      {"image.bal", BatchFileStatus::kBinary, {}, "Not a batch list (binary data): "},
      {"utf16-no-bom.bal", BatchFileStatus::kBinary, {}, "Not a batch list (binary data): "},
      {"huge.bal", BatchFileStatus::kTooLarge, {}, "Batch list too large (more than 16 MiB): "},
      {"folder.bal", BatchFileStatus::kReadError, {}, "Unable to read batch list "},
      {"missing.bal", BatchFileStatus::kReadError, {}, "Unable to read batch list "},
  };
  // An empty file, or one holding only the UTF-8 mark, loads as no lines, and an invalid UTF-8
  // byte is replaced inside the line instead of refusing the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchText text;
    // The lines start stale, so each case shows that the load replaces them, on failure with
    // nothing.
    text.lines = {"stale"};
    std::string error;
    EXPECT_EQ(LoadBatchFile(fs_, Path(c.name), &text, &error), c.status);
    EXPECT_EQ(text.lines, c.lines);
    // Only the message prefix is compared, so the rest of the text may vary; where a message is
    // expected, the path must appear in it.
    EXPECT_EQ(error.substr(0, std::string_view(c.error).size()), c.error);
    if (*c.error != '\0') {
      EXPECT_NE(error.find(Path(c.name)), std::string::npos) << error;
    }
  }
}

// A line of a megabyte loads, and the line loop refuses it as too long.
TEST_F(BatchFileTest, MegabyteLine) {
  // The job line holds a mebibyte of x's; the loader limits only the file's size, not a line's, so
  // all three lines load.
  dir_.WriteFile("long.bal", "# first\r\nC:\\" + std::string(1 << 20, 'x') + " > D:\\\r\n## end\r\n");
  BatchText text;
  ASSERT_EQ(LoadBatchFile(fs_, Path("long.bal"), &text, nullptr), BatchFileStatus::kOk);
  ASSERT_EQ(text.lines.size(), 3u);
  // The long line is classified kTooLong after preparation, and the stop line after it is still
  // recognised, so one overlong line does not hide the rest.
  EXPECT_EQ(ClassifyLine(PrepareLine(text.lines[1])), LineKind::kTooLong);
  EXPECT_EQ(ClassifyLine(PrepareLine(text.lines[2])), LineKind::kStop);
}

// A save goes through a temporary file beside the list: a failure leaves
// the old list and no temporary file.
TEST_F(BatchFileTest, SaveFailureKeepsTheOldList) {
  dir_.WriteFile("Korvu.bal", "old\r\n");
  // FaultyFs wraps the real fs_ and fails the chosen operation with the given errno.
  testing::FaultyFs faulty(fs_);
  struct Case {
    testing::FsOp op;
    int err;
  } cases[] = {{testing::FsOp::kOpenWrite, EACCES}, {testing::FsOp::kWrite, ENOSPC}, {testing::FsOp::kRename, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    // Faults are cleared before each case, so only one operation fails at a time.
    faulty.Clear();
    faulty.FailOn(c.op, c.err);
    std::string error;
    EXPECT_EQ(SaveBatchFile(faulty, Path("Korvu.bal"), {"new"}, BatchSaveEncoding::kAnsi, TextEncoding::kAnsi, &error),
              BatchFileStatus::kWriteError);
    // The message is the same whichever step failed, and it names the target path, not the
    // temporary file.
    EXPECT_EQ(error, "Unable to save !\r\n\r\n" + Path("Korvu.bal"));
    EXPECT_EQ(dir_.ReadFile("Korvu.bal"), "old\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"Korvu.bal"});
  }
  // With no faults, the same call replaces the content and still leaves a single entry.
  faulty.Clear();
  EXPECT_EQ(SaveBatchFile(faulty, Path("Korvu.bal"), {"new"}, BatchSaveEncoding::kAnsi, TextEncoding::kAnsi, nullptr),
            BatchFileStatus::kOk);
  EXPECT_EQ(dir_.ReadFile("Korvu.bal"), "new\r\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"Korvu.bal"});
}

}  // namespace
}  // namespace korvu::batch
