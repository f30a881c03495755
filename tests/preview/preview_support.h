// Test helpers of the preview suites: a source and a target folder in a
// temporary folder, trees built from a table with exact sizes and times, a
// preview run, and the whole to-do list as text for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "preview/preview.h"
#include "support/test_session.h"
#include "sys/text.h"

namespace korvu::preview {

// A time with an even second (2023-11-14 22:13:20 UTC); the tests run in UTC.
inline constexpr int64_t kT = 1'700'000'000;

// One entry of a tree: "src/a.txt" (a file of `size` bytes written at
// `mtime`) or "trg/sub/" (an empty folder).
struct Node {
  std::string path;
  int size = 0;
  int64_t mtime = kT;
  char fill = 'x';
};

// A source and a target folder in a temporary folder, with a session.
class Sandbox {
 public:
  Sandbox() {
    setenv("TZ", "UTC", 1);
    tzset();
    t.session.now = [] { return static_cast<std::time_t>(kT); };
    t.dir.MakeDir("src");
    t.dir.MakeDir("trg");
    job().SourceDir = t.dir.Drive("src");
    job().TargetDir = t.dir.Drive("trg");
  }

  model::JobSettings& job() { return t.session.job; }

  void Make(std::initializer_list<Node> nodes) {
    for (const Node& n : nodes) {
      if (!n.path.empty() && n.path.back() == '/') {
        t.dir.MakeDir(n.path);
      } else {
        t.dir.WriteFile(n.path, std::string(static_cast<size_t>(n.size), n.fill), n.mtime);
      }
    }
  }

  // The to-do list as "STATE TEXT" lines, with the source and target folder
  // written {S} and {T} and the temporary folder {D}; the job header (built
  // by the batch line builder, tested on its own) reads "# == HEADER".
  std::vector<std::string> List() const { return List(t.session); }
  std::vector<std::string> List(const app::Session& s) const {
    std::vector<std::string> out;
    for (const model::TodoLine& line : s.todo.lines()) {
      std::string text = line.Text;
      if (text.rfind("# == ", 0) == 0 && text.size() > 8 && text.compare(text.size() - 3, 3, " ==") == 0) {
        text = "# == HEADER";
      }
      out.push_back(std::to_string(line.State) + " " + Placeholders(text));
    }
    return out;
  }

  std::string Placeholders(std::string text) const {
    text = sys::ReplaceAllCase(t.dir.Drive("src"), "{S}", text);
    text = sys::ReplaceAllCase(t.dir.Drive("trg"), "{T}", text);
    return sys::ReplaceAllCase(t.dir.Drive(), "{D}", text);
  }

  // Runs a batch preview (or a manual one) of the session's job and gives
  // the whole list.
  std::vector<std::string> Preview(bool manual = false, const PreviewOptions& options = {}) {
    RunPreview(t.session, t.session.job, manual, options);
    return List();
  }

  // The report without its time stamps.
  std::vector<std::string> Report() const {
    std::vector<std::string> out;
    for (const std::string& line : t.session.report.lines) {
      out.push_back(Placeholders(line.size() >= 20 ? line.substr(20) : line));
    }
    return out;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : t.host.boxes) out.push_back(Placeholders(box.text));
    return out;
  }

  testing::TestSession t;
};

class PreviewFixture : public ::testing::Test, public Sandbox {};

}  // namespace korvu::preview
