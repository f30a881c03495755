#!/usr/bin/env bash
# Sets up, builds korvu-cli and runs the main job: the sample batch list
# examples/sample.bal, unattended (/Rs), backing the sample folders of
# examples/data up into build/sample-run/backup. Prints the to-do list and
# the report. Run it again and the second run copies nothing new;
# "--clean" starts over with an empty backup.
#
# The data folder build/sample-run/data holds the settings file Korvu.ini,
# whose [Drives] section gives the list its drives:
#   S: = examples/data (read only)    K: = build/sample-run/backup
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
build_dir="${KORVU_BUILD_DIR:-build}"

bash scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target korvu-cli -j"$(nproc)"

run="$(cd "$build_dir" && pwd)/sample-run"
if [[ "${1:-}" == "--clean" ]]; then
  rm -rf "$run"
fi
mkdir -p "$run/data" "$run/backup"
cp examples/sample.bal "$run/data/sample.bal"
cat >"$run/data/Korvu.ini" <<INI
[Korvu]
SaveLastExecDate=1
[Drives]
S=$repo/examples/data
S.label=KORVU SAMPLES
S.type=3
K=$run/backup
K.label=KORVU BACKUP
K.type=3
INI

status=0
"$build_dir/korvu-cli" --data-dir "$run/data" --todo-out "$run/todo.txt" --report-out "$run/report.txt" \
  sample.bal /Rs || status=$?

echo
echo "== To-do list ($run/todo.txt: state, TAB, line)"
cat "$run/todo.txt"
echo
echo "== Report ($run/report.txt; also saved beside the list as $run/data/sample.txt)"
cat "$run/report.txt"
echo
echo "== Backup drive K: ($run/backup)"
(cd "$run/backup" && find . -type f | sort)
echo
echo "korvu-cli exit status: $status"
exit "$status"
