#!/usr/bin/env bash
# Soak: the real program on a headless display, the simulated sensor at its
# top stream rate, unplugged and plugged again every few seconds through
# orvvrx-simctl while the window connects and disconnects, scripts run and are
# cancelled and "Clear" is pressed; the list keeps at most 20000 rows, and
# every row is recorded to a CSV file. At the end the program must still
# answer (it ends on SIGTERM from its event loop), its memory must have
# settled, every callback the library delivered must be a row or a drop
# counted by its cause, and the file must hold every row that was shown.
#
#   scripts/soak.sh [--sanitize=address] [seconds]      (default 60 seconds)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sanitize=""
seconds=60
for arg in "$@"; do
    case "$arg" in
        --sanitize=address) sanitize=address ;;
        --inside) ;;
        [0-9]*) seconds="$arg" ;;
        *) echo "usage: $0 [--sanitize=address] [seconds]" >&2; exit 2 ;;
    esac
done

if [ "${1:-}" != "--inside" ]; then
    VRX_PACKAGES+=(xdotool)
    vrx_install_missing
    dir="$(vrx_suite_dir "$sanitize")"
    vrx_build_suite "$sanitize"
    # Under the sanitizer the resident figure is its allocator's (quarantine,
    # shadow, redzones), which keeps growing for many minutes whatever the
    # program does: it is shown, and judged only when asked. The plain build's
    # soak judges the program's memory.
    [ -z "$sanitize" ] || export VRX_SOAK_MEMORY_PERMILLE="${VRX_SOAK_MEMORY_PERMILLE:-none}"
    # A display of its own, at a known size, so that the clicks land.
    VRX_SOAK_BUILD="$dir" exec xvfb-run -a -s '-screen 0 1280x900x24' \
        bash "${BASH_SOURCE[0]}" --inside "$seconds"
fi

# ---- inside the headless display ----
build="$VRX_SOAK_BUILD"
simctl="$build/orvvrxlib/orvvrx-simctl"
sensor="USB0::0x5652::0x0142::100417::INSTR"
work=$(mktemp -d)
app=""
cleanup() {
    [ -z "$app" ] || kill -KILL "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "soak: FAILED: $*" >&2
    if [ -s "$work/stderr" ]; then
        echo "soak: the program's last words:" >&2
        tail -n 40 "$work/stderr" >&2
    fi
    exit 1
}

# A home of its own: the window opens at its designed size, the places below.
mkdir -p "$work/home"
printf '[MainFrame]\nw=979\nh=784\n[Transcript]\nKeepRowsOn=1\nKeepRows=20000\n' \
    > "$work/home/.VrxTerm"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export ORVVRX_SIM_CONTROL="$work/control" ORVVRX_SIM_STREAM_RATE=5000
export ORVVRX_SIM_DEVICES="$sensor"
export VRXTERM_RECORD_COUNTS="$work/counts"
export NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$VRX_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

"$build/vrxterm" --record "$work/soak.csv" 2> "$work/stderr" &
app=$!

wait_until() { # seconds command...
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq 1 "$limit"); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
window_shown() { xwininfo -root -tree | grep -q "VrxTerm V"; }
wait_until 300 window_shown || fail "the window did not appear"
wait_until 60 "$simctl" list || fail "the control socket did not answer"
window=$(xdotool search --name "VrxTerm V" | head -n 1)

# Places in the window at 979 x 784.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
connect_button() { click 343 39; }
script_send() { click 432 438; }
script_cancel() { click 343 438; }
stream_on() { click 265 644; }
clear_results() { click 522 656; }

# A script that runs until it is cancelled, waiting for each acknowledgement.
click 240 300
for line in ".loop 1000000" "*idn?" ".sleep 20" "syst:err?" ".endloop"; do
    xdotool type --delay 5 "$line"
    xdotool key Return
done
stream_on

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }
plugged=1 unplugs=0 toggles=0 scripts=0 clears=0
rss_after_clear=()
start=$(date +%s)
step=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
    kill -0 "$app" 2>/dev/null || fail "the program ended during the soak"
    step=$((step + 1))
    case $((step % 12)) in
        2|8) script_send; scripts=$((scripts + 1)) ;;
        4|10) script_cancel ;;
        5) connect_button; toggles=$((toggles + 1)) ;;
        6) connect_button; toggles=$((toggles + 1)); stream_on ;;
        0) clear_results; clears=$((clears + 1))
           sleep 1
           rss_after_clear+=("$(rss_kb)") ;;
    esac
    # Unplugged every few seconds and back a few seconds later: a connected
    # window loses its session, and connects again when the sensor returns.
    if [ $((step % 7)) -eq 0 ]; then
        if [ "$plugged" -eq 1 ]; then
            "$simctl" unplug "$sensor" || fail "unplug refused"
            plugged=0 unplugs=$((unplugs + 1))
        else
            "$simctl" plug "$sensor" || fail "plug refused"
            plugged=1
            sleep 0.5
            stream_on
        fi
    fi
    sleep 0.5
