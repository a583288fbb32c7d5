"""Helpers for testing and measuring the real game the way a player meets it, shared by the
tests and the benchmarks. One module a job:

- `constants`: the game's own numbers, read from its C++ headers, and where its assets lie;
- `session`: waiting with deadlines, processes that are checked for at the end, a private X
  server with a session bus and, on demand, a window manager;
- `screen`: screenshots read pixel by pixel: blocks, health bars, pictures;
- `keys`: key presses through xdotool and XTEST, key repeat, floods, and which key to press;
- `audio`: sound captured through SDL's disk audio driver;
- `game`: the game's process on a display: its window, closing it, waiting for rest;
- `online`: vandrel-trace's scripts of presses for a headless side of an online match;
- `ports`: a free port for each server a test starts on this machine, so that tests side by
  side never take the same one.

Everything waits for a condition with a generous deadline, never for a fixed time, so the tests
hold on a loaded two-core machine.
"""

import os

# A host asks the router for a port mapping; outside the NAT lab's homes (whose tests turn it on
# for their processes) no router of a run's own is there to ask, and nothing else may be asked.
os.environ.setdefault("VANDREL_PORT_MAPPING", "off")
