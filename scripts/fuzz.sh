#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build-fuzz/ and runs
# each for a while on a scratch copy of its seed corpus:
#     scripts/fuzz.sh [seconds-per-target]      (default 30)
# Exits non-zero when a target finds a crash, a leak, a time-out or a broken
# invariant, and copies the input that reproduces it into the target's corpus
# (tests/fuzz/corpus/TARGET/finding_...), so that every finding joins it. See
# docs/fuzzing.md. Each run, under CI too, starts its mutations from a seed of
# its own, which it prints, so that short runs add up over time;
# VRX_FUZZ_SEED=N starts from N again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-30}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;;
esac
# libFuzzer takes 0 for "pick one", which it would not tell the script.
seed="${VRX_FUZZ_SEED:-$(($(od -An -N4 -tu4 /dev/urandom) % 2147483646 + 1))}"
case "$seed" in
    '' | *[!0-9]* | 0) echo "VRX_FUZZ_SEED must be a whole number above 0" >&2; exit 2 ;;
esac
echo "Fuzzing seed $seed (again: VRX_FUZZ_SEED=$seed bash scripts/fuzz.sh $seconds)"
VRX_PACKAGES+=("${VRX_FUZZ_PACKAGES[@]}")
vrx_install_missing

dir="$VRX_ROOT/build-fuzz"
vrx_build_fuzz

# target and its -max_len: a script line, a settings file, a few records,
# a few program messages, a few control requests, a client's byte stream.
targets=(
    "fuzz_script_line 1024"
    "fuzz_settings 8192"
    "fuzz_record_text 8192"
    "fuzz_sim_parser 2048"
    "fuzz_control_line 8192"
    "fuzz_program_message 4096"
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
# fuzz_run TARGET MAX_LEN: one target on its scratch corpus; its exit status
# goes to $scratch/TARGET.status.
fuzz_run() {
    local target="$1" max_len="$2" status=0
    local corpus="$scratch/$target"
    mkdir -p "$corpus"
    cp "$VRX_ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    (cd "$scratch" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -seed="$seed" \
        -artifact_prefix="$findings/$target-" "$corpus") >"$scratch/$target.log" 2>&1 || status=$?
    echo "$status" >"$scratch/$target.status"
}
# Each target is one process on one core: as many run at once as there are
# cores, each for its full time.
running=0
for entry in "${targets[@]}"; do
    read -r target max_len <<<"$entry"
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_run "$target" "$max_len" &
    running=$((running + 1))
done
wait
failed=0
for entry in "${targets[@]}"; do
    read -r target max_len <<<"$entry"
    log="$scratch/$target.log"
    status=$(cat "$scratch/$target.status" 2>/dev/null || echo "none")
    echo "== $target: ${seconds}s"
    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log" || true
    if [ "$status" != 0 ]; then
        failed=1
        echo "!! $target found a problem (exit $status):"
        grep -E "ERROR|invariant broken|toolkit assertion|SUMMARY" "$log" | head -n 5 || true
        reproducer=$(grep -oE "Test unit written to .*" "$log" | sed 's/Test unit written to //' |
            tail -n 1 || true)
        echo "   reproducer: ${reproducer:-see $log}"
        echo "   run again:  $dir/tests/fuzz/$target ${reproducer:-<input>}"
        if [ -n "$reproducer" ] && [ -f "$reproducer" ]; then
            kept="tests/fuzz/corpus/$target/finding_$(basename "$reproducer" | sed "s/^$target-//")"
            cp "$reproducer" "$VRX_ROOT/$kept"
            echo "   joined the corpus as $kept: rename it after what it shows and commit it with the mend"
        fi
        cp "$log" "$findings/$target.log"
    fi
done
rm -rf "$scratch"
if [ "$failed" -ne 0 ]; then
    echo "Fuzzing found problems; reproducers and logs in $findings"
    exit 1
fi
echo "Fuzzing found nothing in ${seconds}s per target."
