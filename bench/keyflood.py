#!/usr/bin/env python3
"""Sends key presses to the focused window through the XTEST extension (the same way
`xdotool key` types), at a given rate for a fixed time.

    keyflood.py RATE SECONDS [KEYSYM] [steady|random]

DISPLAY names the server. Each key is a press followed by its release. "steady" (the default)
spreads the keys evenly, a few per millisecond, rather than in bursts; "random" types like a
person, at random moments (exponential gaps), so that the presses fall at every phase of the
game's tick. Prints one JSON line: the number of presses sent and the CLOCK_MONOTONIC times of
the first and the last, in ns.
"""

import json
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402


def main():
    rate = float(sys.argv[1])
    seconds = float(sys.argv[2])
    keysym_name = sys.argv[3] if len(sys.argv) > 3 else "q"
    steady = (sys.argv[4] if len(sys.argv) > 4 else "steady") == "steady"

    try:
        x = harness.XTest()
    except RuntimeError:
        sys.exit("keyflood: cannot open the display")
    keycode = x.keycode(keysym_name)
    if keycode == 0:
        sys.exit(f"keyflood: no key for {keysym_name}")

    sent = 0
    start = time.monotonic_ns()
    end = start + int(seconds * 1e9)
    last = start
    next_random = start
    while True:
        now = time.monotonic_ns()
        if now >= end:
            break
        if steady:
            due = int((now - start) * rate / 1e9) + 1
        else:
            due = sent + 1 if now >= next_random else sent
        while sent < due:
            x.tap(keycode)
            sent += 1
            last = time.monotonic_ns()
            next_random = last + int(random.expovariate(rate) * 1e9)
        x.flush()
        if steady:
            time.sleep(0.0005)
        else:
            time.sleep(max(0.0, min(next_random, end) - time.monotonic_ns()) / 1e9)
    x.sync()
    x.close()
    print(json.dumps({"sent": sent, "start_ns": start, "end_ns": last}))


if __name__ == "__main__":
    main()
