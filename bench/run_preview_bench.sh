#!/usr/bin/env bash
# Times Korvu's preview of the benchmark trees beside `rsync -a --dry-run
# --delete` and a bare `find` over the same pair, in one run, and prints the
# ratio preview/rsync. See bench/README.md.
#
#   bench/run_preview_bench.sh [BASE]        (default BASE: /tmp/korvu-bench)
#
# Environment: KORVU_BENCH_BUILD (build folder, default <repo>/build-bench),
# KORVU_BENCH_MODE (mode letter, default m = mirror, which plans what rsync
# --delete does), KORVU_BENCH_RUNS (default 3; the best run counts).
set -euo pipefail

BASE=${1:-/tmp/korvu-bench}
MODE=${KORVU_BENCH_MODE:-m}
RUNS=${KORVU_BENCH_RUNS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BUILD=${KORVU_BENCH_BUILD:-$ROOT/build-bench}

# Build (a new build folder is configured as Release without the tests).
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKORVU_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target korvu-bench >/dev/null
BENCH=$BUILD/bench/korvu-bench

if [ ! -f "$BASE/.korvu-bench-fixture" ]; then
  "$HERE/make_fixture.sh" "$BASE"
fi
for tree in src same changed; do
  [ -d "$BASE/$tree" ] || { echo "run_preview_bench: $BASE/$tree is missing; remove $BASE and run again" >&2; exit 1; }
done

# Nothing is dropped from the caches: every tool runs on warm trees. One
# pass that reads the status of every entry warms them.
find "$BASE/src" "$BASE/same" "$BASE/changed" -printf '%s %T@\n' >/dev/null

# Wall time of one run of a command in milliseconds; its output is dropped.
# A failing command ends the script.
time_ms() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}

best_ms() {
  local best="" t i
  for ((i = 0; i < RUNS; i++)); do
    t=$(time_ms "$@")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }

field() {  # field NAME "key=value ..." -> value
  tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"
}

# Best of RUNS for korvu-bench; sets PREVIEW_MS and PREVIEW_INFO (the
# key=value line of the best run).
best_preview() {
  local t0 t1 t out i
  PREVIEW_MS=""
  PREVIEW_INFO=""
  for ((i = 0; i < RUNS; i++)); do
    t0=$(date +%s%N)
    out=$("$BENCH" preview "$@")
    t1=$(date +%s%N)
    t=$(((t1 - t0) / 1000000))
    if [ -z "$PREVIEW_MS" ] || [ "$t" -lt "$PREVIEW_MS" ]; then
      PREVIEW_MS=$t
      PREVIEW_INFO=$out
    fi
  done
}

bench_pair() {
  local label=$1 src=$2 dst=$3
  local rsync_ms find_ms
  best_preview "$src" "$dst" "$MODE"
  rsync_ms=$(best_ms rsync -a --dry-run --delete "$src/" "$dst/")
  find_ms=$(best_ms find "$src" "$dst")
  echo "== $label: $src -> $dst (mode $MODE), best of $RUNS"
  printf '  %-22s %8s s   (%s lines, %s copies planned, engine %s s, peak RSS %s MiB)\n' "korvu-bench preview" \
    "$(seconds "$PREVIEW_MS")" "$(field lines "$PREVIEW_INFO")" "$(field copy_files "$PREVIEW_INFO")" \
    "$(field seconds "$PREVIEW_INFO")" "$(field peak_rss_mib "$PREVIEW_INFO")"
  printf '  %-22s %8s s\n' "rsync -a -n --delete" "$(seconds "$rsync_ms")"
  printf '  %-22s %8s s\n' "find (both trees)" "$(seconds "$find_ms")"
  awk -v p="$PREVIEW_MS" -v r="$rsync_ms" -v f="$find_ms" \
    'BEGIN { printf "  ratio preview/rsync = %.2f   (preview/find = %.2f)\n", p / r, p / f }'
}

echo "korvu-bench: $BENCH   trees: $BASE   $(nproc) CPUs"
bench_pair "unchanged pair" "$BASE/src" "$BASE/same"
bench_pair "changed pair" "$BASE/src" "$BASE/changed"
