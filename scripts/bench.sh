#!/usr/bin/env bash
# Start-up benchmark: first drawn frame of the sign-in screen and idle memory of the
# app, side by side with a minimal Qt Quick Controls window, in a virtual X server.
# "bench.sh update [MIB] [RUNS]": the update download (app vs curl) and digest (app vs
# sha256sum) of a 200 MiB package from the reference server on loopback.
# With "sync" it runs the sync benchmark instead (see bench/sync.cpp), with "finds" the
# finds-list benchmark (bench/finds.cpp), with "queue" the queue store benchmark
# (bench/queue_store.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${PLOCKTORN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
if [ "${1:-}" = "update" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-update plocktorn-devserver
    exec "$build_dir/bench/plocktorn-bench-update" "$build_dir/devserver/plocktorn-devserver" "${2:-200}" "${3:-3}"
fi
# "sync [ENTRIES] [PHOTOS]": the sync engine against curl, uploading to the reference server.
if [ "${1:-}" = "sync" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-sync plocktorn-devserver
    exec "$build_dir/bench/plocktorn-bench-sync" "$build_dir/devserver/plocktorn-devserver" "${2:-20}" "${3:-5}"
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
# "finds [FINDS] [RUNS]": reading, filtering and grouping the finds list, and its memory.
if [ "${1:-}" = "finds" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-finds
    QT_QPA_PLATFORM=offscreen exec "$build_dir/bench/plocktorn-bench-finds" "${2:-5000}" "${3:-9}"
fi
# "scroll": frames per second scrolling the home page and moving through a 30-photo gallery.
if [ "${1:-}" = "scroll" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target plocktorn-bench-scroll
    QT_QPA_PLATFORM=xcb exec scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1400x900x24" \
        "$build_dir/bench/plocktorn-bench-scroll"
fi
cmake --build "$build_dir" -j"$(nproc)" --target plocktorn plocktorn-bench plocktorn-bench-minimal
export QT_QPA_PLATFORM=xcb
scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1400x900x24" \
    "$build_dir/bench/plocktorn-bench" "$build_dir/src/plocktorn" "$build_dir/bench/plocktorn-bench-minimal" "${1:-7}"
