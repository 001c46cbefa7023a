#!/usr/bin/env bash
# Builds the thread tests under ThreadSanitizer in their own build directory
# and runs them: the shared buffer and string counts, the mutex, the random
# generator's first use, the software provider's objects and the composite
# factory shared by many threads (which also loads plug-ins through the
# registry from many threads at once), the key-management library's first
# calls and open-database list, the key database under many threads
# (password changes among opens and writers, default keys made and deleted
# on one handle, lookups by label among inserts and deletes, two managers of one
# database), chain validations sharing the signatures the
# validator remembers, certificate signatures checked on many threads over
# the signatures remembered as verified and the provider's kept public
# keys, the secure-socket library's trace switches read by first
# environments on many threads, its session-ID cache under many
# handshakes (and a server whose key database fixture stores trusted
# certificates, which copies the database's manager inside a transaction) and its temporary RSA key renewed under many connections, and
# token lookups sharing a SoftHSM2 slot with one-shot signatures, and a
# record's member made on first use asked for by many threads.  Any
# report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TRV_TSAN_BUILD_DIR:-$top/build-tsan}
"$top/scripts/install-packages.sh"

# The programs that hold the thread tests, and one pattern per family of
# thread tests; each pattern must match at least one test.
targets=(test_core test_krysoftware test_kryutility test_krycomposite trvsoft trvtestplugins
         test_pkcs11 trvfakecryptoki test_trvkmlib test_trvkmlib_pwchange test_dbmanager trvstore trvchain
         test_valnative test_trvssl test_asn1)
patterns=(
    'CountStaysExactUnderThreads'
    'TRVMutex\.SerialisesThreads'
    'RandomColdStart\.ManyThreadsInitialiseOnce'
    'FactoryTest\.ProductsRunOnManyThreadsAtOnce'
    'PublicKeyCacheTest\.PublicKeyCacheThreads'
    'SignatureCacheThreads\.'
    'CompositeThreads\.'
    'KeyManagementFrame\.InitRunsOnceUnderConcurrentFirstCalls'
    'OpenDatabaseList\.CloseWhileAnotherThread'
    'KeyDbThreads\.'
    'DBTables\.ManyThreadsTwoManagers'
    'ValidatorThreads\.'
    'TraceSwitches\.ReadOnceByConcurrentFirstEnvironments'
    'SSLSessionCacheThreads\.'
    'SSLSessionCache\.ServerWithAFullListResumesOpensslClient'
    'TemporaryKeyThreads\.'
    'SlotThreads\.'
    'AsnLazy\.ThreadsAskingAConstRecordForOneMemberShareIt'
    'AsnChildTables\.RecordsMadeOnSeveralThreadsFindTheirOwnMembers'
)

werror=OFF
[ "${TRV_WERROR:-0}" = 1 ] && werror=ON
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DTRV_SANITIZE=OFF -DTRV_BENCH=OFF -DTRV_WERROR=$werror >/dev/null
cmake --build "$build" -j "${TRV_JOBS:-$(nproc)}" --target "${targets[@]}" > "$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; exit 1; }

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$build"
# ctest exits 0 when a pattern matches nothing; make sure each one finds its tests.
for p in "${patterns[@]}"; do
    # Read whole first: grep -q leaving early would end ctest by SIGPIPE,
    # which pipefail reports as no match.
    listed=$(ctest -N -R "$p")
    grep -q "Test *#" <<< "$listed" || { echo "tsan.sh: no thread test matches $p" >&2; exit 1; }
done
all=$(IFS='|'; echo "${patterns[*]}")
ctest --output-on-failure -j "${TRV_JOBS:-$(nproc)}" -R "$all" --timeout 600
