#!/usr/bin/env bash
# The key database store's crash and durability tests at length:
#  - random plans of table operations, each child killed with SIGKILL at a
#    random write step (the page cache keeps every write);
#  - the same with a power cut in place of the kill (what was not synced is
#    lost, all of it or a random part), the order of log writes, log sync,
#    table writes and table sync checked at every step;
#  - a password change over 50 keys and 5 requests killed at 100 points;
# every table then checked for exactly its committed records, the database
# for one password with every key under it.
#   scripts/dbfile-crash.sh [random points of each kind (default 2000)] [seed]
# The tables live in /dev/shm unless TRV_DBFILE_CRASH_DIR names a directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TRV_BUILD_DIR:-$top/build}
"$top/scripts/build.sh" >/dev/null
seed=${2:-$(date +%s)}
echo "seed $seed"
TRV_DBFILE_KILL_POINTS=${1:-2000} TRV_DBFILE_CUT_POINTS=${1:-2000} TRV_DBFILE_SEED=$seed \
  "$build/bin/test_dbfile" --gtest_brief=1 \
  --gtest_filter='Crash.KilledAtRandomPointsOfRandomPlans:Durability.PowerCutAtRandomPointsOfRandomPlans'
TRV_PWCHANGE_KILLS=100 "$build/bin/test_trvkmlib_pwchange" --gtest_brief=1 \
  --gtest_filter='PasswordChange.KilledAnywhereLeavesOnePasswordWithEveryKeyUnderIt'
