# Shared by the project's scripts: installs what is missing and builds.
set -euo pipefail

VRX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VRX_PACKAGES=(g++ cmake ninja-build pkg-config libwxgtk3.2-dev libgtk-3-dev libgtest-dev googletest
    xvfb xauth x11-utils imagemagick fonts-dejavu-core librsvg2-bin ccache
    # orvvrx-instrument: VXI-11 (ONC RPC, rpcgen, the portmapper) and the
    # independent clients its end-to-end tests drive (tests/clients).
    libtirpc-dev rpcsvc-proto rpcbind python3-pyvisa python3-pyvisa-py python3-serial lxi-tools
    # The library's real instruments: USBTMC devices found through libudev,
    # and umockdev, which presents recorded USB devices to its tests.
    libudev-dev umockdev libumockdev-dev)
# Besides, for the package's checks (scripts/test.sh) and for fuzzing.
VRX_CHECK_PACKAGES=(dpkg-dev file desktop-file-utils appstream-util lintian xdotool)
VRX_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

vrx_install_missing() {
    local missing=()
    for package in "${VRX_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        echo "Installing: ${missing[*]}"
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# vrx_tree PID: the process and all that descend from it.
vrx_tree() {
    echo "$1"
    local child
    for child in $(pgrep -P "$1" || true); do
        vrx_tree "$child"
    done
}

# CI builds the next folders in the background at the lowest priority, the
# process VRX_BACKGROUND_BUILDS and its children: a build that waits for one
# of them lends them the normal priority meanwhile, or they would wait for
# every other program on the machine.
vrx_background_priority() { # niceness
    [ -n "${VRX_BACKGROUND_BUILDS:-}" ] || return 0
    renice -n "$1" -p $(vrx_tree "$VRX_BACKGROUND_BUILDS") >/dev/null 2>&1 || true
}

# vrx_build DIR [cmake options...]
# Builds VRX_BUILD_TARGET if set, else everything. One build at a time in a
# folder: CI builds the next folders in the background meanwhile.
vrx_build() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    local lock
    exec {lock}>"$dir/.build-lock"
    if ! flock -n "$lock"; then
        echo "Waiting for the build under way in $dir"
        vrx_background_priority 0
        flock "$lock"
        vrx_background_priority 19
    fi
    local status=0
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$VRX_ROOT" -B "$dir" -G Ninja "$@" || status=$?
    fi
    if [ "$status" -eq 0 ]; then
        cmake --build "$dir" --parallel "$(nproc)" ${VRX_BUILD_TARGET:+--target "$VRX_BUILD_TARGET"} ||
            status=$?
    fi
    exec {lock}>&-
    return "$status"
}

# vrx_suite_dir [address|thread]: the test suite's build folder.
vrx_suite_dir() {
    echo "$VRX_ROOT/build${1:+-$1}"
}

# vrx_build_suite [address|thread]: the test suite's build, plain or under
# the sanitizers.
vrx_build_suite() {
    local sanitize="${1:-}"
    local options=(-DVRX_SANITIZE="$sanitize")
    # No stage runs the benchmarks under the sanitizers.
    [ -z "$sanitize" ] || options+=(-DVRX_BENCH=OFF)
    vrx_build "$(vrx_suite_dir "$sanitize")" "${options[@]}"
}

# vrx_build_fuzz: the libFuzzer targets, with clang, in build-fuzz/.
vrx_build_fuzz() {
    # -O1 builds in two thirds of the time of -O2 and fuzzes as fast.
    CC=clang CXX=clang++ VRX_BUILD_TARGET=fuzz_targets vrx_build "$VRX_ROOT/build-fuzz" \
        -DVRX_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
}

# Runs a command on the current display, or on a private headless one.
vrx_with_display() {
    if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
        "$@"
    else
        xvfb-run -a -s '-screen 0 1600x1200x24' "$@"
    fi
}

