#!/usr/bin/env bash
# Writes times.vec: each time text with what decoding it must give and, for
# the texts that parse, the seconds since 1970 of the instant it denotes
# (zone offset applied, fraction dropped, a GeneralizedTime without zone
# taken as UTC), computed by GNU date.
#   type  text  ok  date-and-time  millisecond  offset  seconds
#   type  text  impossible  date-and-time
#   type  text  invalid
# type U is UTCTime, G GeneralizedTime; ok: the text names that instant;
# impossible: it reads, but its fields name no instant; invalid: it does not
# read.  Offset "local" for a GeneralizedTime without zone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/times.vec
rows=(
  "U 491231235959Z 2049-12-31T23:59:59 0 +0000"
  "U 500101000000Z 1950-01-01T00:00:00 0 +0000"
  "U 4912312359Z 2049-12-31T23:59:00 0 +0000"
  "U 0001010000Z 2000-01-01T00:00:00 0 +0000"
  "U 700101000000Z 1970-01-01T00:00:00 0 +0000"
  "U 380119031408Z 2038-01-19T03:14:08 0 +0000"
  "U 000229120000Z 2000-02-29T12:00:00 0 +0000"
  "U 9912312359+0100 1999-12-31T23:59:00 0 +0100"
  "U 000101003000+0100 2000-01-01T00:30:00 0 +0100"
  "U 000101003000-0530 2000-01-01T00:30:00 0 -0530"
  "U 990630000000+1000 1999-06-30T00:00:00 0 +1000"
  "U 991231230000-0100 1999-12-31T23:00:00 0 -0100"
  "U 000301003000+0100 2000-03-01T00:30:00 0 +0100"
  "G 20500101000000Z 2050-01-01T00:00:00 0 +0000"
  "G 20491231235959Z 2049-12-31T23:59:59 0 +0000"
  "G 19500101000000Z 1950-01-01T00:00:00 0 +0000"
  "G 19491231235959Z 1949-12-31T23:59:59 0 +0000"
  "G 99991231235959Z 9999-12-31T23:59:59 0 +0000"
  "G 20500101000000.5Z 2050-01-01T00:00:00 500 +0000"
  "G 20500101000000,05Z 2050-01-01T00:00:00 50 +0000"
  "G 19991231235959.123Z 1999-12-31T23:59:59 123 +0000"
  "G 19991231235959.1239 1999-12-31T23:59:59 123 local"
  "G 20000101000000 2000-01-01T00:00:00 0 local"
  "G 20000101000000.5 2000-01-01T00:00:00 500 local"
  "G 20000101003000+0100 2000-01-01T00:30:00 0 +0100"
  "G 20000101220000-0500 2000-01-01T22:00:00 0 -0500"
  "G 19990630000000+1000 1999-06-30T00:00:00 0 +1000"
  "G 20001231233000-1400 2000-12-31T23:30:00 0 -1400"
  "U 160229235959Z 2016-02-29T23:59:59 0 +0000"
  "G 20160229235959Z 2016-02-29T23:59:59 0 +0000"
  "G 20000229000000Z 2000-02-29T00:00:00 0 +0000"
)
# Texts of the right form whose fields name no instant: they read (the
# bytes stay as they are) and every use of the value is refused.  GNU date
# must refuse each as well.
impossible=(
  "U 160691235959Z 2016-06-91T23:59:59" "G 20160691235959Z 2016-06-91T23:59:59"
  "U 161601235959Z 2016-16-01T23:59:59" "G 20161601235959Z 2016-16-01T23:59:59"
  "U 160601245959Z 2016-06-01T24:59:59" "G 20160601245959Z 2016-06-01T24:59:59"
  "U 160601236959Z 2016-06-01T23:69:59" "G 20160601236959Z 2016-06-01T23:69:59"
  "U 160601235969Z 2016-06-01T23:59:69" "G 20160601235969Z 2016-06-01T23:59:69"
  "U 170229120000Z 2017-02-29T12:00:00" "G 20170229120000Z 2017-02-29T12:00:00"
  "G 21000229000000Z 2100-02-29T00:00:00" "G 19000229000000Z 1900-02-29T00:00:00"
  "U 160600120000Z 2016-06-00T12:00:00" "G 20160001120000Z 2016-00-01T12:00:00"
  "U 161231235960Z 2016-12-31T23:59:60"
)
invalid=(
  "U 4912312359" "U 491231235959" "U 491231235959Y" "U 491231235959+01"
  "U 491231235959+01a0" "U 49123123595Z" "U 491231235959Zx" "U a91231235959Z"
  "U 49123123" "U 491231235959+01000" "U 4912312359Z0"
  "G 2050010100000Z" "G 20500101000000.Z" "G 20500101000000.5+0100"
  "G 20500101000000+01" "G 20500101000000ZZ" "G 2050010100000" "G 20500101000000x"
  "G 20500101000000.12345Z" "G 2050-01-01000000Z"
)
{
  sed -n '2,11p' "$0"
  for r in "${rows[@]}"; do
    set -- $r
    zone=$5
    [ "$zone" = local ] && zone=+0000
    secs=$(date -u -d "${3/T/ } $zone" +%s)
    echo "$1 $2 ok $3 $4 $5 $secs"
  done
  for r in "${impossible[@]}"; do
    set -- $r
    if date -u -d "${3/T/ } +0000" +%s >/dev/null 2>&1; then
      echo "GNU date reads $3" >&2
      exit 1
    fi
    echo "$1 $2 impossible $3"
  done
  for r in "${invalid[@]}"; do
    echo "$r invalid"
  done
} >"$out"
