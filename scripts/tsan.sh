#!/usr/bin/env bash
# Builds the thread tests under ThreadSanitizer in their own build directory
# and runs them: the shared buffer and string counts, the mutex, the random
# generator's first use, the software provider's objects and the composite
# factory shared by many threads (which also loads plug-ins through the
# registry from many threads at once), the secure-socket library's trace
# switches read by first environments on many threads, its session-ID cache
# under many handshakes and its temporary RSA key renewed under many
# connections, and token lookups sharing a SoftHSM2 slot with one-shot
# signatures.  Any report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TRV_TSAN_BUILD_DIR:-$top/build-tsan}
"$top/scripts/install-packages.sh"

werror=OFF
[ "${TRV_WERROR:-0}" = 1 ] && werror=ON
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DTRV_SANITIZE=OFF -DTRV_BENCH=OFF -DTRV_WERROR=$werror >/dev/null
cmake --build "$build" -j "${TRV_JOBS:-$(nproc)}" \
    --target test_core test_krysoftware test_krycomposite trvsoft trvtestplugins test_pkcs11 trvfakecryptoki \
    > "$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; exit 1; }

cmake --build "$build" -j "${TRV_JOBS:-$(nproc)}" --target test_trvkmlib test_trvssl >> "$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; exit 1; }

tests='CountStaysExactUnderThreads|TRVMutex\.SerialisesThreads|RandomColdStart\.ManyThreadsInitialiseOnce'
tests+='|FactoryTest\.ProductsRunOnManyThreadsAtOnce|CompositeThreads\.'
tests+='|KeyManagementFrame\.InitRunsOnceUnderConcurrentFirstCalls|OpenDatabaseList\.CloseWhileAnotherThread'
tests+='|TraceSwitches\.ReadOnceByConcurrentFirstEnvironments'
tests+='|SlotThreads\.'
tests+='|SSLSessionCacheThreads\.'
tests+='|TemporaryKeyThreads\.'
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$build"
# ctest exits 0 when the pattern matches nothing; make sure it ran them.
ran=$(ctest -N -R "$tests" | grep -c "Test *#" || true)
[ "$ran" -ge 13 ] || { echo "tsan.sh: only $ran thread tests found" >&2; exit 1; }
ctest --output-on-failure -j "${TRV_JOBS:-$(nproc)}" -R "$tests" --timeout 600
