#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build-fuzz/, then
# either gates or explores (docs/fuzzing.md):
#     scripts/fuzz.sh --gate              what CI runs: every target replays
#                                         its whole corpus, then fuzzes a fixed
#                                         number of runs from a fixed seed
#     scripts/fuzz.sh [seconds-per-target] explores from fresh seeds, printed
#                                         (default 600: ten minutes a target)
# Exits non-zero when a target finds a crash, a leak, a time-out or a broken
# invariant. The gate's verdict depends only on the tree: the same corpus and
# the same seed. An exploring run copies the input that reproduces a finding
# into the target's corpus (tests/fuzz/corpus/TARGET/finding_...), where it
# fails every gate until it is mended; VRX_FUZZ_SEED=N starts the targets
# from the seeds of an earlier run again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
mode=explore
seconds=600
case "${1:-}" in
    --gate) mode=gate ;;
    '') ;;
    *[!0-9]* | 0) echo "usage: $0 --gate | $0 [seconds-per-target]" >&2; exit 2 ;;
    *) seconds="$1" ;;
esac
[ "$#" -le 1 ] || { echo "usage: $0 --gate | $0 [seconds-per-target]" >&2; exit 2; }

# target, its -max_len and the gate's runs (about 15 s of each on one core):
# a script line, a settings file, a few records, a few program messages, a
# few control requests, a client's byte stream.
targets=(
    "fuzz_script_line 1024 500000"
    "fuzz_settings 8192 6000"
    "fuzz_record_text 8192 16000"
    "fuzz_sim_parser 2048 80000"
    "fuzz_control_line 8192 120000"
    "fuzz_program_message 4096 400000"
)
# The gate's seed, and a bound on a gate run that a slow machine could not
# finish (it says so; what it reached still counts).
gate_seed=1
gate_bound=120

if [ "$mode" = explore ]; then
    # libFuzzer takes 0 for "pick one", which it would not tell the script.
    base_seed="${VRX_FUZZ_SEED:-$(($(od -An -N4 -tu4 /dev/urandom) % 2147483646 + 1))}"
    case "$base_seed" in
        '' | *[!0-9]* | 0) echo "VRX_FUZZ_SEED must be a whole number above 0" >&2; exit 2 ;;
    esac
    echo "Exploring ${seconds}s per target from seed $base_seed" \
        "(again: VRX_FUZZ_SEED=$base_seed bash scripts/fuzz.sh $seconds)"
fi
# Each target a seed of its own, so that they do not all try the same
# mutations in the same order.
target_seed() { # index
    if [ "$mode" = gate ]; then
        echo "$gate_seed"
    else
        echo $(((base_seed + $1 * 7919 - 1) % 2147483646 + 1))
    fi
}

VRX_PACKAGES+=("${VRX_FUZZ_PACKAGES[@]}")
vrx_install_missing
dir="$VRX_ROOT/build-fuzz"
vrx_build_fuzz

# The settings target writes (and syncs) a file per input: memory-backed
# scratch space, where there is some, makes it several times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vrx-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings="$VRX_ROOT/build-fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-timeout=10 -rss_limit_mb=2048)

# fuzz_run TARGET MAX_LEN RUNS SEED: one target; its exit status goes to
# $scratch/TARGET.status, its output to $scratch/TARGET.log.
fuzz_run() {
    local target="$1" max_len="$2" runs="$3" seed="$4" status=0
    local binary="$dir/tests/fuzz/$target" corpus="$scratch/$target"
    local log="$scratch/$target.log"
    mkdir -p "$corpus"
    cp "$VRX_ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    if [ "$mode" = gate ]; then
        # Every input of the corpus once, each on its own: a finding kept
        # there fails here until it is mended.
        (cd "$scratch" && "$binary" "${limits[@]}" "$VRX_ROOT/tests/fuzz/corpus/$target/"*) \
            >"$log" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
            (cd "$scratch" && "$binary" "${limits[@]}" -runs="$runs" -seed="$seed" \
                -max_total_time="$gate_bound" -max_len="$max_len" -print_final_stats=1 \
                -artifact_prefix="$findings/$target-" "$corpus") >>"$log" 2>&1 || status=$?
        fi
    else
        (cd "$scratch" && "$binary" "${limits[@]}" -max_total_time="$seconds" \
            -max_len="$max_len" -seed="$seed" -print_final_stats=1 \
            -artifact_prefix="$findings/$target-" "$corpus") >"$log" 2>&1 || status=$?
    fi
    echo "$status" >"$scratch/$target.status"
}
# Each target is one process on one core: as many run at once as there are
# cores.
running=0
index=0
for entry in "${targets[@]}"; do
    read -r target max_len runs <<<"$entry"
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_run "$target" "$max_len" "$runs" "$(target_seed "$index")" &
    running=$((running + 1))
    index=$((index + 1))
done
wait
failed=0
index=0
for entry in "${targets[@]}"; do
    read -r target max_len runs <<<"$entry"
    log="$scratch/$target.log"
    status=$(cat "$scratch/$target.status" 2>/dev/null || echo "none")
    corpus_size=$(find "$VRX_ROOT/tests/fuzz/corpus/$target" -type f | wc -l)
    if [ "$mode" = gate ]; then
        echo "== $target: $corpus_size corpus inputs replayed, then $runs runs from seed $gate_seed"
    else
        echo "== $target: ${seconds}s from seed $(target_seed "$index")"
    fi
    index=$((index + 1))
    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log" || true
    if [ "$mode" = gate ] && [ "$status" = 0 ] &&
        ! grep -qE "^Done $runs runs" "$log"; then
        echo "   (the bound of ${gate_bound}s ended the run before its $runs runs)"
    fi
    if [ "$status" != 0 ]; then
        failed=1
        echo "!! $target found a problem (exit $status):"
        grep -E "ERROR|invariant broken|toolkit assertion|SUMMARY" "$log" | head -n 5 || true
        # A replayed input names itself; a fuzzed one is written out.
        reproducer=$(grep -oE "Test unit written to .*" "$log" | sed 's/Test unit written to //' |
            tail -n 1 || true)
        [ -n "$reproducer" ] || reproducer=$(grep -oE "^Running: .*" "$log" | tail -n 1 |
            sed 's/^Running: //' || true)
        echo "   reproducer: ${reproducer:-see $log}"
        echo "   run again:  $dir/tests/fuzz/$target ${reproducer:-<input>}"
        if [ "$mode" = explore ] && [ -n "$reproducer" ] && [ -f "$reproducer" ]; then
            kept="tests/fuzz/corpus/$target/finding_$(basename "$reproducer" | sed "s/^$target-//")"
            cp "$reproducer" "$VRX_ROOT/$kept"
            echo "   joined the corpus as $kept: rename it after what it shows and commit it with the mend"
        fi
        cp "$log" "$findings/$target.log"
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "Fuzzing found problems; reproducers and logs in $findings"
    exit 1
fi
if [ "$mode" = gate ]; then
    echo "Fuzzing gate passed: every corpus replayed, every target fuzzed from seed $gate_seed."
else
    echo "Fuzzing found nothing in ${seconds}s per target."
fi
