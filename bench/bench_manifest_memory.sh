#!/usr/bin/env bash
# Peak memory of a manifest read at 100,000 lines and at the default cap (64 MiB, about
# 500,000 lines of 128 bytes), each in a process of its own.
# Usage: bench/bench_manifest_memory.sh [build folder configured with -DCOVASTRO_BUILD_BENCH=ON]
set -euo pipefail
build=$(realpath "${1:-build-bench}")
driver="$build/bench/bench_manifest_memory"
[ -x "$driver" ] || { echo "missing $driver: build with -DCOVASTRO_BUILD_BENCH=ON" >&2; exit 2; }
"$driver" 100000
"$driver" 520000
