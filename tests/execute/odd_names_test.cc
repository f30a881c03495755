// Names that the file system allows but that look like parts of a to-do
// line: trailing blanks and dots, arrows inside a name, leading dashes, a
// tab, and a name that is another name with a blank after it. Each job is
// previewed (the whole to-do list compared) and carried out, and the trees
// afterwards must be exactly what the job promises: every file copied byte
// for byte under its own name, nothing deleted that the job did not name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "execute/execute.h"
#include "execute/old_versions.h"
#include "preview/preview_support.h"

namespace korvu::execute {
namespace {

using preview::kT;
using Lines = std::vector<std::string>;
// A tree: relative path -> content; a folder is written with a final "/" and
// an empty content.
using Tree = std::map<std::string, std::string>;

// The drive form of a tab inside a name (U+F709).
const std::string kTab = "\xEF\x9C\x89";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every entry below `root`, with the file contents.
Tree ReadTree(const std::string& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = ReadAll(entry.path());
    }
  }
  return tree;
}

struct Entry {
  std::string path;  // below the sandbox: "src/a" or "trg/dir/" (a folder)
  std::string content;
  int64_t mtime = kT;
};

struct Case {
  const char* name;
  std::function<void(model::JobSettings&)> setup;
  std::vector<Entry> entries;
  Lines todo;  // the preview's whole list, "STATE TEXT" with {S} and {T}
  Tree source_after;
  Tree target_after;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  preview::Sandbox f;
  for (const Entry& e : c.entries) {
    if (e.path.back() == '/') {
      f.t.dir.MakeDir(e.path);
    } else {
      f.t.dir.WriteFile(e.path, e.content, e.mtime);
    }
  }
  model::JobSettings& job = f.job();
  job.UseRecycleBin = false;  // final deletion: the test never touches a trash
  job.IncludeSubdirs = true;
  job.QuietMode = 1;
  if (c.setup) c.setup(job);

  EXPECT_EQ(f.Preview(), c.todo);
  Execute(f.t.session, ExecSender::kBatchRun);
  EXPECT_EQ(f.t.host.unexpected_questions, 0);
  EXPECT_EQ(ReadTree(f.t.dir.Posix("src")), c.source_after);
  EXPECT_EQ(ReadTree(f.t.dir.Posix("trg")), c.target_after);
  // Nothing went wrong on the way: no error in the report.
  for (const std::string& line : f.Report()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

TEST(OddNames, PreviewAndExecuteEveryJob) {
  const Tree source = {
      {"-dash", "dash"},
      {"a > b", "a gt b"},
      {"b", "plain b"},
      {"b ", "b with blank"},
      {"note ", "note with blank"},
      {"note.", "note with dot"},
      {"t\tab", "tab inside"},
      {"x", "just x"},
      {"x >> y.txt", "arrow inside"},
      {"y.txt", "just y"},
      {"d >> e/", ""},
      {"d >> e/f", "in arrow folder"},
      {"dir /", ""},
      {"dir /x", "in blank folder"},
      {"dot./", ""},
      {"dot./g", "in dot folder"},
  };
  std::vector<Entry> update_entries;
  for (const auto& [path, content] : source) update_entries.push_back({"src/" + path, content});

  const std::vector<Case> cases = {
      {"update of odd names into an empty target",
       nullptr,
       update_entries,
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 +--dash\t >> ",
           "1 +-a > b\t >> ",
           "1 +-b\t >> ",
           "1 +-b \t >> ",
           "1 +-note \t >> ",
           "1 +-note.\t >> ",
           "1 +-t" + kTab + "ab\t >> ",
           "1 +-x\t >> ",
           "1 +-x >> y.txt\t >> ",
           "1 +-y.txt\t >> ",
           "1 =[{S}\\d >> e\t >> {T}\\d >> e",
           "1 [-{S}\\d >> e\t >> {T}\\d >> e",
           "1 +-f\t >> ",
           "1 =[{S}\\dir \t >> {T}\\dir ",
           "1 [-{S}\\dir \t >> {T}\\dir ",
           "1 +-x\t >> ",
           "1 =[{S}\\dot.\t >> {T}\\dot.",
           "1 [-{S}\\dot.\t >> {T}\\dot.",
           "1 +-g\t >> ",
       },
       source,
       source},
      {"mirror of b onto b and b-blank",
       [](model::JobSettings& j) { model::SelectMode(j, 'm'); },
       {
           {"src/b", "new b"},
           {"src/x", "just x"},
           {"src/dir/", ""},
           {"trg/b", "old b", kT - 60},
           {"trg/b ", "stale b"},
           {"trg/x", "just x"},
           {"trg/x >> x", "stale arrow"},
           {"trg/dir/", ""},
           {"trg/dir /", ""},
       },
       {
           "0 # == HEADER",
           "0 #-WARNING: RECYCLE BIN IS NOT USED - DELETE IS FINAL!",
           "1 =[{S}\t >> {T}",
           "1 *_## delete target file\t >> b ",
           "1 *_## delete target file\t >> x >> x",
           "1 $_## delete target DIRECTORY\t >> {T}\\dir ",
           "1 + b\t >> b",
       },
       {{"b", "new b"}, {"x", "just x"}, {"dir/", ""}},
       {{"b", "new b"}, {"x", "just x"}, {"dir/", ""}}},
      {"update keeping the old version of a name that holds the other arrow",
       [](model::JobSettings& j) { j.KeepOldVersion = true; },
       {
           {"src/a >>-b", "new"},
           {"trg/a >>-b", "old", kT - 60},
       },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 +@a >>-b\t >> a >>-b",
       },
       {{"a >>-b", "new"}},
       // Kept beside the file, as the plain arrow says, not in an old-versions folder.
       {{"a >>-b", "new"}, {KeptVersionName("a >>-b", (kT - 60) * 1'000'000'000, '@'), "old"}}},
      {"synchronize: the names come back the other way too",
       [](model::JobSettings& j) { model::SelectMode(j, 'U'); },
       {
           {"src/b", "b"},
           {"trg/b ", "b with blank"},
           {"trg/x >> y", "arrow inside"},
       },
       {
           "0 # == HEADER",
           "1 =[{S}\t >> {T}",
           "1 +-b\t >> ",
           "0 # == <<<<<<<<<<< - {T}\t >  {S}",
           "1 =|{T}\t >> {S}",
           "1 +-b \t >>>",
           "1 +-x >> y\t >>>",
       },
       {{"b", "b"}, {"b ", "b with blank"}, {"x >> y", "arrow inside"}},
       {{"b", "b"}, {"b ", "b with blank"}, {"x >> y", "arrow inside"}}},
      {"erase with an exclude mask",
       [](model::JobSettings& j) {
         model::SelectMode(j, 'e');
         j.ExcludeFileMasks = "foo";
       },
       {
           {"src/foo", "kept"},
           {"src/foo ", "erased"},
           {"src/x >> foo", "erased too"},
       },
       {
           "0 # == HEADER",
           "0 #-WARNING: RECYCLE BIN IS NOT USED - DELETE IS FINAL!",
           "1 =[{S}\t >> {T}",
           "1 *!##-erase SOURCE file\t >> {S}\\foo ",
           "1 *!##-erase SOURCE file\t >> {S}\\x >> foo",
       },
       {{"foo", "kept"}},
       {}},
  };
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
}  // namespace korvu::execute
