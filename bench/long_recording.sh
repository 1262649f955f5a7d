#!/usr/bin/env bash
# A long run at the simulated sensor's top rate (5000 results a second) with
# every row recorded to a CSV file and the list keeping at most 1,000,000 rows:
# prints the program's resident memory every interval, then ends it with
# SIGTERM and checks that the file holds every row the list was given.
#
#   bench/long_recording.sh [minutes] [build folder]    (default 60, build)
set -euo pipefail
minutes="${1:-60}"
build="$(cd "${2:-build}" && pwd)"
if [ -z "${VRX_LONG_RUN_INSIDE:-}" ]; then
    VRX_LONG_RUN_INSIDE=1 exec xvfb-run -a -s '-screen 0 1280x900x24' \
        bash "${BASH_SOURCE[0]}" "$minutes" "$build"
fi
work=$(mktemp -d)
trap 'kill -KILL "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home"
printf '[MainFrame]\nw=979\nh=784\n[Transcript]\nKeepRowsOn=1\nKeepRows=1000000\n' \
    > "$work/home/.VrxTerm"
printf 'init:cont on\n' > "$work/stream.txt"
export HOME="$work/home" NO_AT_BRIDGE=1 ORVVRX_SIM_STREAM_RATE=5000
export ORVVRX_SIM_KEEPALIVE_PERIOD=0 VRXTERM_RECORD_COUNTS="$work/counts"
"$build/vrxterm" --record "$work/run.csv" --script "$work/stream.txt" --run \
    2> "$work/stderr" &
app=$!
rss_mb() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$app/status"; }
echo "minute  resident MB  file MB"
for minute in $(seq 1 "$minutes"); do
    sleep 60
    kill -0 "$app" || { echo "the program ended" >&2; exit 1; }
    printf '%6d  %11s  %7d\n' "$minute" "$(rss_mb)" $(( $(stat -c %s "$work/run.csv") / 1000000 ))
done
start=$(date +%s%N)
kill -TERM "$app"
wait "$app"
echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after SIGTERM"
shown=$(awk -F= '$1 == "rows.shown" { print $2 }' "$work/counts")
recorded=$(python3 -c 'import csv, sys
print(sum(1 for r in csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8"))
          if r["Elapsed"] and not r["Element"]))' "$work/run.csv")
echo "rows shown $shown, recorded $recorded, left the list over the limit" \
    "$(awk -F= '$1 == "dropped.row-limit" { print $2 }' "$work/counts")"
[ "$shown" = "$recorded" ]
