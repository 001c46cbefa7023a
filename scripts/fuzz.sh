#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and
# runs each one briefly over its seed corpus (fuzz/corpus/<target>/).
# TRV_FUZZ_SECONDS is shared out evenly (default 90); the two targets over
# the BER reader's read each run three shares, about a minute together.
# TRV_WERROR=1 fails the build on a compiler warning; TRV_FUZZ_JOBS targets
# (default 4) run at a time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TRV_FUZZ_BUILD_DIR:-$top/build-fuzz}
total=${TRV_FUZZ_SECONDS:-90}

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ not found; skipping the fuzz targets" >&2
    exit 0
fi
"$top/scripts/install-packages.sh"

werror=OFF
[ "${TRV_WERROR:-0}" = 1 ] && werror=ON
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DTRV_FUZZ=ON -DTRV_TESTS=OFF -DTRV_BENCH=OFF -DTRV_WERROR="$werror" >/dev/null
cmake --build "$build" -j "${TRV_JOBS:-$(nproc)}" --target fuzz_targets > "$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; exit 1; }

mapfile -t targets < "$build/fuzz-targets.txt"
[ ${#targets[@]} -eq 0 ] && exit 0
each=$(( total / ${#targets[@]} ))
[ "$each" -lt 5 ] && each=5

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target's run; its log and its result stay in the build directory.
run() {
    local t=$1 secs=$each
    local seeds="$top/fuzz/corpus/$t" work="$build/corpus/$t"   # new inputs go to work, not into the seeds
    mkdir -p "$work" "$seeds"
    case "$t" in fuzz_asn_element|fuzz_asn_record) secs=$(( each * 3 )) ;; esac
    echo "$secs" > "$build/$t.seconds"
    if (cd "$build" && "$build/bin/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$seeds") > "$build/$t.log" 2>&1; then
        echo passed > "$build/$t.result"
    else
        echo failed > "$build/$t.result"
    fi
}

# A few targets at a time: each runs for its seconds whatever else runs.
parallel=${TRV_FUZZ_JOBS:-4}
for t in "${targets[@]}"; do
    rm -f "$build/$t.result"
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
    log="$build/$t.log"
    if [ "$(cat "$build/$t.result" 2>/dev/null)" = passed ]; then
        echo "fuzz.sh: $t ran $(cat "$build/$t.seconds")s: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no failure"
    else
        echo "fuzz.sh: $t FAILED; the end of its log:"
        tail -60 "$log"
        failed=1
    fi
done
exit "$failed"
