#!/usr/bin/env bash
# Handshake figures of the secure-socket library against NSS and OpenSSL,
# RSA-2048 keys, TLS 1.0, on 127.0.0.1:
#   full      strsclnt -o -o -N -c COUNT -t 8 -C c (RC4-MD5) against
#             bench_handshake_server -threads 8 and against selfserv -t 8
#   resumed   the same without -N
#   limit     openssl speed -multi 8 rsa2048, private-key operations a second
#   s_time    openssl s_time -new and -reuse (NULL-SHA, one connection at a
#             time) against bench_handshake_server and openssl s_server
# Each figure is the median of RUNS repetitions, the peers interleaved in
# each.  The ratios come first, then every run.  Handshakes a second are
# connections over the client's wall time.
#   overlap   full handshakes against bench_handshake_server -threads 2xTHREADS
#             with strsclnt -t 4xTHREADS: each server thread has another
#             connection to work on while a client thinks (2xCOUNT connections)
#   bound     for the full handshakes against ours: our server's CPU and
#             strsclnt's (user + system) a handshake, and the rate THREADS
#             connections, each one at a time, could reach if that CPU were
#             all a handshake took: THREADS / (server + client)
#   scripts/bench-trvssl.sh [build folder]   (default build/, or $TRV_BUILD_DIR)
#   RUNS (5), COUNT (4000), THREADS (8), STIME_SECONDS (10) change the run.
# The machine's load average is printed before and after: on a loaded
# machine the figures are only rough.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TRV_BUILD_DIR:-$top/build}}
runs=${RUNS:-5}
count=${COUNT:-4000}
threads=${THREADS:-8}
stime=${STIME_SECONDS:-10}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja >/dev/null
# The fixtures are made in a folder of their own: the build folder's path
# must not depend on the current one.
build=$(cd "$build" && pwd)
cmake --build "$build" --target bench_handshake_server trvsoft trvstore trvchain trvkeys trvtoken trvldap >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

TRV_KEYS_LIB="$build/lib/libtrvkeys.so" "$top/scripts/interop/make-fixtures.sh" "$work/fx" >/dev/null
fx=$work/fx
password=$(cat "$fx/password")

freeport() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits until something listens on the port (at most 10 s).
waitport() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "bench-trvssl: nothing listens on port $1" >&2
  return 1
}

ourserver() {
  "$build/bin/bench_handshake_server" -accept "$1" -threads "$2" -keydb "$fx/server.kdb" -pass "$password" \
    -tls1 -cipher 0402 -domestic 2>"$work/ours-$1.log" &
  ourpid=$!
  pids+=($!)
}
ours=$(freeport)
ourserver "$ours" $((2 * threads))
overlap=$ours
ours=$(freeport)
ourserver "$ours" "$threads"
nss=$(freeport)
selfserv -d "sql:$fx/nss" -n server -p "$nss" -V tls1.0:tls1.0 -c c -t "$threads" >"$work/selfserv.log" 2>&1 &
pids+=($!)
ossl=$(freeport)
openssl s_server -accept "$ossl" -cert "$fx/server.pem" -key "$fx/server-key.pem" -tls1 \
  -cipher 'NULL-SHA:@SECLEVEL=0' -quiet </dev/null >"$work/s_server.log" 2>&1 &
pids+=($!)
for p in "$ours" "$overlap" "$nss" "$ossl"; do waitport "$p"; done

now() { date +%s.%N; }

# Our server's CPU seconds so far, user and system.
servercpu() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$ourpid/stat"; }

# Runs a command and writes its CPU seconds (user and system, its children
# with it) to $work/cpu-child; its exit code is the command's.
timed() {
  /usr/bin/python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, use = os.wait4(pid, 0)
with open(sys.argv[1], "w") as out:
    out.write("%.6f\n" % (use.ru_utime + use.ru_stime))
code = os.waitstatus_to_exitcode(status)
sys.exit(code if code >= 0 else 128 - code)' "$work/cpu-child" "$@"
}

# strsclnt against a port, -N given as $2 or not, on $3 threads (THREADS
# if not given), $4 connections (COUNT if not given): handshakes a second, and
# the cache hits it saw in $work/hits, the CPU a connection of our server
# and of strsclnt in microseconds in $work/cpu.
strsclnt_rate() {
  local start end before after n=${4:-$count}
  before=$(servercpu)
  start=$(now)
  timed strsclnt -d "sql:$fx/nss" -p "$1" -o -o $2 -c "$n" -t "${3:-$threads}" -C c -V tls1.0:tls1.0 127.0.0.1 \
    >"$work/strsclnt.log" 2>&1 || true  # with -N it fails for having tested no reused certificate
  end=$(now)
  after=$(servercpu)
  echo "$n $before $after $(cat "$work/cpu-child")" |
    awk '{printf "%.0f %.0f\n", ($3 - $2) / $1 * 1e6, $4 / $1 * 1e6}' >"$work/cpu"
  # The last count of hits and misses is the run's (the first, the warm-up's).
  awk '/cache hits/ {h = $2; n = $2 + $5} END {print h + 0, n + 0}' "$work/strsclnt.log" >"$work/hits"
  if [ "$(cut -d' ' -f2 "$work/hits")" != "$n" ]; then
    echo "bench-trvssl: strsclnt against port $1 did not make $n connections:" >&2
    tail -5 "$work/strsclnt.log" >&2
    return 1
  fi
  echo "$n $start $end" | awk '{printf "%.1f\n", $1 / ($3 - $2)}'
}

