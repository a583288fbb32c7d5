#!/usr/bin/env bash
# Fuzzes the cue loader, the online packet decoder, the online session and then the meeting
# service's message decoder, each for a bounded time:
#   run.sh BUILD_DIR [SECONDS]
# The cue loader's seeds are the game's own sounds and the committed corpus; the decoder and the
# session start from the dictionary of message kinds; the meeting service's decoder, in Go, from
# its test's seeds, with Go's own fuzzing, where the build has the service. What the fuzzer
# learns is kept in BUILD_DIR/fuzz-corpus (one folder a target) for the next run, and any
# crashing input lands in BUILD_DIR/fuzz-crashes.
# FUZZ_JOBS sets the number of parallel workers (default: the number of cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-120}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

fuzz() {  # target, max input length, dictionary, seed files...
    local name=$1 max_len=$2 dict=$3
    shift 3
    local target="$build/fuzz/$name"
    [ -x "$target" ] || { echo "run.sh: $target not built (configure with -DVANDREL_FUZZ=ON)" >&2; exit 2; }
    local corpus="$build/fuzz-corpus/$name" crashes="$build/fuzz-crashes/$name"
    mkdir -p "$corpus" "$crashes"
    (($#)) && cp -n "$@" "$corpus"/
    local log="$build/$name.log"
    echo "fuzzing $name for ${seconds} s with ${jobs} workers; log in $log"
    local status=0
    # SDL's audio is not started: DecodeCue only decodes.
    SDL_AUDIODRIVER=dummy "$target" -fork="$jobs" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 -dict="$dict" -artifact_prefix="$crashes/" \
        -print_final_stats=1 "$corpus" >"$log" 2>&1 || status=$?

    # The last progress line has the totals: "#RUNS ... cov: ... exec/s: ...".
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    local runs
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    echo "$name: ${runs:-0} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) files"
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$crashes")" ]; then
        echo "$name: FOUND a failing input (status $status):" >&2
        ls -l "$crashes" >&2
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 20 >&2 || true
        exit 1
    fi
    echo "$name: no failure found"
}

fuzz fuzz_cue 65536 "$here/wav.dict" "$root"/assets/*.wav "$root"/tests/reliability/cues/* \
    "$root"/tests/reliability/playable/*
fuzz fuzz_packet 1024 "$here/packet.dict"
fuzz fuzz_session 4096 "$here/packet.dict"

# Go keeps what it learns in the build's Go cache. It writes a failing input beside the test
# sources, where `go test` would replay it; it is moved to BUILD_DIR/fuzz-crashes instead, so
# that a fuzz run leaves the source tree as it was.
fuzz_go() {  # test function
    local name=$1 gopath="$build/meet/gopath"
    if [ ! -d "$gopath/src/vandrel/meet" ]; then
        echo "run.sh: the meeting service is not in $build (no Go): $name left out" >&2
        return 0
    fi
    local crashes="$build/fuzz-crashes/$name" found="$root/meet/testdata/fuzz/$name"
    local log="$build/$name.log" status=0
    mkdir -p "$crashes"
    echo "fuzzing $name for ${seconds} s with ${jobs} workers; log in $log"
    env GO111MODULE=off GOPROXY=off GOFLAGS= GOPATH="$gopath:/usr/share/gocode" \
        GOCACHE="$build/meet/go-cache" go test -run '^$' -fuzz "^$name\$" -fuzztime "${seconds}s" \
        -parallel "$jobs" vandrel/meet >"$log" 2>&1 || status=$?
    # The last progress line has the totals: "fuzz: elapsed: 5s, execs: 123 (25/sec), ...".
    local runs
    runs=$(grep -oE 'execs: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
    echo "$name: ${runs:-0} executions in ${seconds} s"
    if [ -d "$found" ]; then
        mv "$found"/* "$crashes"/ 2>/dev/null || true
        rmdir --ignore-fail-on-non-empty "$found" "$(dirname "$found")" "$root/meet/testdata"
    fi
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$crashes")" ]; then
        echo "$name: FOUND a failing input (status $status):" >&2
        ls -l "$crashes" >&2
        grep -E -- '--- FAIL|Error|panic' "$log" | head -n 20 >&2 || true
        exit 1
    fi
    echo "$name: no failure found"
}

fuzz_go FuzzDecode
