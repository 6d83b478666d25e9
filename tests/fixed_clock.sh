#!/bin/sh
# Runs a program with the clock stopped at one instant, as seen from one
# time zone, and tells it that instant's local and UTC time as
# TALVRIN_FIXED_LOCAL_TIME and TALVRIN_FIXED_UTC_TIME (YYYYMMDD_hhmmss):
# computed here, from the zone's rules, apart from Wine's clock.
#   fixed_clock.sh ZONE SECONDS_SINCE_1970 PROGRAM [ARGUMENT...]
set -eu
zone=$1 instant=$2
shift 2
faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$faketime" ] || { echo "fixed_clock.sh: $faketime is missing (Debian package libfaketime)" >&2; exit 1; }
TALVRIN_FIXED_LOCAL_TIME=$(TZ=$zone date -d "@$instant" +%Y%m%d_%H%M%S)
TALVRIN_FIXED_UTC_TIME=$(TZ=UTC date -d "@$instant" +%Y%m%d_%H%M%S)
export TALVRIN_FIXED_LOCAL_TIME TALVRIN_FIXED_UTC_TIME
# The wall clock stands still; the monotonic clock, by which Wine times
# its waits, runs on.
export TZ="$zone" FAKETIME="$instant" FAKETIME_FMT=%s FAKETIME_DONT_FAKE_MONOTONIC=1
export LD_PRELOAD="$faketime${LD_PRELOAD:+:$LD_PRELOAD}"
exec "$@"
