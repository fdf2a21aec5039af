#!/usr/bin/env bash
# Start-up benchmark ("startup [RUNS]", the default): first frame on screen of the sign-in
# page and idle memory of the app, and signed in the first frame of the home with its rows,
# side by side with a minimal Qt Quick Controls window, in a virtual X server. "all" runs every benchmark below and lists every row at the end.
# "bench.sh update [MIB] [RUNS]": the update download (app vs curl) and digest (app vs
# openssl dgst) of a 200 MiB package from the reference server on loopback.
# With "sync" it runs the sync benchmark instead (see bench/sync.cpp), with "finds" the
# finds-list benchmark (bench/finds.cpp), with "queue" the queue store benchmark
# (bench/queue_store.cpp), with "search" the finds list's search (bench/search.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Tools only the benchmarks use (the load generator, the anchor web server).
bench_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
build_dir=${PLOCKTORN_BUILD_DIR:-build}
# "all": every benchmark in turn, then each row with its ratio and aim once more.
if [ "${1:-}" = "all" ]; then
    log=$(mktemp)
    for b in startup finds search server update scroll sync; do
        echo "== $b"
        "$0" "$b" 2>&1 | tee -a "$log" || true
    done
    echo "== every row"
    grep -E " aim " "$log" || true
    rm -f "$log"
    exit 0
fi
[ "${1:-}" = "startup" ] && shift
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
if [ "${1:-}" = "update" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-update plocktorn-devserver
    exec "$build_dir/bench/plocktorn-bench-update" "$build_dir/devserver/plocktorn-devserver" "${2:-200}" "${3:-3}"
fi
# "sync [ENTRIES] [PHOTOS] [RUNS]": the sync engine against curl, uploading to the reference
# server, alternated RUNS times each on fresh databases and servers.
if [ "${1:-}" = "sync" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-sync plocktorn-devserver
    exec "$build_dir/bench/plocktorn-bench-sync" "$build_dir/devserver/plocktorn-devserver" "${2:-20}" "${3:-5}" "${4:-3}"
fi
# "queue [ENTRIES] [PHOTOS]": the queue store's writes during a sync, with its disk flushes counted.
if [ "${1:-}" = "queue" ]; then
    scripts/install-deps.sh strace
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-queue-store
    bench="$build_dir/bench/plocktorn-bench-queue-store"
    "$bench" "${2:-20}" "${3:-5}"
    # Counted in a second run (strace slows it), by the folders the benchmark names.
    log=$(mktemp)
    strace -f -qq -y -e trace=fsync,fdatasync -o "$log" "$bench" "${2:-20}" "${3:-5}" >/dev/null
    echo "disk flushes: store $(grep -c 'queue-bench-store' "$log") (of its lock file $(grep -c 'queue_v1\.lock>' "$log")), one atomic write per change $(grep -c 'queue-bench-floor' "$log")"
    rm -f "$log"
    exit 0
fi
# "finds [PROCESSES]": reading 1,000 / 5,000 / 20,000 finds, filtering and grouping the finds list, and its memory.
if [ "${1:-}" = "finds" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-finds
    QT_QPA_PLATFORM=offscreen exec "$build_dir/bench/plocktorn-bench-finds" "${2:-5}"
fi
# "search": the matching of each keystroke over 5,000 finds beside a plain substring scan, and
# each keystroke into the finds page's search field until its frame, beside a bare text field.
if [ "${1:-}" = "search" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-search
    QT_QPA_PLATFORM=xcb exec scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1400x900x24" \
        "$build_dir/bench/plocktorn-bench-search"
fi
# "server [FINDS] [SECONDS]": the reference server's list endpoint under 1 and 32 clients beside nginx.
if [ "${1:-}" = "server" ]; then
    bench_packages wrk nginx-light
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-server plocktorn-devserver
    exec "$build_dir/bench/plocktorn-bench-server" "$build_dir/devserver/plocktorn-devserver" "${2:-5000}" "${3:-10}"
fi
# "scroll": frames per second scrolling the home page and the finds list (beside a bare list,
# with CPU) and moving through a 30-photo gallery.
if [ "${1:-}" = "scroll" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-scroll
    QT_QPA_PLATFORM=xcb exec scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1400x900x24" \
        "$build_dir/bench/plocktorn-bench-scroll"
fi
cmake --build "$build_dir" -j"$(nproc)" --target plocktorn plocktorn-bench plocktorn-bench-minimal plocktorn-devserver
export QT_QPA_PLATFORM=xcb
scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1400x900x24" \
    "$build_dir/bench/plocktorn-bench" "$build_dir/src/plocktorn" "$build_dir/bench/plocktorn-bench-minimal" "${1:-7}" \
    "$build_dir/devserver/plocktorn-devserver"
