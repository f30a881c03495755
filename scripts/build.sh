#!/usr/bin/env bash
# Sets up, configures and builds into ./build (or $KORVU_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir="${KORVU_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVU_BUILD_UI=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