# s_time against a port, -new or -reuse: connections a second of wall time.
stime_rate() {
  local start end n
  start=$(now)
  openssl s_time -connect "127.0.0.1:$1" "$2" -tls1 -cipher 'NULL-SHA:@SECLEVEL=0' -time "$stime" \
    >"$work/s_time.log" 2>&1 || { tail -3 "$work/s_time.log" >&2; return 1; }
  end=$(now)
  n=$(awk '/connections in .* real seconds/ {print $1; exit}' "$work/s_time.log")
  echo "$n $start $end" | awk '{printf "%.1f\n", $1 / ($3 - $2)}'
}

limit_rate() {
  openssl speed -multi "$threads" -seconds 3 rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ {print $6; exit}'
}

names=(ours-full nss-full ours-resumed nss-resumed limit stime-ours-new stime-openssl-new stime-ours-reuse
       stime-openssl-reuse ours-overlap)
: >"$work/runs"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for r in $(seq "$runs"); do
  line="$r"
  line+=" $(strsclnt_rate "$ours" -N)"
  ours_cpu=$(cat "$work/cpu")
  line+=" $(strsclnt_rate "$nss" -N)"
  line+=" $(strsclnt_rate "$ours" '')"
  ours_hits=$(cut -d" " -f1 "$work/hits")
  line+=" $(strsclnt_rate "$nss" '')"
  nss_hits=$(cut -d" " -f1 "$work/hits")
  line+=" $(limit_rate)"
  line+=" $(stime_rate "$ours" -new) $(stime_rate "$ossl" -new)"
  line+=" $(stime_rate "$ours" -reuse) $(stime_rate "$ossl" -reuse)"
  line+=" $(strsclnt_rate "$overlap" -N $((4 * threads)) $((2 * count)))"
  echo "$line $ours_hits $nss_hits $ours_cpu" >>"$work/runs"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Column c's median over the runs.
median() { awk -v c="$1" '{print $c}' "$work/runs" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A m
for i in "${!names[@]}"; do m[${names[$i]}]=$(median $((i + 2))); done
server_us=$(median $((${#names[@]} + 4)))
client_us=$(median $((${#names[@]} + 5)))
bound=$(awk -v t="$threads" -v s="$server_us" -v c="$client_us" 'BEGIN {printf "%.1f", (s + c > 0 ? t * 1e6 / (s + c) : 0)}')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}'; }

echo "full handshakes, ours / NSS:     $(ratio "${m[ours-full]}" "${m[nss-full]}")   (goal at least 1)"
echo "full handshakes, ours / limit:   $(ratio "${m[ours-full]}" "${m[limit]}")   (goal at least 0.8)"
echo "  overlapped, ours / limit:      $(ratio "${m[ours-overlap]}" "${m[limit]}")   ($((2 * threads)) server threads, strsclnt -t $((4 * threads)))"
echo "resumed handshakes, ours / NSS:  $(ratio "${m[ours-resumed]}" "${m[nss-resumed]}")   (goal at least 1)"
echo "s_time -new, ours / s_server:    $(ratio "${m[stime-ours-new]}" "${m[stime-openssl-new]}")"
echo "s_time -reuse, ours / s_server:  $(ratio "${m[stime-ours-reuse]}" "${m[stime-openssl-reuse]}")"
echo
echo "full handshakes against ours, CPU a handshake: server $server_us us, strsclnt $client_us us;"
echo "  $threads connections one at a time bound the rate at $bound a second (measured ${m[ours-full]}):"
echo "  ours / bound $(ratio "${m[ours-full]}" "$bound"), bound / limit $(ratio "$bound" "${m[limit]}")"
echo
echo "medians of $runs runs ($count connections on $threads threads for strsclnt, ${stime} s for s_time), a second:"
for n in "${names[@]}"; do printf '  %-20s %10s\n' "$n" "${m[$n]}"; done
echo
echo "runs (then strsclnt's cache hits, resumed, ours and NSS, and the CPU a full handshake"
echo "against ours in microseconds, of our server and of strsclnt):"
{ echo "run ${names[*]} hits-ours hits-nss server-us client-us"; cat "$work/runs"; } |
  awk '{printf "  %-4s", $1; for (i = 2; i <= NF; ++i) printf " %10s", $i; printf "\n"}'
echo
echo "load average before: $load_before; after: $load_after ($(nproc) cores)"
