#!/usr/bin/env bash
# Times Korvu's preview of the benchmark trees beside `rsync -a --dry-run
# --delete` and a bare `find` over the same pair, and the preview with
# content compare beside `rsync -a -c --dry-run --delete` on the small-file
# pair and on a pair of large files, in one run, and prints the ratios
# preview/rsync. See bench/README.md.
#
#   bench/run_preview_bench.sh [BASE]        (default BASE: /tmp/korvu-bench)
#
# Environment: KORVU_BENCH_BUILD (build folder, default <repo>/build-bench),
# KORVU_BENCH_MODE (mode letter, default m = mirror, which plans what rsync
# --delete does), KORVU_BENCH_RUNS (default 3; the tools take turns and the
# best run of each counts), LARGE_FILES and LARGE_MIB (the large pair:
# default 20 files of 100 MiB, 2 GiB a side; made once under BASE/large),
# KORVU_BENCH_SETS (default "plain content": which comparisons run).
set -euo pipefail

BASE=${1:-/tmp/korvu-bench}
MODE=${KORVU_BENCH_MODE:-m}
RUNS=${KORVU_BENCH_RUNS:-3}
SETS=${KORVU_BENCH_SETS:-plain content}
LARGE_FILES=${LARGE_FILES:-20}
LARGE_MIB=${LARGE_MIB:-100}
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

seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }

field() {  # field NAME "key=value ..." -> value
  tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"
}

# One run of korvu-bench preview ARGS...; sets RUN_MS and RUN_INFO (its
# key=value line).
preview_once() {
  local t0 t1
  t0=$(date +%s%N)
  RUN_INFO=$("$BENCH" preview "$@")
  t1=$(date +%s%N)
  RUN_MS=$(((t1 - t0) / 1000000))
}

# bench_pair LABEL SRC DST RSYNC_OPTION [KORVU_OPTION]: RUNS rounds, each
# running the preview, rsync and find once, in turn; the best of each counts.
bench_pair() {
  local label=$1 src=$2 dst=$3 rsync_opt=$4 korvu_opt=${5:-}
  local preview_ms="" preview_info="" rsync_ms="" find_ms="" t i
  for ((i = 0; i < RUNS; i++)); do
    preview_once "$src" "$dst" "$MODE" $korvu_opt
    if [ -z "$preview_ms" ] || [ "$RUN_MS" -lt "$preview_ms" ]; then
      preview_ms=$RUN_MS
      preview_info=$RUN_INFO
    fi
    t=$(time_ms rsync $rsync_opt "$src/" "$dst/")
    if [ -z "$rsync_ms" ] || [ "$t" -lt "$rsync_ms" ]; then rsync_ms=$t; fi
    t=$(time_ms find "$src" "$dst")
    if [ -z "$find_ms" ] || [ "$t" -lt "$find_ms" ]; then find_ms=$t; fi
  done
  echo "== $label: $src -> $dst (mode $MODE${korvu_opt:+ $korvu_opt}), best of $RUNS"
  printf '  %-22s %8s s   (%s lines, %s copies planned, engine %s s, peak RSS %s MiB)\n' "korvu-bench preview" \
    "$(seconds "$preview_ms")" "$(field lines "$preview_info")" "$(field copy_files "$preview_info")" \
    "$(field seconds "$preview_info")" "$(field peak_rss_mib "$preview_info")"
  printf '  %-22s %8s s\n' "rsync $rsync_opt" "$(seconds "$rsync_ms")"
  printf '  %-22s %8s s\n' "find (both trees)" "$(seconds "$find_ms")"
  awk -v p="$preview_ms" -v r="$rsync_ms" -v f="$find_ms" \
    'BEGIN { printf "  ratio preview/rsync = %.2f   (preview/find = %.2f)\n", p / r, p / f }'
}

# The large pair: LARGE_FILES files of LARGE_MIB MiB (random data) and an
# exact copy, made again when the wanted size changes.
make_large_pair() {
  local dir=$BASE/large want="files=$LARGE_FILES mib=$LARGE_MIB" i
  if [ -f "$dir/.made" ] && [ "$(cat "$dir/.made")" = "$want" ]; then return; fi
  echo "run_preview_bench: writing $LARGE_FILES files of $LARGE_MIB MiB to $dir" >&2
  rm -rf "$dir"
  mkdir -p "$dir/src"
  head -c $((LARGE_MIB << 20)) /dev/urandom >"$dir/chunk"
  for ((i = 0; i < LARGE_FILES; i++)); do
    # Each file its own content: the chunk with the file's number in front.
    { printf 'large file %04d\n' "$i"; head -c $(((LARGE_MIB << 20) - 16)) "$dir/chunk"; } >"$dir/src/file$i.bin"
    touch -d @1600000000 "$dir/src/file$i.bin"
  done
  rm -f "$dir/chunk"
  cp -a "$dir/src" "$dir/same"
  echo "$want" >"$dir/.made"
}

echo "korvu-bench: $BENCH   trees: $BASE   $(nproc) CPUs"
for set in $SETS; do
  case $set in
    plain)
      bench_pair "unchanged pair" "$BASE/src" "$BASE/same" "-a -n --delete"
      bench_pair "changed pair" "$BASE/src" "$BASE/changed" "-a -n --delete"
      ;;
    content)
      find "$BASE/src" "$BASE/same" -type f -exec cat {} + >/dev/null  # the contents into the page cache
      bench_pair "content compare, unchanged small pair" "$BASE/src" "$BASE/same" "-a -c -n --delete" --content
      make_large_pair
      find "$BASE/large" -type f -exec cat {} + >/dev/null  # the contents into the page cache
      bench_pair "content compare, large pair" "$BASE/large/src" "$BASE/large/same" "-a -c -n --delete" --content
      ;;
    *) echo "run_preview_bench: unknown set $set (known: plain content)" >&2; exit 2 ;;
  esac
done
