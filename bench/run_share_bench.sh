#!/usr/bin/env bash
# Times Korvu beside rsync on a slow "network share": the benchmark trees
# mounted through korvu-delayfs, a FUSE pass-through that waits a fixed
# time on every operation that would cross a network. See bench/README.md.
#
#   bench/run_share_bench.sh [BASE]          (default BASE: /tmp/korvu-bench)
#
# Environment:
#   KORVU_BENCH_BUILD  build folder (default <repo>/build-bench)
#   DELAYS_US          waits per operation in microseconds (default "1000 10000")
#   PREVIEW_TREE_<US>  the pair previewed at that wait, below src/ and same/
#                      (default: the whole tree; e.g. PREVIEW_TREE_10000="Top 00"
#                      for a tenth of it)
#   COPY_TREE          the folder below src/ copied onto the share
#                      (default "Top 00/mid_00", about 1,000 files; "" = no copy)
#   RUNS               runs per tool, alternated (default 1; the best counts)
#
# Every mount is undone on exit, also after an error or Ctrl+C. Needs
# /dev/fuse, fusermount3 and libfuse3 (scripts/setup.sh --bench).
set -euo pipefail

BASE=${1:-/tmp/korvu-bench}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BUILD=${KORVU_BENCH_BUILD:-$ROOT/build-bench}
DELAYS=${DELAYS_US:-1000 10000}
COPY_TREE=${COPY_TREE-Top 00/mid_00}
RUNS=${RUNS:-1}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKORVU_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target korvu-bench >/dev/null
if ! cmake --build "$BUILD" -j2 --target korvu-delayfs >/dev/null 2>&1; then
  echo "run_share_bench: korvu-delayfs needs libfuse3 (scripts/setup.sh --bench, then configure $BUILD again)" >&2
  exit 1
fi
BENCH=$BUILD/bench/korvu-bench
DELAYFS=$BUILD/bench/korvu-delayfs

if [ ! -f "$BASE/.korvu-bench-fixture" ]; then
  "$HERE/make_fixture.sh" "$BASE"
fi

WORK=$(mktemp -d /tmp/korvu-share-bench.XXXXXX)
MOUNTS=()
cleanup() {
  local m
  for m in "${MOUNTS[@]}"; do
    fusermount3 -u -z "$m" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# mount_delayed DELAY_US SOURCE MOUNTPOINT
mount_delayed() {
  mkdir -p "$3"
  "$DELAYFS" "$1" "$2" "$3" -o max_threads=64
  MOUNTS+=("$3")
}

unmount_all() {
  local m
  for m in "${MOUNTS[@]}"; do fusermount3 -u "$m"; done
  MOUNTS=()
}

# Wall time of a command in milliseconds; its output goes to $WORK/out.
time_ms() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >"$WORK/out" 2>"$WORK/err"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}

seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
min() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

echo "korvu-bench: $BENCH   trees: $BASE   waits: $DELAYS us   $(nproc) CPUs"
for delay in $DELAYS; do
  share=$WORK/share-$delay
  mount_delayed "$delay" "$BASE" "$share"
  tree_var=PREVIEW_TREE_$delay
  tree=${!tree_var-}
  src=$share/src${tree:+/$tree}
  dst=$share/same${tree:+/$tree}
  korvu="" rsync_ms=""
  for ((i = 0; i < RUNS; i++)); do
    korvu=$(min "$korvu" "$(time_ms "$BENCH" preview "$src" "$dst" m)")
    lines=$(tr ' ' '\n' <"$WORK/out" | sed -n 's/^lines=//p')
    rss=$(tr ' ' '\n' <"$WORK/out" | sed -n 's/^peak_rss_mib=//p')
    rsync_ms=$(min "$rsync_ms" "$(time_ms rsync -a -n --delete "$src/" "$dst/")")
  done
  echo "== preview at $((delay / 1000)).$(((delay % 1000) / 100)) ms per operation: src${tree:+/$tree} -> same${tree:+/$tree}, best of $RUNS"
  printf '  %-26s %9s s   (%s lines, peak RSS %s MiB)\n' "korvu-bench preview m" "$(seconds "$korvu")" "$lines" "$rss"
  printf '  %-26s %9s s\n' "rsync -a -n --delete" "$(seconds "$rsync_ms")"
  echo "  ratio preview/rsync = $(ratio "$korvu" "$rsync_ms")"

  if [ -n "$COPY_TREE" ]; then
    # A backup onto the share: the local tree copied into new folders of it.
    scratch=$WORK/scratch-$delay
    mkdir -p "$scratch"
    target=$WORK/target-$delay
    mount_delayed "$delay" "$scratch" "$target"
    korvu="" rsync_ms=""
    for ((i = 0; i < RUNS; i++)); do
      rm -rf "$scratch/k" "$scratch/r"
      mkdir "$scratch/k" "$scratch/r"
      korvu=$(min "$korvu" "$(time_ms "$BENCH" execute "$BASE/src/$COPY_TREE" "$target/k" u)")
      files=$(tr ' ' '\n' <"$WORK/out" | sed -n 's/^copied_files=//p')
      rsync_ms=$(min "$rsync_ms" "$(time_ms rsync -a "$BASE/src/$COPY_TREE/" "$target/r/")")
    done
    echo "== copy at $((delay / 1000)).$(((delay % 1000) / 100)) ms per operation: src/$COPY_TREE -> share, best of $RUNS"
    printf '  %-26s %9s s   (%s files)\n' "korvu-bench execute u" "$(seconds "$korvu")" "$files"
    printf '  %-26s %9s s\n' "rsync -a" "$(seconds "$rsync_ms")"
    echo "  ratio korvu/rsync = $(ratio "$korvu" "$rsync_ms")"
  fi
  unmount_all
done
