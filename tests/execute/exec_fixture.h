// A session for the execute tests: the test session (the scripted host, the
// real file system behind a FaultyFs, every program location inside one
// temporary folder) with source and target folders, the report on and the
// recycle bin off. Helpers write to-do lists and read the report without
// its time stamps.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/session.h"
#include "model/temp_names.h"
#include "support/faulty_fs.h"
#include "support/scoped_env.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "support/test_session.h"
#include "support/todo_lines.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::execute {

// The test file system: faults on demand; FaultyFs::CorruptCopies makes
// copies come out one byte longer (a copy that verification must catch).
using TestFs = testing::FaultyFs;

struct ExecFixture : testing::TestSession {
  ExecFixture() {
    dir.MakeDir("src");
    dir.MakeDir("trg");
    app::Locations& loc = session.locations;
    loc.BatchDir = dir.Drive("data");
    loc.CurrentBatchPath = dir.Drive("data") + "\\Korvu.bal";
    session.job.MakeReport = true;
    session.job.UseRecycleBin = false;
    std::filesystem::remove_all(TrashFolder());
  }

  // The process's own trash: the test main points XDG_DATA_HOME at a
  // temporary folder before GLib reads it (once for the whole process, so
  // a test cannot move it). Emptied when each test starts.
  static std::string TrashFolder() { return std::string(getenv("XDG_DATA_HOME")) + "/Trash"; }
  // What a file in the trash holds; "(missing)" when it is not there.
  static std::string Trashed(std::string_view name) {
    std::ifstream in(TrashFolder() + "/files/" + std::string(name), std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Drive form of a name inside the temporary folder.
  std::string D(std::string_view rel = {}) const { return dir.Drive(rel); }

  // Appends "=[" + src + TAB + " >> " + trg, enabled.
  void Label(std::string_view src = "src", std::string_view trg = "trg", std::string_view arrow = " >> ") {
    session.todo.Add("=[" + D(src) + "\t" + std::string(arrow) + D(trg), model::kEnabled);
  }
  // Appends a line whose tab goes before the first " >>".
  size_t Add(std::string text, uint8_t state = model::kEnabled) {
    const size_t arrow = text.find(" >>");
    if (arrow != std::string::npos) text.insert(arrow, "\t");
    return session.todo.Add(std::move(text), state);
  }

  // The report's lines without their time stamps.
  std::vector<std::string> Report() const {
    std::vector<std::string> out;
    for (const std::string& line : session.report.lines) {
      const size_t blank = line.find(' ');
      out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return out;
  }
  // True when a report line (without its time stamp) begins with `start`.
  bool ReportHas(std::string_view start) const {
    for (const std::string& line : Report()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // Report lines without the closing "#=# EXEC done! ..." line.
  std::vector<std::string> Actions() const {
    std::vector<std::string> lines;
    for (std::string& line : Report()) {
      if (line.rfind("#=# EXEC done! ", 0) != 0) lines.push_back(std::move(line));
    }
    return lines;
  }
  // The to-do list as "state|text".
  std::vector<std::string> Todo() const { return testing::TodoStatesAndTexts(session.todo); }
  // Temporary copy files left anywhere below the folder.
  int TempFilesLeft() const {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (model::IsCopyTempName(entry.path().filename().string())) ++count;
    }
    return count;
  }

  // The execute tests' names for the two file systems of the session.
  TestFs& fs = faults;
  sys::PosixFs& posix = TestSession::fs;
};

using testing::ScopedEnv;

}  // namespace korvu::execute
