#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, headless when
# there is no display, then makes the Debian package and checks it.
# --sanitize=address or --sanitize=thread builds and runs the suite under
# those sanitizers in a build folder of its own (without the package).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
sanitize=""
for arg in "$@"; do
    case "$arg" in
        --sanitize=*) sanitize="${arg#--sanitize=}" ;;
        *) echo "usage: $0 [--sanitize=address|thread]" >&2; exit 2 ;;
    esac
done
# The package's checks (plain build only).
[ -n "$sanitize" ] || VRX_PACKAGES+=("${VRX_CHECK_PACKAGES[@]}")
vrx_install_missing
dir="$(vrx_suite_dir "$sanitize")"
vrx_build_suite "$sanitize"

# The accessibility bridge is silenced for the tests only; users keep theirs.
export NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$VRX_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$VRX_ROOT/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
cd "$dir"
# The library's tests and the program's are separate programs that share
# nothing (each has its own home, sockets and files): they run side by side.
vrx_with_display ctest --output-on-failure --parallel "$(nproc)"
if [ -z "$sanitize" ]; then
    # The Debian package, made by its own script, then checked as a whole.
    bash "$VRX_ROOT/scripts/package.sh"
    bash "$VRX_ROOT/tests/package/check_package.sh"
fi
