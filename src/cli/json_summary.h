// The --json summary of a run: one JSON object, its field names stable and
// documented in korvu-cli(1).
#pragma once

#include <string>
#include <string_view>

#include "cli/run_end.h"

namespace korvu::cli {

// `text` as a JSON string, quotes included; bytes that are not UTF-8
// become U+FFFD.
std::string JsonString(std::string_view text);

// The object, on one line, without a line end:
//   {"program":"korvu-cli","version":...,"command":...,"dry_run":...,
//    "batch_list":...,"status":...,"exit_status":...,"elapsed_ms":...,
//    "errors":...,"planned_files":...,"planned_bytes":...,
//    "copied_files":...,"copied_bytes":...,"outcome":{RunOutcome's counts},
//    "jobs":[{"list":...,"line":...,"status":...,"errors":...,"planned_files":...,
//             "planned_bytes":...,"copied_files":...,"copied_bytes":...,
//             "outcome":{...}}, ...]}
std::string JsonSummary(const RunEnd& end);

}  // namespace korvu::cli
