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

now() { date +%s.%N; }
# Runs a command with its output kept in $work/log; prints its seconds.
timed() {
  sync
  local start end
  start=$(now)
  "$@" >>"$work/log" 2>&1 || { echo "failed: $*" >&2; tail -5 "$work/log" >&2; exit 1; }
  end=$(now)
  echo "$end - $start" | bc -l
}
ratio() { echo "scale=3; $1 / $2" | bc -l; }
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

printf '%-8s %9s %9s %9s %12s %15s\n' run korvu_s cp_s rsync_s korvu/cp korvu/rsync
for set in full large update; do
  printf '%-8s %9.2f %9.2f %9.2f %12s %15s\n' "$set" "${secs[$set.korvu]}" "${secs[$set.cp]}" \
    "${secs[$set.rsync]}" "$(ratio "${secs[$set.korvu]}" "${secs[$set.cp]}")" \
    "$(ratio "${secs[$set.korvu]}" "${secs[$set.rsync]}")"
done
printf 'transactional copy: %.2f s, direct: %.2f s, cost ratio %s\n' "${secs[txn.korvu]}" \
  "${secs[txn.direct]}" "$(ratio "${secs[txn.korvu]}" "${secs[txn.direct]}")"
grep '^command=' "$work/log" | sed 's/^/  /'
