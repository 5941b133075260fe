# Sourced by the demo and the benchmark scripts: a private work folder removed at exit, a test
# authority, a certificate for 127.0.0.1 and an nginx serving "$work/www" over HTTPS on a free
# loopback port.

# Makes /tmp/covastro-NAME.XXXXXX and sets work; at exit, before_cleanup (when the script
# defines it) runs, nginx stops and the folder is removed.
make_work_folder() {
    work=$(mktemp -d "/tmp/covastro-$1.XXXXXX")
    work_prefix="/tmp/covastro-$1."
    nginx_pid=
    trap remove_work_folder EXIT
    trap 'exit 130' INT TERM
}

remove_work_folder() {
    # Every step runs, whatever the one before answered (an already ended process, say).
    set +e
    if declare -F before_cleanup > /dev/null; then before_cleanup; fi
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    case "$work" in "$work_prefix"*) rm -rf "$work" ;; esac
}

# Sets base, nginx_pid and CURL_CA_BUNDLE. With "http2" as second argument the server offers
# HTTP/2 and TLS 1.3 besides HTTP/1.1 and TLS 1.2, as a modern server does.
start_https_nginx() {
    local work=$1 nginx_bin listen_options="ssl" protocols="TLSv1.2"
    if [ "${2:-}" = http2 ]; then
        listen_options="ssl http2"
        protocols="TLSv1.2 TLSv1.3"
    fi
    nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$nginx_bin" ] || { echo "nginx is not installed" >&2; return 2; }
    (
        cd "$work"
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
            -subj "/CN=Bench CA" -keyout ca.key -out ca.pem 2>/dev/null
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
            -keyout server.key -out server.csr 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > ext.cnf
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile ext.cnf -out server.pem 2>/dev/null
    )
    mkdir -p "$work/tmp" "$work/www"
    local port=
    while [ -z "$port" ]; do
        port=$(shuf -i 20000-60999 -n 1)
        (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && port=
    done
    cat > "$work/nginx.conf" <<CONF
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
    http2_max_concurrent_streams 128;
    server {
        listen 127.0.0.1:$port $listen_options;
        ssl_protocols $protocols;
        ssl_certificate $work/server.pem;
        ssl_certificate_key $work/server.key;
        root $work/www;
    }
}
CONF
    "$nginx_bin" -p "$work/" -e "$work/error.log" -c "$work/nginx.conf" &
    nginx_pid=$!
    base="https://127.0.0.1:$port"
    export CURL_CA_BUNDLE="$work/ca.pem"
    for _ in $(seq 200); do
        curl -s -o /dev/null --cacert "$work/ca.pem" "$base/" && return 0
        sleep 0.05
    done
    echo "nginx did not answer on $base" >&2
    return 1
}

# Wall seconds of one command, its output discarded; and the smallest of several figures.
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
