#!/usr/bin/env bash
# Fuzzes the cue loader for a bounded time: run.sh BUILD_DIR [SECONDS]
# Seeds are the game's own sounds and the committed corpus; what the fuzzer learns is kept in
# BUILD_DIR/fuzz-corpus for the next run, and any crashing input lands in BUILD_DIR/fuzz-crashes.
# FUZZ_JOBS sets the number of parallel workers (default: the number of cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-120}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

target="$build/fuzz/fuzz_cue"
[ -x "$target" ] || { echo "run.sh: $target not built (configure with -DVANDREL_FUZZ=ON)" >&2; exit 2; }

corpus="$build/fuzz-corpus"
crashes="$build/fuzz-crashes"
mkdir -p "$corpus" "$crashes"
cp -n "$root"/assets/*.wav "$root"/tests/reliability/cues/* "$root"/tests/reliability/playable/* \
    "$corpus"/

log="$build/fuzz.log"
echo "fuzzing the cue loader for ${seconds} s with ${jobs} workers; log in $log"
status=0
# SDL's audio is not started: DecodeCue only decodes.
SDL_AUDIODRIVER=dummy "$target" -fork="$jobs" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -dict="$here/wav.dict" -artifact_prefix="$crashes/" \
    -print_final_stats=1 "$corpus" >"$log" 2>&1 || status=$?

# The last progress line has the totals: "#RUNS ... cov: ... exec/s: ...".
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
echo "fuzz_cue: ${runs:-0} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) files"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$crashes")" ]; then
    echo "fuzz_cue: FOUND a failing input (status $status):" >&2
    ls -l "$crashes" >&2
    grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 20 >&2 || true
    exit 1
fi
echo "fuzz_cue: no failure found"
