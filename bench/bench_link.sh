#!/usr/bin/env bash
# The update run on slow, far links, beside curl, all through bench/link_simulator.py in front
# of a local nginx with HTTP/2 and TLS 1.3:
#   - the whole publication of bench_update_run.sh (1,000 files of 4 KB + 20 of 10 MB): the run,
#     curl with 64 transfers multiplexed over HTTP/2, a sequential curl, and the floor
#     (bytes / bandwidth + 4 round trips);
#   - a small update, 20 of the 1,000 small files changed: the run and curl in parallel;
#   - a resumed download: one file of 300 MB whose connection is cut at 80 % of its gzip copy,
#     then the next run; and curl -C - for the same cut (SKIP_RESUME=1 leaves this out).
# Usage: bench/bench_link.sh [build folder configured with -DCOVASTRO_BUILD_BENCH=ON]
# LINKS lists "rtt_ms:mbit" pairs (default "40:100 150:20"); SKIP_SEQUENTIAL=1 leaves the
# sequential curl out; ONLY_RESUME=1 runs the resumed download alone.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build-bench}")
driver="$build/bench/bench_update_run"
publisher="$build/tools/publisher/covastro-publisher"
source "$here/../scripts/lib/https-nginx.sh"
source "$here/../scripts/lib/bench-publication.sh"
for program in "$driver" "$publisher"; do
    [ -x "$program" ] || { echo "missing $program: build with -DCOVASTRO_BUILD_BENCH=ON" >&2; exit 2; }
done
links=${LINKS:-"40:100 150:20"}

link_pid=
before_cleanup() { [ -n "$link_pid" ] && kill "$link_pid" 2>/dev/null; }
make_work_folder bench-link
cd "$work"
make_bench_publication "$publisher"
start_https_nginx "$work" http2
origin="127.0.0.1:${base##*:}"

