#!/usr/bin/env bash
# Installs what is missing, builds VrxTerm with Debian's hardening flags and
# makes its Debian package: build-package/vrxterm_<version>_amd64.deb.
# Install it with:  sudo apt install ./build-package/vrxterm_*_amd64.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
VRX_PACKAGES+=(dpkg-dev file)
vrx_install_missing
dir="$VRX_ROOT/build-package"
# Read by the first configure only, as Debian's own package builds do.
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
vrx_build "$dir" -DCMAKE_BUILD_TYPE=None -DVRX_TESTS=OFF -DCMAKE_STRIP="$VRX_ROOT/packaging/strip.sh"
rm -f "$dir"/vrxterm_*.deb
(cd "$dir" && cpack -G DEB)
ls "$dir"/vrxterm_*_amd64.deb
