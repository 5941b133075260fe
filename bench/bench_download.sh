#!/usr/bin/env bash
# DownloadFile against curl from a local nginx over HTTPS: one 200 MB file, 1,000 files of 4 KB.
# Usage: bench/bench_download.sh [build folder configured with -DCOVASTRO_BUILD_BENCH=ON]
# curl fetches the 1,000 addresses in one process; each command is timed as a whole process.
set -euo pipefail
build=$(realpath "${1:-build-bench}")
driver="$build/bench/bench_download"
source "$(dirname "$0")/../scripts/lib/https-nginx.sh"
[ -x "$driver" ] || { echo "missing $driver: build with -DCOVASTRO_BUILD_BENCH=ON" >&2; exit 2; }
rounds=${ROUNDS:-5}

make_work_folder bench-download

cd "$work"
mkdir -p www/small out
head -c $((200 * 1024 * 1024)) /dev/urandom > www/big.bin
for i in $(seq -w 0 999); do head -c 4096 /dev/urandom > "www/small/f$i.bin"; done
start_https_nginx "$work"

printf '%s\t%s\n' "$base/big.bin" "$work/out/big.bin" > big.list
: > small.list
: > small.curl
for i in $(seq -w 0 999); do
    printf '%s\t%s\n' "$base/small/f$i.bin" "$work/out/f$i.bin" >> small.list
    printf 'url = "%s"\noutput = "%s"\n' "$base/small/f$i.bin" "$work/out/c$i.bin" >> small.curl
done


big_ours=(); big_curl=(); small_ours=(); small_curl=()
for _ in $(seq "$rounds"); do
    rm -f out/*
    big_curl+=("$(seconds curl -s --fail --cacert ca.pem -o out/big-curl.bin "$base/big.bin")")
    big_ours+=("$(seconds "$driver" big.list)")
    cmp -s out/big.bin www/big.bin && cmp -s out/big-curl.bin www/big.bin || { echo "big file differs" >&2; exit 1; }
    small_curl+=("$(seconds curl -s --fail --cacert ca.pem -K small.curl)")
    small_ours+=("$(seconds "$driver" small.list)")
    cmp -s out/f500.bin www/small/f500.bin && cmp -s out/c500.bin www/small/f500.bin || { echo "small file differs" >&2; exit 1; }
done

report() {
    local name=$1 ours=$2 theirs=$3
    awk -v n="$name" -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "%-28s DownloadFile %8.3f s   curl %8.3f s   ratio %5.2fx\n", n, a, b, a / b }'
}
echo "best of $rounds rounds, each command timed as a whole process:"
report "200 MB file, HTTPS" "$(best "${big_ours[@]}")" "$(best "${big_curl[@]}")"
report "1,000 files of 4 KB, HTTPS" "$(best "${small_ours[@]}")" "$(best "${small_curl[@]}")"