free_port() {
    local port=
    while [ -z "$port" ]; do
        port=$(shuf -i 20000-60999 -n 1)
        (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && port=
    done
    echo "$port"
}

# Starts the simulator for link $1 (rtt_ms:mbit), cutting after $2 bytes when given (an
# empty $2: no cut), on port $3 when given; sets link_base and link_port.
start_link() {
    local port=${3:-} rtt=${1%%:*} mbit=${1##*:} cut=()
    [ -n "${2:-}" ] && cut=(--cut-after "$2")
    [ -n "$port" ] || port=$(free_port)
    link_port=$port
    rm -f link.ready link.stats
    python3 "$here/link_simulator.py" --listen "$port" --target "$origin" --rtt-ms "$rtt" \
        --mbit "$mbit" --stats link.stats --ready link.ready "${cut[@]}" &
    link_pid=$!
    while [ ! -e link.ready ]; do sleep 0.05; done
    link_base="https://127.0.0.1:$port"
}

# Stops the simulator; sets link_bytes, what it carried towards the client.
stop_link() {
    kill "$link_pid" && wait "$link_pid" || true
    link_pid=
    link_bytes=$(sed -n 's/^bytes_down=//p' link.stats)
}

# Seconds of a command through link $1; the command sees the address as $link_base.
through() {
    local link=$1 took
    shift
    start_link "$link"
    took=$(seconds "$@")
    stop_link
    echo "$took"
}

run_update() { "$driver" "$work" "$link_base" > /dev/null; }
fresh_update() {
    rm -rf server staging server.old-1 && mkdir -p server
    run_update
}
curl_parallel() {
    rm -rf out && mkdir -p out
    curl_config_for "$link_base" "$work/out" < "$1" > parallel.curl
    curl -sS --fail --create-dirs --http2 --parallel --parallel-max 64 -K parallel.curl
}
curl_sequential() {
    rm -rf out && mkdir -p out
    curl_config_for "$link_base" "$work/out" < "$1" > sequential.curl
    curl -sS --fail --create-dirs --http2 -K sequential.curl
}

# bytes / bandwidth + 4 round trips, for the gzip copies of the names in $2 on link $1.
floor_seconds() {
    local rtt=${1%%:*} mbit=${1##*:} bytes
    bytes=$(sed 's#^#www/clienti/bench/bin/#; s#$#.gzip#' "$2" | xargs stat -c %s | awk '{ s += $1 } END { print s }')
    awk -v b="$bytes" -v r="$rtt" -v m="$mbit" 'BEGIN { printf "%.3f", b * 8 / (m * 1e6) + 4 * r / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

published_names > all.names
sed -n '/^small\/f0[0-1][0-9]\.dll$/p' all.names > changed.names

publication_links=$links
[ -n "${ONLY_RESUME:-}" ] && publication_links=
for link in $publication_links; do
    echo "== link ${link%%:*} ms RTT, ${link##*:} Mbit/s"
    ours=$(through "$link" fresh_update)
    parallel=$(through "$link" curl_parallel all.names)
    floor=$(floor_seconds "$link" all.names)
    printf '1,000 + 20 files: update run %8.2f s   curl parallel %8.2f s   floor %8.2f s   run/curl %s   run/floor %s\n' \
        "$ours" "$parallel" "$floor" "$(ratio "$ours" "$parallel")" "$(ratio "$ours" "$floor")"
    if [ -z "${SKIP_SEQUENTIAL:-}" ]; then
        sequential=$(through "$link" curl_sequential all.names)
        printf '                  curl sequential %8.2f s\n' "$sequential"
    fi

    # 20 small files change; the installed folder is as the full run left it.
    while IFS= read -r name; do head -c 4096 /dev/urandom > "vendor/$name"; touch -d '+10 minutes' "vendor/$name"; done < changed.names
    publish_bench "$((RANDOM + 2))" "$publisher"
    small=$(through "$link" run_update)
    small_parallel=$(through "$link" curl_parallel changed.names)
    printf '20 of 1,000 changed: update run %6.3f s   curl parallel %6.3f s   run/curl %s\n' \
        "$small" "$small_parallel" "$(ratio "$small" "$small_parallel")"
done

[ -n "${SKIP_RESUME:-}" ] && exit 0
# One file of 300 MB, published under its own prefix of the same server.
mkdir -p big/vendor big/www
{ head -c $((150 * 1024 * 1024)) /dev/urandom; head -c $((150 * 1024 * 1024)) /dev/zero; } > big/vendor/huge.dll
"$publisher" --note bench big/vendor www/big/clienti/bench/bin > /dev/null
gzip_size=$(stat -c %s www/big/clienti/bench/bin/huge.dll.gzip)
cut_at=$((gzip_size * 8 / 10))
echo "huge.dll.gzip $gzip_size bytes, cut at $cut_at"
for link in $links; do
    echo "== link ${link%%:*} ms RTT, ${link##*:} Mbit/s, cut at 80 %"
    rm -rf server staging server.old-1 && mkdir -p server
    start_link "$link" "$cut_at"
    "$driver" "$work" "$link_base/big" > /dev/null 2>&1 || true
    stop_link
    # What the copy kept lacks: less than the cut, by what was in flight and the TLS framing.
    missing=$((gzip_size - $(cat staging/LZ-*/huge.dll.gzip 2>/dev/null | wc -c)))
    # The same address as before the cut, as a site's update server keeps: a copy is continued
    # only from the address it came from.
    start_link "$link" "" "$link_port"
    took=$(seconds "$driver" "$work" "$link_base/big")
    stop_link
    cmp -s server/huge.dll big/vendor/huge.dll || { echo "the resumed file differs" >&2; exit 1; }
    printf 'update run after the cut: %8.2f s, %s bytes fetched (%s remained past the cut, %s missing from the copy kept)\n' \
        "$took" "$link_bytes" "$((gzip_size - cut_at))" "$missing"

    rm -f huge.gz
    start_link "$link" "$cut_at"
    curl -s --http2 -o huge.gz "$link_base/big/clienti/bench/bin/huge.dll.gzip" || true
    stop_link
    missing=$((gzip_size - $(stat -c %s huge.gz)))
    start_link "$link"
    took=$(seconds curl -s --http2 -C - -o huge.gz "$link_base/big/clienti/bench/bin/huge.dll.gzip")
    stop_link
    printf 'curl -C - after the cut:  %8.2f s, %s bytes fetched (%s missing from the copy kept)\n' \
        "$took" "$link_bytes" "$missing"
done
