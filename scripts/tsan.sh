#!/usr/bin/env bash
# Optional check: the preview's worker threads (listing read-ahead and the
# content comparison's checksums) under ThreadSanitizer. Builds only the
# preview test binary in its own folder and runs the tests that drive those
# threads. Not part of scripts/test.sh (a second full compile).
#
#   scripts/tsan.sh            (build folder: build-tsan, or KORVU_TSAN_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KORVU_TSAN_BUILD_DIR:-build-tsan}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVU_BUILD_UI=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target korvu_preview_tests
# halt_on_error: a race fails the run instead of scrolling past.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$build_dir/korvu_preview_tests" --gtest_filter='DirLister*:ContentCompare*:Preview*'
