// A session for tests: a scripted host, the real file system behind a
// FaultyFs (no fault armed until a test arms one), a drive map with C: =
// "/", and every program location inside one temporary folder (so no test
// touches the user's home, settings or trash).
#pragma once

#include "app/session.h"
#include "support/faulty_fs.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"

namespace korvu::testing {

struct TestSession {
  TestSession() {
    dir.MakeDir("program");
    dir.MakeDir("data/batch");
    dir.MakeDir("tmp");
    app::Locations& loc = session.locations;
    loc.ProgramDir = dir.Drive("program");
    loc.DataDir = dir.Drive("data");
    loc.BatchDir = dir.Drive("data/batch");
    loc.SettingsFile = dir.Drive("data/Korvu.ini");
    loc.TempDir = dir.Drive("tmp");
    loc.BackupDir = dir.Drive("backup");
  }

  TempDir dir;
  ScriptedHost host;
  sys::DriveMap drives;
  sys::PosixFs fs{drives};
  FaultyFs faults{fs};
  app::Session session{host, faults, drives};
};

}  // namespace korvu::testing
