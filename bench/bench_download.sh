#!/usr/bin/env bash
# DownloadFile against curl, both fetching from a local nginx over HTTPS in the same run:
# one 200 MB file, then 1,000 files of 4 KB (curl: one process for all 1,000 addresses).
# Usage: bench/bench_download.sh [build folder configured with -DCOVASTRO_BUILD_BENCH=ON]
set -euo pipefail
build=$(realpath "${1:-build-bench}")
driver="$build/bench/bench_download"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$driver" ] || { echo "missing $driver: build with -DCOVASTRO_BUILD_BENCH=ON" >&2; exit 2; }
[ -x "$nginx_bin" ] || { echo "nginx is not installed" >&2; exit 2; }
rounds=${ROUNDS:-3}

work=$(mktemp -d /tmp/covastro-bench-download.XXXXXX)
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    case "$work" in /tmp/covastro-bench-download.*) rm -rf "$work" ;; esac
}
trap cleanup EXIT

# Test authority and server certificate for 127.0.0.1.
cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Bench CA" -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile ext.cnf -out server.pem 2>/dev/null

mkdir -p www/small tmp out
head -c $((200 * 1024 * 1024)) /dev/urandom > www/big.bin
for i in $(seq -w 0 999); do head -c 4096 /dev/urandom > "www/small/f$i.bin"; done

port=
while [ -z "$port" ]; do
    port=$(shuf -i 20000-60999 -n 1)
    (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && port=
done
cat > nginx.conf <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$port ssl;
        ssl_certificate $work/server.pem;
        ssl_certificate_key $work/server.key;
        root $work/www;
    }
}
CONF
"$nginx_bin" -p "$work/" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 200); do
    curl -s -o /dev/null --cacert ca.pem "https://127.0.0.1:$port/small/f000.bin" && break
    sleep 0.05
done

base="https://127.0.0.1:$port"
printf '%s\t%s\n' "$base/big.bin" "$work/out/big.bin" > big.list
: > small.list
: > small.curl
for i in $(seq -w 0 999); do
    printf '%s\t%s\n' "$base/small/f$i.bin" "$work/out/f$i.bin" >> small.list
    printf 'url = "%s"\noutput = "%s"\n' "$base/small/f$i.bin" "$work/out/c$i.bin" >> small.curl
done
export CURL_CA_BUNDLE="$work/ca.pem"

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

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
