"""Headless sides of an online match: vandrel-trace's scripts of presses, the key codes and
exit statuses its online peer knows, and one side run as a process with its output in files."""

import json
import os
import random
import re
import time

from vandrel_testing.session import DEADLINE, reap, wait_until

STATUS_PLAYED, STATUS_REFUSED, STATUS_LOST, STATUS_DESYNC = 0, 3, 4, 5
MATCH_DEADLINE = 90  # seconds for any one match; generous on purpose
RESUME_COUNTDOWN = 2  # seconds both sides count down once an interruption ends
RESUMED = f"resumed: playing in {RESUME_COUNTDOWN} s"  # what each says as it begins to
ARROWS_AND_ENTER = (37, 38, 39, 40, 13)  # Blue's keys, which a host presses
LETTERS_AND_ENTER = (65, 87, 68, 83, 13)  # Red's, which a joiner presses


def code_line(program):
    """The line on standard error where a host met by a code says it, the code its group (ended
    with a carriage return too on Windows)."""
    return re.compile(rf"^{program}: code ([A-Z0-9]{{3}}-[A-Z0-9]{{3}})\r?$", re.MULTILINE)


CODE = code_line("vandrel-trace")
CODE_LINE = code_line("vandrel(?:-trace)?")  # either program's


def script(keys, ticks, seed):
    """A player's script: a press now and then, `ticks` ticks in all."""
    rng = random.Random(seed)
    lines, tick = [], 0
    while tick < ticks:
        step = min(rng.randint(1, 8), ticks - tick)
        lines.append(f"tick {step}")
        tick += step
        lines.append(f"key {rng.choice(keys)}")
    return "\n".join(lines) + "\n"


class TracePeer:
    """One vandrel-trace side, started by `start(args, **popen_args)` (in a namespace, say),
    its script, output, recording and figures in files of `directory`; started_ns is the
    monotonic time just before its start."""

    def __init__(self, start, trace, directory, name, args, script_text):
        self.name = name
        path = lambda suffix: os.path.join(directory, f"{name}.{suffix}")
        self.demo, self.stats = path("demo"), path("json")
        with open(path("trace"), "w") as f:
            f.write(script_text)
        self.out, self.err = path("out"), path("err")
        with open(path("trace"), "rb") as stdin, open(self.out, "wb") as out, \
                open(self.err, "wb") as err:
            self.started_ns = time.monotonic_ns()
            self.process = start([trace] + list(args) + ["--record", self.demo,
                                                         "--stats", self.stats],
                                 stdin=stdin, stdout=out, stderr=err)

    def stderr(self):
        with open(self.err) as f:
            return f.read()

    def code(self):
        """The code a host met by one says, once it says it; fails once it ends without."""
        found = wait_until(lambda: CODE.search(self.stderr()) or self.process.poll() is not None,
                           timeout=DEADLINE, what=f"the code of {self.name}")
        if found is True:
            raise AssertionError(f"{self.name} ended without a code:\n{self.stderr()}")
        return found.group(1)

    def lines(self):
        with open(self.out) as f:
            return f.read().count("\n")

    def wait(self, timeout=MATCH_DEADLINE):
        reap(self.process, timeout)
        if self.process.returncode is None:
            raise AssertionError(f"{self.name} still runs after {timeout} s:\n{self.stderr()}")
        return self.process.returncode

    def read(self, suffix):
        with open(getattr(self, suffix), "rb") as f:
            return f.read()

    def figures(self):
        with open(self.stats) as f:
            return json.load(f)


def said_code(stderr, process, timeout=MATCH_DEADLINE):
    """The code a host says, stderr() its standard error so far, once it says it; fails once
    the host's process has ended without one."""
    found = wait_until(lambda: CODE_LINE.search(stderr()) or process.poll() is not None,
                       timeout=timeout, what="the host's code")
    if found is True:
        raise AssertionError(f"the host ended before it had a code:\n{stderr()}")
    return found.group(1)


def guest_plays_the_games_code(game, recording, code, start, trace, directory, meet_url,
                               ticks, timeout=MATCH_DEADLINE):
    """A vandrel-trace guest, started by `start`, joins the hosting `game` (a game.Game) with
    its code through the meeting service at meet_url and plays a short script of `ticks` to
    its end; the game hears it leave and is closed by its window's close button. Fails unless
    both end as a played match and the game's `recording` is the guest's, byte for byte, with
    presses in it. Returns the guest's TracePeer."""
    guest = TracePeer(start, trace, directory, "guest", ["--online", code, "--meet", meet_url],
                      script(LETTERS_AND_ENTER, ticks, 7))
    status = guest.wait(timeout)
    if status != STATUS_PLAYED or f"joining {code}" not in guest.stderr():
        raise AssertionError(f"the guest ended with status {status}:\n{guest.stderr()}")
    wait_until(lambda: "Red left" in game.stderr(), timeout=timeout,
               what="the game to hear the guest leave")
    game.request_close()
    status = game.wait()
    if status != STATUS_PLAYED:
        raise AssertionError(f"the game ended with status {status}:\n{game.stderr()}")
    with open(recording, "rb") as recorded:
        recorded = recorded.read()
    if recorded != guest.read("demo") or b"\nkey " not in recorded:
        raise AssertionError(f"the two recordings differ, or hold no press:\n{recorded[:400]}")
    return guest
