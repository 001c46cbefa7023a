#!/usr/bin/env bash
# The key database store's crash test at length: random plans of table
# operations, each child killed with SIGKILL at a random write step, every
# table then checked for exactly its committed records.
#   scripts/dbfile-crash.sh [kill points (default 2000)] [seed]
# The tables live in /dev/shm unless TRV_DBFILE_CRASH_DIR names a directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TRV_BUILD_DIR:-$top/build}
"$top/scripts/build.sh" >/dev/null
seed=${2:-$(date +%s)}
echo "seed $seed"
TRV_DBFILE_KILL_POINTS=${1:-2000} TRV_DBFILE_SEED=$seed \
  "$build/bin/test_dbfile" --gtest_filter='Crash.KilledAtRandomPointsOfRandomPlans' --gtest_brief=1
