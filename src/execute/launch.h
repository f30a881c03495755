// Handing files, folders and links to other programs. Programs are started
// through the host (which the tests record) with an argument vector, never
// through a shell command line built from paths.
//
// How the program names of the Windows original land here:
//   RunProgram("EXPLORER.EXE", "/n,/e," + folder)  -> xdg-open FOLDER
//   RunProgram("Notepad.exe", file)                -> xdg-open FILE
//   RunProgram(script.sh, "")                      -> x-terminal-emulator -e /bin/sh SCRIPT
//   RunProgram(document, "")                       -> xdg-open DOCUMENT
//   RunProgram(program, parameters)                -> PROGRAM PARAMETERS (one argument)
//   OpenWithShell(path or address)                 -> xdg-open PATH-OR-ADDRESS
// Paths in drive form are handed over in their POSIX form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"

namespace korvu::execute {

// The argument vector RunProgram starts, or *error_code (the shell's result
// numbers: 2 file not found) and an empty vector when there is nothing that
// could be started.
std::vector<std::string> RunProgramArgv(const app::Session& s, std::string_view file, std::string_view parameters,
                                        int* error_code);

// Starts `file` as the shell opens it, with `parameters`. On failure shows
// the information box: the result number + "-Unable to Run program: " +
// "\r\n\r\n" + file + "\r\n\r\n" + parameters. Returns whether it started.
bool RunProgram(app::Session& s, std::string_view file, std::string_view parameters);

// Opens a document, folder, program or address (mailto:, https:) with the
// desktop's default program. Failures are not reported.
void OpenWithShell(app::Session& s, std::string_view file);

// Starts a program detached from this one (argument vector, looked up in
// PATH, no shell, no waiting). For the real hosts' Launch.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace korvu::execute
