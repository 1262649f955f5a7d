#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build-fuzz/ and runs
# each for a while on a scratch copy of its seed corpus:
#     scripts/fuzz.sh [seconds-per-target]      (default 30)
# Exits non-zero when a target finds a crash, a leak, a time-out or a broken
# invariant, and prints the path of the input that reproduces it. See
# docs/fuzzing.md. Under CI the mutations start from a fixed seed
# (VRX_FUZZ_SEED, default 1), so that a landing never fails on what an earlier
# run happened not to try; elsewhere each run takes a random one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-30}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;;
esac
VRX_PACKAGES+=(clang libclang-rt-14-dev)
vrx_install_missing

dir="$VRX_ROOT/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
    # -O1 builds in two thirds of the time of -O2 and fuzzes as fast.
    CC=clang CXX=clang++ cmake -S "$VRX_ROOT" -B "$dir" -G Ninja -DVRX_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
fi
cmake --build "$dir" --parallel "$(nproc)" --target fuzz_targets

# target and its -max_len: a script line, a settings file, a few records,
# a few program messages, a few control requests.
targets=(
    "fuzz_script_line 1024"
    "fuzz_settings 8192"
    "fuzz_record_text 8192"
    "fuzz_sim_parser 2048"
    "fuzz_control_line 8192"
)

# The settings target writes (and syncs) a file per input: memory-backed
# scratch space, where there is some, makes it several times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vrx-fuzz-XXXXXX")
findings="$VRX_ROOT/build-fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
seed_option=()
if [ -n "${CI:-}" ] || [ -n "${VRX_FUZZ_SEED:-}" ]; then
    seed_option=(-seed="${VRX_FUZZ_SEED:-1}")
fi
failed=0
for entry in "${targets[@]}"; do
    read -r target max_len <<<"$entry"
    corpus="$scratch/$target"
    mkdir -p "$corpus"
    cp "$VRX_ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    log="$scratch/$target.log"
    echo "== $target: ${seconds}s"
    status=0
    (cd "$scratch" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${seed_option[@]}" \
        -artifact_prefix="$findings/$target-" "$corpus") >"$log" 2>&1 || status=$?
    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log" || true
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "!! $target found a problem (exit $status):"
        grep -E "ERROR|invariant broken|toolkit assertion|SUMMARY" "$log" | head -n 5 || true
        reproducer=$(grep -oE "Test unit written to .*" "$log" | sed 's/Test unit written to //' |
            tail -n 1 || true)
        echo "   reproducer: ${reproducer:-see $log}"
        echo "   run again:  $dir/tests/fuzz/$target ${reproducer:-<input>}"
        cp "$log" "$findings/$target.log"
    fi
done
rm -rf "$scratch"
if [ "$failed" -ne 0 ]; then
    echo "Fuzzing found problems; reproducers and logs in $findings"
    exit 1
fi
echo "Fuzzing found nothing in ${seconds}s per target."
