#!/bin/sh
# Generates the benchmark trees (src, same, changed) under the folder given,
# default /tmp/korvu-bench. See bench/README.md.
set -eu
exec python3 "$(dirname "$0")/make_fixture.py" "${1:-/tmp/korvu-bench}"
