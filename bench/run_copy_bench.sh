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
# SETS          the sets to run (default "full large update mirror txn")
# RUNS          rounds per set (default 3); each round runs every tool once,
#               in an order that turns by one from round to round, and the
#               best round of each tool counts
#
# Both the elapsed time and the CPU time (user + system) are shown, each the
# best of the rounds: on a machine that others use too, the elapsed time is
# disturbed most.
#
# Sets, each run into a fresh target, page cache warm, sync before each run:
#   full      the 100,000-file tree into an empty folder (also beside cp -a
#             followed by sync -f of the target, as durable as Korvu's run)
#   large     the large files into an empty folder (the same)
#   update    the changed tree onto a copy of the original tree (mode "u":
#             new and newer files; cp -a -u; rsync -a)
#   mirror    the incremental mirror: the changed tree onto a copy of the
#             original tree (mode "m"; rsync -a --delete; cp has none)
# In the sets full, update and mirror Korvu also runs with its copy pool off
# (korvu1 = --workers 1, every copy on the driver's thread).
#   txn       the transactional copy's own cost (korvu-bench copyfiles): the
#             same per-file calls through the same code with each new file
#             made straight under the target's name (direct, unprotected),
#             under a temporary name renamed into place (named, as on file
#             systems that cannot make a file without a name), and the
#             unprotected copy through path calls (by-path)
# Korvu's time is the whole job: preview (the walk) plus execution.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../build/bench/korvu-bench}"
base="${2:-/tmp/korvu-bench}"
work="${3:-/tmp/korvu-copy-bench}"
large_files="${LARGE_FILES:-3}"
large_mib="${LARGE_MIB:-1024}"
runs="${RUNS:-3}"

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
el() { echo "${1% *}"; }   # elapsed part of "ELAPSED CPU"
cpu() { echo "${1#* }"; }  # CPU part
lt() { [ "$(echo "$1 < $2" | bc -l)" = 1 ]; }

# best[SET.TOOL] = "best elapsed  best CPU" over the rounds.
declare -A best
keep() {
  local key=$1 new=$2 old=${best[$1]:-}
  if [ -z "$old" ]; then
    best[$key]=$new
    return
  fi
  local e c
  e=$(el "$old") c=$(cpu "$old")
  lt "$(el "$new")" "$e" && e=$(el "$new")
  lt "$(cpu "$new")" "$c" && c=$(cpu "$new")
  best[$key]="$e $c"
}

# One run of TOOL for SET into a fresh target.
run() {
  local set=$1 tool=$2 from to
  case $set in
    full) from="$base/src" ;;
    large) from="$work/large" ;;
    update | mirror) from="$base/changed" ;;
  esac
  to="$work/$set-$tool"
  rm -rf "$to"
  if [ "$set" = update ] || [ "$set" = mirror ]; then cp -a "$base/src" "$to"; fi
  case $set.$tool in
    mirror.korvu) keep "$set.$tool" "$(timed "$bench" execute "$from" "$to" m)" ;;
    mirror.korvu1) keep "$set.$tool" "$(timed "$bench" execute "$from" "$to" m --workers 1)" ;;
    mirror.rsync) keep "$set.$tool" "$(timed rsync -a --delete "$from/" "$to/")" ;;
    *.korvu) keep "$set.$tool" "$(timed "$bench" execute "$from" "$to" u)" ;;
    *.korvu1) keep "$set.$tool" "$(timed "$bench" execute "$from" "$to" u --workers 1)" ;;
    update.cp) keep "$set.$tool" "$(timed cp -a -u "$from/." "$to/")" ;;
    *.cp) keep "$set.$tool" "$(timed cp -a "$from" "$to")" ;;
    *.cpsync) keep "$set.$tool" "$(timed sh -c 'cp -a "$1" "$2" && sync -f "$2"' sh "$from" "$to")" ;;
    *.rsync) keep "$set.$tool" "$(timed rsync -a "$from/" "$to/")" ;;
    txn.transactional) keep "$set.$tool" "$(timed "$bench" copyfiles "$base/src" "$to")" ;;
    txn.*) keep "$set.$tool" "$(timed "$bench" copyfiles "$base/src" "$to" "--$tool")" ;;
  esac
  rm -rf "$to"
}

