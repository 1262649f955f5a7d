#!/usr/bin/env bash
# Installs what is missing, builds and starts VrxTerm on the simulated sensor.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vrx_install_missing
vrx_build "$VRX_ROOT/build"
if [ -n "${DISPLAY:-}" ]; then
    exec "$VRX_ROOT/build/vrxterm" "$@"
fi
echo "No display: starting VrxTerm on a headless X server (Ctrl+C ends it)."
exec xvfb-run -a -s '-screen 0 1600x1200x24' "$VRX_ROOT/build/vrxterm" "$@"
