#!/bin/bash
# Times Korvu's execute engine beside cp -a and rsync -a on the same trees,
# in one run, and prints the ratios (Korvu time / other time: below 1 means
# Korvu is faster).
#
#   bench/run_copy_bench.sh [KORVU_BENCH] [FIXTURE_BASE] [WORK]
#
# KORVU_BENCH   the korvu-bench binary (default: build/bench/korvu-bench)
# FIXTURE_BASE  the trees of make_fixture.sh (default /tmp/korvu-bench; made
#               when missing): src (100,000 files) and changed (1% changed,
#               deleted and added)
# WORK          scratch folder for the targets and the large files (default
#               /tmp/korvu-copy-bench; emptied first, left in place)
# LARGE_FILES, LARGE_MIB  the large-file set (default 3 files of 1024 MiB)
#
# Both the elapsed time and the CPU time (user + system) are shown: on a
# machine that others use too, the elapsed time is disturbed most.
#
# Runs, each into a fresh target, page cache warm, sync before each:
#   full      the 100,000-file tree into an empty folder
#   large     the large files into an empty folder
#   update    the changed tree onto a copy of the original tree (mode "u":
#             new and newer files; cp -a -u; rsync -a)
# Korvu's time is the whole job: preview (the walk) plus execution.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../build/bench/korvu-bench}"
base="${2:-/tmp/korvu-bench}"
work="${3:-/tmp/korvu-copy-bench}"
large_files="${LARGE_FILES:-3}"
large_mib="${LARGE_MIB:-1024}"

[ -x "$bench" ] || { echo "korvu-bench not found: $bench (build the korvu-bench target)" >&2; exit 2; }
[ -d "$base/src" ] && [ -d "$base/changed" ] || "$here/make_fixture.sh" "$base"

case "$work" in /tmp/*) ;; *) echo "WORK must be below /tmp" >&2; exit 2 ;; esac
rm -rf "$work"
mkdir -p "$work/large"

# Large files from one random chunk, so that making them costs no more than
# writing them.
head -c $((64 << 20)) /dev/urandom >"$work/chunk"
for i in $(seq 1 "$large_files"); do
  for _ in $(seq 1 $((large_mib / 64))); do cat "$work/chunk"; done >"$work/large/file$i.bin"
done
rm -f "$work/chunk"

# Runs a command with its output kept in $work/log; prints its elapsed
# seconds and its CPU seconds (user + system), which a busy machine
# disturbs less than the elapsed time.
timed() {
  sync
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >>"$work/log" 2>&1 ||
    { echo "failed: $*" >&2; tail -5 "$work/log" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
ratio() { echo "scale=3; $1 / $2" | bc -l | sed 's/^\./0./'; }
warm() { find "$1" -type f -exec cat {} + >/dev/null; }

declare -A secs
warm "$base/src"
warm "$base/changed"
warm "$work/large"

for set in full large; do
  case $set in
    full) from="$base/src" ;;
    large) from="$work/large" ;;
  esac
  secs[$set.korvu]=$(timed "$bench" execute "$from" "$work/$set-korvu" u)
  secs[$set.cp]=$(timed cp -a "$from" "$work/$set-cp")
  secs[$set.rsync]=$(timed rsync -a "$from/" "$work/$set-rsync/")
  rm -rf "$work/$set-korvu" "$work/$set-cp" "$work/$set-rsync"
done

# The incremental run: each tool gets its own exact copy of the original.
for tool in korvu cp rsync; do cp -a "$base/src" "$work/update-$tool"; done
secs[update.korvu]=$(timed "$bench" execute "$base/changed" "$work/update-korvu" u)
secs[update.cp]=$(timed cp -a -u "$base/changed/." "$work/update-cp/")
secs[update.rsync]=$(timed rsync -a "$base/changed/" "$work/update-rsync/")
rm -rf "$work/update-korvu" "$work/update-cp" "$work/update-rsync"

# The transactional copy's own cost: the same per-file calls with and
# without the temporary file and rename.
secs[txn.direct]=$(timed "$bench" copyfiles "$base/src" "$work/txn-direct" --direct)
rm -rf "$work/txn-direct"
secs[txn.korvu]=$(timed "$bench" copyfiles "$base/src" "$work/txn-korvu")
rm -rf "$work/txn-korvu" "$work/large"

el() { echo "${1% *}"; }   # elapsed part of "ELAPSED CPU"
cpu() { echo "${1#* }"; }  # CPU part
printf '%-7s %8s %8s %8s %9s %12s %8s %8s %8s %9s %12s\n' run korvu_s cp_s rsync_s korvu/cp korvu/rsync \
  korvu_cpu cp_cpu rsync_cpu korvu/cp korvu/rsync
for set in full large update; do
  k=${secs[$set.korvu]} c=${secs[$set.cp]} r=${secs[$set.rsync]}
  printf '%-7s %8.2f %8.2f %8.2f %9s %12s %8.2f %8.2f %8.2f %9s %12s\n' "$set" "$(el "$k")" "$(el "$c")" \
    "$(el "$r")" "$(ratio "$(el "$k")" "$(el "$c")")" "$(ratio "$(el "$k")" "$(el "$r")")" \
    "$(cpu "$k")" "$(cpu "$c")" "$(cpu "$r")" "$(ratio "$(cpu "$k")" "$(cpu "$c")")" \
    "$(ratio "$(cpu "$k")" "$(cpu "$r")")"
done
t=${secs[txn.korvu]} d=${secs[txn.direct]}
printf 'transactional copy: %.2f s (%.2f s CPU), direct: %.2f s (%.2f s CPU), ratio %s (CPU %s)\n' \
  "$(el "$t")" "$(cpu "$t")" "$(el "$d")" "$(cpu "$d")" "$(ratio "$(el "$t")" "$(el "$d")")" \
  "$(ratio "$(cpu "$t")" "$(cpu "$d")")"
grep '^command=' "$work/log" | sed 's/^/  /'
