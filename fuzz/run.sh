#!/usr/bin/env bash
# Builds the batch-line fuzzer with clang++ in a build folder of its own and
# runs it for a bounded time. Exits non-zero when the fuzzer finds a crash,
# a sanitizer report, a failed check or a slow input; the input that did it
# is left in the build folder's fuzz-artifacts/.
#
# Usage: fuzz/run.sh [SECONDS]        (default 60)
# Environment: KORVU_FUZZ_BUILD (build folder, default build-fuzz beside the
# sources), KORVU_FUZZ_MAX_LEN (longest input in bytes, default 4096),
# JOBS (parallel compile jobs, default 2).
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVU_FUZZ_BUILD:-$root/build-fuzz}"
max_len="${KORVU_FUZZ_MAX_LEN:-4096}"

# clang and its runtime libraries (libFuzzer, the sanitizers) from Debian.
need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
if ((${#need[@]} > 0)); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "fuzz: installing ${need[*]}" >&2
  $sudo apt-get install -y "${need[@]}" >&2
fi

if ! grep -q "KORVU_FUZZ" "$root/CMakeLists.txt"; then
  echo "fuzz: the top-level CMakeLists.txt has no KORVU_FUZZ option (add_subdirectory(fuzz))" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVU_FUZZ=ON -DKORVU_BUILD_TESTS=OFF -DKORVU_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target batch_line_fuzz >&2

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
cp -n "$root"/fuzz/corpus/* "$corpus"/ 2>/dev/null || true

exec "$build/fuzz/batch_line_fuzz" "$corpus" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
