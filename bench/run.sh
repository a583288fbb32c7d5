#!/usr/bin/env bash
# Runs every benchmark against a release build made with -DVANDREL_BENCH=ON and prints one table.
#   bench/run.sh BUILD_DIR [bench.py options]
# ./dev.sh bench installs the packages, builds build-bench and calls this. PYTHON names the
# interpreter (default python3); it needs python3-xlib.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run.sh BUILD_DIR [options]}
shift
python=${PYTHON:-python3}

missing=()
for tool in Xvfb xdotool "$python"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
"$python" -c "import Xlib" 2>/dev/null || missing+=("Xlib for $python")
if ((${#missing[@]})); then
    echo "bench: missing ${missing[*]} (Debian: xvfb xauth xdotool python3 python3-xlib)" >&2
    exit 1
fi
# The tests' helper package, found the same way the tests find it.
export PYTHONPATH="$here/../tests${PYTHONPATH:+:$PYTHONPATH}"
exec "$python" "$here/bench.py" "$build" "$@"
