#!/usr/bin/env bash
# The measurement that chose how the plot draws: the same frame (1200 x 600,
# three curves of 2 x 1200 min/max points, ticks, titles, a legend) drawn
# with the toolkit's graphics context by hand, with PLplot's wxWidgets
# binding and with MathGL, each timed in one run. Installs the libraries'
# Debian packages, builds in a temporary folder, leaves its images there.
#   bench/plot_libraries/run.sh        (needs root or sudo for apt-get)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get install -y --no-install-recommends libplplot-dev libplplotwxwidgets1 \
    plplot-driver-wxwidgets plplot-driver-cairo libmgl-dev libmgl-wx8 >/dev/null
work="$(mktemp -d)"
cd "$work"
wx="$(wx-config --cxxflags --libs core,base)"
g++ -std=c++17 -O2 -I"$here" "$here/hand.cpp" -o hand $wx
g++ -std=c++17 -O2 -I"$here" "$here/pl.cpp" -o pl $(pkg-config --cflags --libs plplot-wxwidgets plplot-c++) $wx
g++ -std=c++17 -O2 -I"$here" "$here/mgl.cpp" -o mgl -lmgl-wx -lmgl $wx
export NO_AT_BRIDGE=1
for program in hand pl mgl; do
    FRAMES=50 xvfb-run -a -s '-screen 0 1600x1200x24' "./$program"
done
echo "images in $work"
