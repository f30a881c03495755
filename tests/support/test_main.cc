// The main of every test executable. Before any test runs (and before GLib
// reads the environment once and for all), HOME and the XDG folders (the
// runtime folder too) point at a temporary folder of this process, so no
// test can reach the user's real home, settings, trash or run locks. The
// folder is removed at exit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

std::string g_home;

void RemoveHome() {
  std::error_code ec;
  std::filesystem::remove_all(g_home, ec);
}

void IsolateEnvironment() {
  std::string base = std::filesystem::temp_directory_path().string() + "/korvu-home-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) abort();
  g_home = base;
  for (const char* sub : {"/.local/share", "/.config", "/.cache", "/Documents"}) {
    std::filesystem::create_directories(g_home + sub);
  }
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
  // The runtime folder (where runs lock their targets) is private, as the
  // session's is.
  const std::string runtime = g_home + "/run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  atexit(RemoveHome);
}

}  // namespace

int main(int argc, char** argv) {
  IsolateEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
