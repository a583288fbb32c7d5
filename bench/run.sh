#!/usr/bin/env bash
# Runs every benchmark against a release build made with -DVANDREL_BENCH=ON and prints one table.
#   bench/run.sh BUILD_DIR [bench.py options]
# ./dev.sh bench installs the packages, builds build-bench and calls this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run.sh BUILD_DIR [options]}
shift

missing=()
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "bench: missing ${missing[*]} (Debian: xvfb xauth xdotool python3)" >&2
    exit 1
fi
exec python3 "$here/bench.py" "$build" "$@"
