#!/usr/bin/env bash
# Sets up, builds and runs the main job. Until batch lists run from the
# command line this prints the drives report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir="${KORVU_BUILD_DIR:-build}"
"$build_dir/korvu-cli" --drives
