#!/usr/bin/env bash
# A whole update run (read of the list, 1,000 files of 4 KB and 20 files of 10 MB fetched over
# HTTPS from a local nginx, decompressed, checked, installed) beside a shell pipeline that
# fetches the same gzip copies with one curl, decompresses them with gzip -d and digests them
# with md5sum, in the same run; and the same run again with the publication's signature checked
# (sizes capped, SHA-256 of every file besides its MD5).
# Usage: bench/bench_update_run.sh [build folder configured with -DCOVASTRO_BUILD_BENCH=ON]
set -euo pipefail
build=$(realpath "${1:-build-bench}")
driver="$build/bench/bench_update_run"
publisher="$build/tools/publisher/covastro-publisher"
source "$(dirname "$0")/../scripts/lib/https-nginx.sh"
source "$(dirname "$0")/../scripts/lib/bench-publication.sh"
for program in "$driver" "$publisher"; do
    [ -x "$program" ] || { echo "missing $program: build with -DCOVASTRO_BUILD_BENCH=ON" >&2; exit 2; }
done
rounds=${ROUNDS:-3}

make_work_folder bench-run
cd "$work"

make_bench_publication "$publisher"
start_https_nginx "$work"

published_names | curl_config_for "$base" "$work/base" > baseline.curl

baseline() {
    rm -rf base && mkdir -p base/small base/large
    curl -s --fail -K baseline.curl
    gzip -d -f base/small/*.gz base/large/*.gz
    md5sum base/small/* base/large/* > /dev/null
}
ours() {
    rm -rf server staging server.old-1 && mkdir -p server
    "$driver" "$work" "$base" "$@"
}
check_installed() {
    cmp -s server/large/g07.dll vendor/large/g07.dll && cmp -s server/small/f500.dll vendor/small/f500.dll \
        || { echo "installed files differ" >&2; exit 1; }
}

run_ours=(); run_signed=(); run_base=()
for _ in $(seq "$rounds"); do
    run_base+=("$(seconds baseline)")
    run_ours+=("$(seconds ours)")
    check_installed
    run_signed+=("$(seconds ours "$(cat bench.pub)")")
    check_installed
done
echo "best of $rounds rounds, wall time of each side as a whole:"
awk -v a="$(best "${run_ours[@]}")" -v s="$(best "${run_signed[@]}")" -v b="$(best "${run_base[@]}")" \
    'BEGIN { printf "update run %8.3f s   signed %8.3f s   curl | gzip -d | md5sum %8.3f s   ratio %5.2fx / %5.2fx\n", a, s, b, a / b, s / b }'