# Every tool of SET once per round, the order turned by one each round.
rounds() {
  local set=$1
  shift
  local tools=("$@") n=$# r k
  for r in $(seq 0 $((runs - 1))); do
    for k in $(seq 0 $((n - 1))); do run "$set" "${tools[$(((r + k) % n))]}"; done
  done
}

warm "$base/src"
warm "$base/changed"
warm "$work/large"

sets="${SETS:-full large update mirror txn}"
for set in $sets; do
  case $set in
    full) rounds full korvu korvu1 cp cpsync rsync ;;
    update) rounds update korvu korvu1 cp rsync ;;
    large) rounds large korvu cp cpsync rsync ;;
    mirror) rounds mirror korvu korvu1 rsync ;;
    txn) rounds txn transactional direct named by-path ;;
  esac
done
rm -rf "$work/large"

printf 'best of %s rounds\n' "$runs"
printf '%-7s %8s %8s %8s %8s %9s %12s %10s %8s %8s %8s %9s %12s\n' run korvu_s korvu1_s cp_s rsync_s korvu/cp \
  korvu/rsync korvu/korvu1 korvu_cpu cp_cpu rsync_cpu korvu/cp korvu/rsync
# A figure or "-" for a tool the set does not run.
fig() { if [ -n "$1" ]; then printf '%.2f' "$($2 "$1")"; else printf -- '-'; fi; }
rat() { if [ -n "$1" ] && [ -n "$2" ]; then ratio "$($3 "$1")" "$($3 "$2")"; else printf -- '-'; fi; }
for set in full large update mirror; do
  k=${best[$set.korvu]:-} k1=${best[$set.korvu1]:-} c=${best[$set.cp]:-} r=${best[$set.rsync]:-}
  [ -n "$k" ] || continue
  printf '%-7s %8s %8s %8s %8s %9s %12s %10s %8s %8s %8s %9s %12s\n' "$set" "$(fig "$k" el)" "$(fig "$k1" el)" \
    "$(fig "$c" el)" "$(fig "$r" el)" "$(rat "$k" "$c" el)" "$(rat "$k" "$r" el)" "$(rat "$k" "$k1" el)" \
    "$(fig "$k" cpu)" "$(fig "$c" cpu)" "$(fig "$r" cpu)" "$(rat "$k" "$c" cpu)" "$(rat "$k" "$r" cpu)"
done
# A run of Korvu ends with its copies on the disk: beside cp -a followed by
# a flush of the target's file system, both are durable.
for set in full large; do
  k=${best[$set.korvu]:-} c=${best[$set.cpsync]:-}
  [ -n "$k" ] && [ -n "$c" ] || continue
  printf '%-7s korvu %.2f s / (cp -a + sync) %.2f s = %s\n' "$set" "$(el "$k")" "$(el "$c")" "$(ratio "$(el "$k")" "$(el "$c")")"
done
if [ -n "${best[txn.transactional]:-}" ]; then
  t=${best[txn.transactional]}
  for m in direct named by-path; do
    o=${best[txn.$m]}
    printf 'transactional copy %.2f s (%.2f s CPU) / %-8s %.2f s (%.2f s CPU) = %s (CPU %s)\n' \
      "$(el "$t")" "$(cpu "$t")" "$m" "$(el "$o")" "$(cpu "$o")" "$(ratio "$(el "$t")" "$(el "$o")")" \
      "$(ratio "$(cpu "$t")" "$(cpu "$o")")"
  done
fi
# One line of korvu-bench's own figures per kind of run.
grep '^command=' "$work/log" | awk '!seen[$1 " " $2 " " $3]++' | sed 's/^/  /'
