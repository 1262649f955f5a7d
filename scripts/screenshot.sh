#!/usr/bin/env bash
# Takes a PNG of the main window on a headless X server, connected to the
# simulated sensor after a typed command, a common-command button and a short
# script:   scripts/screenshot.sh [output.png]     (default docs/screenshot.png)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
out="${1:-$VRX_ROOT/docs/screenshot.png}"
VRX_PACKAGES+=(xdotool)
vrx_install_missing
vrx_build "$VRX_ROOT/build"
# A home of its own, so the picture never depends on what an earlier run
# remembered: the window opens at its designed size.
shot_home=$(mktemp -d)
trap 'rm -rf "$shot_home"' EXIT
printf '[MainFrame]\nw=979\nh=784\n' > "$shot_home/.VrxTerm"
HOME="$shot_home" XDG_CONFIG_HOME="$shot_home/.config" \
NO_AT_BRIDGE=1 ORVVRX_SIM_KEEPALIVE_PERIOD=0 VRX_SCREENSHOT="$out" \
    xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
    "$0/build/vrxterm" &
    app=$!
    for _ in $(seq 1 100); do
        sleep 0.1
        if xwininfo -root -tree 2>/dev/null | grep -q "VrxTerm V"; then break; fi
    done
    sleep 1
    window=$(xdotool search --name "VrxTerm V" | head -n 1)
    # Places in the window at the size given above.
    click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
    click 180 500                       # the "Direct Command" box
    xdotool type --delay 30 "*idn?"; xdotool key Return; sleep 0.5
    click 47 605                        # "*IDN?"
    click 240 300                       # the script text
    for line in "sens:freq 2e9" ".loop 2" "init:imm" ".endloop" "sens:freq?"; do
        xdotool type --delay 20 "$line"; xdotool key Return
    done
    click 432 438                       # "Send" of the script
    sleep 2
    import -window "${window:-root}" "$VRX_SCREENSHOT"
    kill "$app"
    wait "$app" 2>/dev/null || true
' "$VRX_ROOT"
echo "Screenshot written to $out"
