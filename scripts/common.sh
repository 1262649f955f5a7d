# Shared by the project's scripts: installs what is missing and builds.
set -euo pipefail

VRX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VRX_PACKAGES=(g++ cmake ninja-build pkg-config libwxgtk3.2-dev libgtk-3-dev libgtest-dev googletest
    xvfb xauth x11-utils imagemagick fonts-dejavu-core librsvg2-bin)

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

# vrx_build DIR [cmake options...]
vrx_build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$VRX_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}

# Runs a command on the current display, or on a private headless one.
vrx_with_display() {
    if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
        "$@"
    else
        xvfb-run -a -s '-screen 0 1600x1200x24' "$@"
    fi
}

