"""Headless sides of an online match: vandrel-trace's scripts of presses, the key codes and
exit statuses its online peer knows, and one side run as a process with its output in files."""

import json
import os
import random
import re

from vandrel_testing.session import DEADLINE, reap, wait_until

STATUS_PLAYED, STATUS_REFUSED, STATUS_LOST, STATUS_DESYNC = 0, 3, 4, 5
MATCH_DEADLINE = 90  # seconds for any one match; generous on purpose
ARROWS_AND_ENTER = (37, 38, 39, 40, 13)  # Blue's keys, which a host presses
LETTERS_AND_ENTER = (65, 87, 68, 83, 13)  # Red's, which a joiner presses
# The line a trace that asks the meeting service for a code says it in.
CODE = re.compile(r"^vandrel-trace: code ([A-Z0-9]{3}-[A-Z0-9]{3})$", re.MULTILINE)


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
    its script, output, recording and figures in files of `directory`."""

    def __init__(self, start, trace, directory, name, args, script_text):
        self.name = name
        path = lambda suffix: os.path.join(directory, f"{name}.{suffix}")
        self.demo, self.stats = path("demo"), path("json")
        with open(path("trace"), "w") as f:
            f.write(script_text)
        self.out, self.err = path("out"), path("err")
        with open(path("trace"), "rb") as stdin, open(self.out, "wb") as out, \
                open(self.err, "wb") as err:
            self.process = start([trace] + list(args) + ["--record", self.demo,
                                                         "--stats", self.stats],
                                 stdin=stdin, stdout=out, stderr=err)

    def stderr(self):
        with open(self.err) as f:
            return f.read()

    def code(self, timeout=DEADLINE):
        """The code this side asked for, once it says it."""
        found = wait_until(lambda: CODE.search(self.stderr()) or self.process.poll() is not None,
                           timeout=timeout, what=f"{self.name}'s code")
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
