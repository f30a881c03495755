#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Safe to run again: it installs nothing that is already there.
#
#   scripts/setup.sh [--bench]
#
# --bench adds what only the benchmarks need: libfuse3 and fusermount3 for
# the network-share benchmark (bench/run_share_bench.sh).
set -euo pipefail

with_bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) with_bench=1 ;;
    *) echo "setup: unknown option $arg (known: --bench)" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev
  libdeflate-dev liburing-dev libmount-dev libblkid-dev libglib2.0-dev
  rsync desktop-file-utils strace procps util-linux
  dbus-daemon appstream
  qt6-base-dev fonts-dejavu-core
  clang libclang-rt-dev
  exfatprogs exfat-fuse dosfstools fusefat
)
# Screenshots of the window in development: KORVU_WITH_X=1.
if [[ "${KORVU_WITH_X:-0}" == 1 ]]; then
  packages+=(xvfb xauth x11-apps imagemagick)
fi
if ((with_bench)); then
  packages+=(libfuse3-dev fuse3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
