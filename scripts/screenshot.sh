#!/usr/bin/env bash
# Takes a PNG of the running main window on a headless X server:
#   scripts/screenshot.sh [output.png]     (default docs/screenshot.png)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
out="${1:-$VRX_ROOT/docs/screenshot.png}"
vrx_install_missing
vrx_build "$VRX_ROOT/build"
NO_AT_BRIDGE=1 VRX_SCREENSHOT="$out" xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
    "$0/build/vrxterm" &
    app=$!
    for _ in $(seq 1 100); do
        sleep 0.1
        if xwininfo -root -tree 2>/dev/null | grep -q "VrxTerm V"; then break; fi
    done
    sleep 2
    window=$(xwininfo -root -tree | grep "VrxTerm V" | head -n 1 | awk "{print \$1}")
    import -window "${window:-root}" "$VRX_SCREENSHOT"
    kill "$app"
    wait "$app" 2>/dev/null || true
' "$VRX_ROOT"
echo "Screenshot written to $out"
