#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made: its control data,
# every file in its place, the desktop entry, the AppStream metadata, the
# manual pages, lintian, and the program unpacked into a temporary root
# starting on a headless X server and showing its window.
#   tests/package/check_package.sh [package.deb]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
version=$(sed -n 's/^project(VrxTerm VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb="${1:-$root/build-package/vrxterm_${version}_amd64.deb}"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# Each group of checks ends with "ok: WHAT" when none of its checks failed.
group_failures=0
passed() {
    [ "$failures" -ne "$group_failures" ] || echo "ok: $*"
    group_failures=$failures
}

[ -f "$deb" ] || { echo "FAILED: no package at $deb" >&2; exit 1; }
[ "$(basename "$deb")" = "vrxterm_${version}_amd64.deb" ] || fail "package name $(basename "$deb")"

work=$(mktemp -d)
app=""
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked" || { echo "FAILED: dpkg-deb -x" >&2; exit 1; }

# Control data: what the package is, who keeps it, and dependencies found
# from the shared libraries rather than written by hand.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vrxterm ] || fail "Package field"
[ "$(field Version)" = "$version" ] || fail "Version field $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture field"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer field '$(field Maintainer)'"
# Texts are read whole before they are searched: with pipefail, a grep -q that
# stops at its first match would fail the pipe by the writer's SIGPIPE.
[[ "$(field Description)" == *"measurement sensors"* ]] || fail "Description field"
depends=$(field Depends)
for library in libwxgtk3.2-1 libwxbase3.2-1 libgtk-3-0 libc6; do
    [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[[ "${depends,,}" != *orvvrx* ]] || fail "Depends names the bundled driver library"
passed "control data"

# Every file in its place.
arch_libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vrxterm
expected=(
    usr/bin/vrxterm usr/bin/orvvrx-simctl usr/bin/orvvrx-instrument "$arch_libdir/libOrvVrxLib.so"
    usr/share/applications/org.orvelan.VrxTerm.desktop
    usr/share/metainfo/org.orvelan.VrxTerm.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/vrxterm.svg
    usr/share/man/man1/vrxterm.1.gz usr/share/man/man1/orvvrx-simctl.1.gz
    usr/share/man/man1/orvvrx-instrument.1.gz
    usr/share/doc/vrxterm/copyright usr/share/doc/vrxterm/changelog.gz
    usr/share/doc/vrxterm/user-guide.md usr/share/doc/vrxterm/simulated-sensor.md
    usr/share/doc/vrxterm/serving-the-sensor.md usr/share/doc/vrxterm/real-instruments.md
    usr/share/doc/vrxterm/screenshot.png
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vrxterm.png")
done
for file in "${expected[@]}"; do
    [ -f "$unpacked/$file" ] || fail "missing /$file"
done
for program in usr/bin/vrxterm usr/bin/orvvrx-simctl usr/bin/orvvrx-instrument; do
    [ -x "$unpacked/$program" ] || fail "/$program is not executable"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/vrxterm.png"
    [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done
# The user guide's pictures travel with it, so its links work.
# (Read in this shell, not a pipe's subshell, so that failures count.)
while read -r picture; do
    [ -f "$unpacked/usr/share/doc/vrxterm/$picture" ] || fail "guide picture $picture missing"
done < <(grep -o '(guide/[^)]*\.png)' "$unpacked/usr/share/doc/vrxterm/user-guide.md" | tr -d '()')
passed "files in place"

# The installed docs: every relative link leads to a file of the package, and
# the guides give the installed program's commands, not the source tree's
# (scripts/run.sh, build/...), with no marker of the source left.
docdir="$unpacked/usr/share/doc/vrxterm"
unpacked_real=$(realpath "$unpacked")
for doc in "$docdir"/*.md; do
    name=${doc#"$unpacked"}
    while read -r link; do
        target=${link%%#*}
        case "$target" in '' | *://* | mailto:*) continue ;; esac
        resolved=$(realpath -m "$(dirname "$doc")/$target")
        [[ "$resolved" == "$unpacked_real"/* && -f "$resolved" ]] ||
            fail "$name links $link, which the package does not hold"
    done < <(grep -oE '\]\([^)[:space:]]+\)' "$doc" | sed 's/^](//; s/)$//')
    while read -r line; do
        fail "$name speaks of the source tree: $line"
    done < <(grep -nE 'scripts/run\.sh|(^|[^[:alnum:]_.-])(\./)?build/|<!-- (/?source|installed)' "$doc")
done
passed "installed docs"

# Found without any environment: a run path relative to the program.
for program in vrxterm orvvrx-instrument; do
    runpath=$(readelf -d "$unpacked/usr/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = "\$ORIGIN/../${arch_libdir#usr/}" ] || fail "$program: run path '$runpath'"
    resolved=$(env -i ldd "$unpacked/usr/bin/$program" | sed -n 's/.*libOrvVrxLib.so => \([^ ]*\).*/\1/p')
    [ "$(realpath "$resolved" 2>/dev/null)" = "$(realpath "$unpacked/$arch_libdir/libOrvVrxLib.so")" ] ||
        fail "the unpacked $program finds the driver library at '$resolved'"
done
passed "run path"

desktop="$unpacked/usr/share/applications/org.orvelan.VrxTerm.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = VrxTerm ] || fail "desktop Name"
[ "$(entry GenericName)" = "Sensor Terminal" ] || fail "desktop GenericName"
[ -n "$(entry Comment)" ] || fail "desktop Comment"
[ "$(entry Categories)" = "Development;Electronics;" ] || fail "desktop Categories"
[ "$(entry Icon)" = vrxterm ] || fail "desktop Icon"
[ "$(entry Exec)" = vrxterm ] || fail "desktop Exec"
passed "desktop entry"

# --nonet: the screenshot's address is checked for its form only; CI has no
# network, and the project's pages may not be published yet.
metainfo="$unpacked/usr/share/metainfo/org.orvelan.VrxTerm.metainfo.xml"
appstream-util validate-relax --nonet "$metainfo" || fail "appstream-util validate-relax"
grep -q "<release version=\"$version\"" "$metainfo" || fail "AppStream release is not $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "AppStream screenshot"
passed "AppStream metadata"

for page in vrxterm orvvrx-simctl orvvrx-instrument; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$unpacked/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
done
manual=$(zcat "$unpacked/usr/share/man/man1/vrxterm.1.gz")
manual=${manual//\\-/-}
for option in --script --run --sensor --help --version ORVVRX_SIM_DEVICES ORVVRX_SIM_CONTROL; do
    [[ "$manual" == *"$option"* ]] ||
        fail "vrxterm(1) does not document $option"
done
passed "manual pages"

# Errors fail; so does any warning that is neither mended nor overridden
# (the overrides and their reasons: docs/packaging.md).
lintian --fail-on error,warning "$deb" || fail "lintian"
passed "lintian"

# The unpacked program, with an empty environment but for the display.
version_line=$(env -i "$unpacked/usr/bin/vrxterm" --version 2>&1)
[ "$version_line" = "VrxTerm $version" ] || fail "--version printed '$version_line'"
passed "--version without a display"

home="$work/home"
mkdir -p "$home"
started=$(env -i PATH=/usr/bin:/bin HOME="$home" NO_AT_BRIDGE=1 UNPACKED="$unpacked" \
    xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
    "$UNPACKED/usr/bin/vrxterm" &
    app=$!
    for _ in $(seq 1 300); do
        if xdotool search --onlyvisible --name "^VrxTerm V" >/dev/null 2>&1; then
            window=yes
            break
        fi
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    library=$(grep -m1 -o "/[^ ]*libOrvVrxLib.so" /proc/$app/maps 2>/dev/null)
    kill -TERM "$app" 2>/dev/null
    wait "$app"
    echo "window=${window:-no} status=$? library=$library"
' 2>"$work/stderr")
case "$started" in
    "window=yes status=0 library=$unpacked/$arch_libdir/libOrvVrxLib.so") ;;
    *) fail "starting the unpacked program: $started"; cat "$work/stderr" >&2 ;;
esac
[ -f "$home/.VrxTerm" ] || fail "the unpacked program saved no settings on SIGTERM"
passed "the unpacked program shows its window"

if [ "$failures" -ne 0 ]; then
    echo "$failures package checks failed" >&2
    exit 1
fi
echo "The package passed every check."
