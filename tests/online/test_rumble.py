"""Online the pads feel their own block's jolts, as offline: the probe build of the game hosts
with a virtual pad that holds Blue's right, so that Blue hits the right wall again and again,
while vandrel-trace joins and drives Red into the left wall. The host's pads are asked to rumble for Blue's
hits and for the crashes, and never for a hit of Red's alone; the joiner's confirmed state
lines say which ticks those were."""

import os
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import Game
from vandrel_testing.online import STATUS_PLAYED
from vandrel_testing.ports import free_port
from vandrel_testing.session import reap, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
PROBE = os.environ.get("VANDREL_PROBE_EXE")
PORT = free_port()
DEADLINE = 90  # seconds for the match; generous on purpose
GUESSED_HITS = 1  # hits shown on a guess that the confirmed match may not hold
RED_LEFT = 65  # A: the joiner drives Red into the left wall, away from Blue's
# A press every other tick for sixteen seconds.
JOIN_SCRIPT = f"key {RED_LEFT}\ntick 2\n" * 200
CRASH = "/bang.wav"
# A state line: the tick, Blue's x, y, speeds and health, Red's, the two pictures, the cues.
BLUE_HEALTH, RED_HEALTH, CUES = 5, 10, 13


def jolting_ticks(lines):
    """(ticks that jolt Blue, ticks that jolt Red alone) of the confirmed state lines."""
    blue = red_alone = 0
    before = None
    for line in lines:
        fields = line.split()
        if len(fields) < CUES or not fields[0].isdigit():
            continue
        health = int(fields[BLUE_HEALTH]), int(fields[RED_HEALTH])
        crashed = CRASH in fields[CUES:]
        if before is not None:
            blue_hit = crashed or health[0] < before[0]
            blue += blue_hit
            red_alone += not blue_hit and health[1] < before[1]
        before = health
    return blue, red_alone


@unittest.skipUnless(PROBE, "needs the probe build of the game (VANDREL_PROBE_EXE)")
class OnlineRumble(unittest.TestCase):
    def test_the_pads_feel_their_own_blocks_hits_and_the_crashes(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-rumble-")
        self.addCleanup(directory.cleanup)
        path = lambda name: os.path.join(directory.name, name)
        with session.Display() as display:
            host = Game(display, PROBE, audio=False, args=(f"--host={PORT}",),
                        extra_env={"VANDREL_PROBE_LOG": path("probe.log"),
                                   "VANDREL_PROBE_PADS": "1"})
            self.addCleanup(host.close)
            host.wait_window()
            wait_until(lambda: "waiting for Red" in host.stderr(), what="the host")
            with open(path("join.trace"), "w") as f:
                f.write(JOIN_SCRIPT)
            with open(path("join.trace"), "rb") as stdin, open(path("join.out"), "wb") as out, \
                    open(path("join.err"), "wb") as err:
                join = session.start([TRACE, "--join", f"127.0.0.1:{PORT}"], stdin=stdin,
                                     stdout=out, stderr=err)
            self.addCleanup(session.stop, join)
            reap(join, DEADLINE)
            with open(path("join.err")) as f:
                self.assertEqual(join.returncode, STATUS_PLAYED, f.read())
            wait_until(lambda: "Red left" in host.stderr(), what="the host to hear of it")
            host.request_close()
            self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        with open(path("join.out")) as f:
            blue, red_alone = jolting_ticks(f)
        with open(path("probe.log")) as f:
            rumbles = sum(1 for line in f if line.startswith("J "))
        self.assertGreater(blue, 0, "the held pad drove Blue into no wall")
        self.assertGreater(red_alone, 0, "Red hit no wall on its own")
        # Ticks shown in one look are felt once: never more rumbles than jolting ticks, but for
        # one that the host showed on a guess of Red's frames and no confirmed line holds (a
        # loaded machine's late frame, or the ticks shown past the agreed last one). The window
        # of guessed ticks is shorter than the time between two of Blue's hits, so one at most.
        self.assertGreater(rumbles, 0)
        self.assertLessEqual(rumbles, blue + GUESSED_HITS)


if __name__ == "__main__":
    session.main()
