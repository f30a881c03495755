#!/bin/bash
# Runs the execute tests that drive the copy pool's threads under
# ThreadSanitizer, in a build folder of their own (build-tsan/ by default,
# or the first argument). Not part of ctest: the instrumented build takes a
# while and the tests run several times slower.
#
#   scripts/tsan_copy_pool.sh [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-tsan}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVU_BUILD_UI=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target korvu_execute_tests
# halt_on_error: the first race fails the run.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/korvu_execute_tests" --gtest_filter='CopyPool*:PlanCheck*:ExecuteTest.*'