done

# No sensor, no more callbacks: the library's counts are final.
[ "$plugged" -eq 0 ] || "$simctl" unplug "$sensor" || fail "the last unplug was refused"
"$simctl" wait-idle 30000 || fail "the library did not become idle"
library=$("$simctl" counters | awk '$1 == "total"')
[ -n "$library" ] || fail "no counters from the library"

# The program still answers: the signal is handled in its event loop, which
# closes the window as the user would, and then writes its counts.
kill -TERM "$app"
for _ in $(seq 1 600); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end within 60 s of SIGTERM"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ -s "$work/counts" ] || fail "the program wrote no record counts"

count() { awk -F= -v key="$1" '$1 == key { print $2 }' "$work/counts"; }
library_count() { echo "$library" | tr ' ' '\n' | awk -F= -v key="$1" '$1 == key { print $2 }'; }

echo "soak: $seconds s, $step steps: $unplugs unplugs, $toggles connect clicks, $scripts scripts, $clears clears"
echo "soak: library delivered: ${library#total }"
echo "soak: program counted:"
sed 's/^/    /' "$work/counts"

failed=0
check() { # description left right
    if [ "$2" -eq "$3" ]; then
        echo "soak: ok   $1 ($2)"
    else
        echo "soak: FAIL $1: $2 != $3" >&2
        failed=1
    fi
}
callbacks=0
for kind in accepted data error state alive; do
    check "callbacks.$kind as delivered" "$(count "callbacks.$kind")" "$(library_count "$kind")"
    callbacks=$((callbacks + $(count "callbacks.$kind")))
done
check "records made = posted + dropped before posting" \
    $((callbacks + $(count records.program))) \
    $(( $(count records.posted) + $(count dropped.closed-session) + $(count dropped.no-datum) \
        + $(count dropped.unknown-type) + $(count dropped.unreadable) + $(count dropped.no-target) ))
check "posted = shown + dropped by Clear + dropped at exit" "$(count records.posted)" \
    $(( $(count rows.shown) + $(count dropped.clear-queued) + $(count dropped.at-exit) ))
check "shown = listed at exit + cleared + over the row limit" "$(count rows.shown)" \
    $(( $(count rows.at-exit) + $(count dropped.clear-rows) + $(count dropped.row-limit) ))
[ "$(count rows.shown)" -gt 0 ] || { echo "soak: FAIL no rows were shown" >&2; failed=1; }
[ "$(count dropped.row-limit)" -gt 0 ] || echo "soak: note: the row limit was never reached"
# The recording: one line per record row (a time in Elapsed, no Element),
# read by Python's csv module.
recorded=$(python3 -c 'import csv, sys
print(sum(1 for r in csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8"))
          if r["Elapsed"] and not r["Element"]))' "$work/soak.csv") || recorded=-1
check "recorded = shown" "$recorded" "$(count rows.shown)"

# Memory: after the second "Clear" and later ones, within a few percent.
echo "soak: resident memory after each Clear (KiB): ${rss_after_clear[*]}"
if [ "${#rss_after_clear[@]}" -ge 3 ]; then
    base=${rss_after_clear[1]}
    highest=$base
    for sample in "${rss_after_clear[@]:1}"; do
        [ "$sample" -le "$highest" ] || highest=$sample
    done
    growth=$(( (highest - base) * 1000 / base ))
    echo "soak: growth after the second Clear: $((growth / 10)).$((growth % 10)) %"
    if [ "${VRX_SOAK_MEMORY_PERMILLE:-}" = none ]; then
        echo "soak: memory not judged under the sanitizer (the plain build's soak judges it)"
    elif [ "$growth" -gt "${VRX_SOAK_MEMORY_PERMILLE:-50}" ]; then
        echo "soak: FAIL memory grew by more than $(( ${VRX_SOAK_MEMORY_PERMILLE:-50} / 10 )) %" >&2
        failed=1
    fi
else
    echo "soak: too few Clear cycles to judge memory (run longer)"
fi
[ "$failed" -eq 0 ] || fail "see above"
echo "soak: passed"
