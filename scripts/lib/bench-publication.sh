# Sourced by the update benchmarks: the vendor's program as they publish it, 1,000 files of 4 KB
# and 20 files of 10 MB, half-compressible like real programs, published under
# "$work/www/clienti/bench/bin" (signed with "$work/bench.key"; the public key is in
# "$work/bench.pub").

make_bench_publication() {
    local publisher=$1 i
    mkdir -p "$work/vendor/small" "$work/vendor/large" "$work/www/clienti/bench/bin"
    for i in $(seq -w 0 999); do
        { head -c 2048 /dev/urandom; head -c 2048 /dev/zero; } > "$work/vendor/small/f$i.dll"
    done
    for i in $(seq -w 0 19); do
        { head -c $((5 * 1024 * 1024)) /dev/urandom; head -c $((5 * 1024 * 1024)) /dev/zero; } \
            > "$work/vendor/large/g$i.dll"
    done
    "$publisher" --nuove-chiavi "$work/bench" > /dev/null
    publish_bench 1 "$publisher"
}

# Publishes "$work/vendor" again; a signed publication needs a serial that grows.
publish_bench() {
    "$2" --note bench --chiave-privata "$work/bench.key" --serie "$1" \
        "$work/vendor" "$work/www/clienti/bench/bin" > /dev/null
}

# The published names of the manifest, one a line, with "/" between folders.
published_names() {
    tail -n +2 "$work/www/clienti/bench/bin/elencofile.txt" | cut -f1 | tr -d '\r' \
        | sed 's/^\xEF\xBB\xBF//; s#\\#/#g'
}

# A curl configuration that fetches the gzip copies of the given names from base $1 into
# folder $2.
curl_config_for() {
    local from=$1 into=$2 name
    while IFS= read -r name; do
        printf 'url = "%s/clienti/bench/bin/%s.gzip"\noutput = "%s/%s.gz"\n' \
            "$from" "$name" "$into" "$name"
    done
}
