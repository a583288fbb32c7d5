"""Keys as a player presses them: xdotool for single presses and held keys, XTEST (through
python3-xlib, the way xdotool types) for floods; the server's key repeat; and which key to
press for a push toward a wall or away from one.

Run as `python3 -m vandrel_testing.keys RATE SECONDS [KEYSYM] [steady|random]` it floods the
focused window of $DISPLAY and prints one JSON line: {"sent", "start_ns", "end_ns"}.
"""

import json
import math
import random
import sys
import time
from dataclasses import dataclass

from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest

from .constants import BLOCK, FRICTION, KEY_IMPULSE, PLAYFIELD, SPEED_LIMIT, STRIP
from .screen import BLUE, RED

# ---------------------------------------------------------------------------- xdotool


def press(display, *names, delay=None):
    """`xdotool key`: each name pressed and released in turn, delay ms apart (xdotool's own
    12 ms when None)."""
    args = ["xdotool", "key"] + (["--delay", str(delay)] if delay is not None else [])
    display.run(*args, *names)


def hold(display, name):
    display.run("xdotool", "keydown", name)


def release(display, name):
    display.run("xdotool", "keyup", name)


def set_key_repeat(display, on):
    """Turns the server's key repeat on or off, and checks that it took. Single presses are sent
    with it off: a server held up between a press and its release would otherwise add repeats
    of its own, and the tests count presses."""
    state = "on" if on else "off"
    display.run("xset", "r", state)
    if f"auto repeat:  {state}" not in display.run("xset", "q").stdout:
        raise AssertionError(f"could not turn key repeat {state}")


def open_key_display(test_class):
    """A private desktop for a test class that presses keys, closed after the class; the server
    must be able to repeat held keys, and repeat is left off until a test holds a key."""
    from .session import Display
    display = Display().__enter__()
    test_class.addClassCleanup(display.__exit__, None, None, None)
    set_key_repeat(display, True)  # the server can repeat held keys
    set_key_repeat(display, False)  # on only while a key is held on purpose
    return display


# ---------------------------------------------------------------------------- XTEST


@dataclass
class Flood:
    sent: int  # presses, each with its release
    start_ns: int  # CLOCK_MONOTONIC of the first
    end_ns: int  # and of the last


class KeySender:
    """One connection to a display that presses keys through the XTEST extension, as
    `xdotool key` does, but without a process per key; display_name None means $DISPLAY."""

    def __init__(self, display_name=None):
        self.x = xdisplay.Display(display_name)
        if not self.x.has_extension("XTEST"):
            self.x.close()
            raise RuntimeError(f"the display {display_name} has no XTEST")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.x.close()

    def keycode(self, keysym):
        """The key that types keysym (an X keysym name), 0 when the keyboard has none."""
        return self.x.keysym_to_keycode(XK.string_to_keysym(keysym))

    def tap(self, keycode):
        """A press and its release, queued until the next flush."""
        xtest.fake_input(self.x, X.KeyPress, keycode)
        xtest.fake_input(self.x, X.KeyRelease, keycode)

    def flood(self, keysym, rate, seconds, at_random=False, between=None):
        """Presses and releases keysym rate times a second for seconds. Steady by default, a
        few presses a millisecond; at_random, at random moments as a person types (exponential
        gaps), so that the presses fall at every phase of the game's tick. between(elapsed),
        when given, runs about every 100 ms. Returns a Flood."""
        code = self.keycode(keysym)
        if code == 0:
            raise RuntimeError(f"no key for {keysym}")
        total = int(seconds * rate)
        sent = 0
        start = last = time.monotonic_ns()
        end = start + int(seconds * 1e9)
        next_random = start
        next_call = 0.1
        while True:
            now = time.monotonic_ns()
            if now >= end:
                break
            if at_random:
                due = sent + 1 if now >= next_random else sent
            else:
                due = min(int((now - start) * rate / 1e9) + 1, total)
            while sent < due:
                self.tap(code)
                sent += 1
                last = time.monotonic_ns()
                next_random = last + int(random.expovariate(rate) * 1e9)
            self.x.flush()
            elapsed = (now - start) / 1e9
            if between and elapsed >= next_call:
                between(elapsed)
                next_call += 0.1
            if at_random:
                time.sleep(max(0.0, min(next_random, end) - time.monotonic_ns()) / 1e9)
            else:
                time.sleep(0.0005)
        self.x.sync()
        return Flood(sent, start, last)


# ---------------------------------------------------------------------------- steering


def glide(presses):
    """Pixels a block at rest travels after presses in one tick, as the rules move it: the
    whole speed first, then friction and the speed limit, until it rests. One press: 5 + 4.5
    + ... + 0.5 = 27.5."""
    speed, travelled = presses * KEY_IMPULSE, 0
    while speed > 0:
        travelled += speed
        speed = min(speed - FRICTION, SPEED_LIMIT)
    return travelled


# A block seen on whole pixels moves this far on one press, either way of the half pixel.
ONE_PRESS = (math.floor(glide(1)), math.ceil(glide(1)))
# Steering keys as xdotool names them: (colour, dx, dy).
STEERING = {
    "Right": (BLUE, 1, 0), "Left": (BLUE, -1, 0), "Down": (BLUE, 0, 1), "Up": (BLUE, 0, -1),
    "d": (RED, 1, 0), "a": (RED, -1, 0), "s": (RED, 0, 1), "w": (RED, 0, -1),
}
# The lowest and highest top-left corner a block at rest takes: the walls are the window's
# edges and the strip's lower line.
LOWEST = (0, STRIP)
HIGHEST = (PLAYFIELD[0] - BLOCK, PLAYFIELD[1] - BLOCK)


def key_for(colour, dx, dy):
    return next(k for k, v in STEERING.items() if v == (colour, dx, dy))


@dataclass(frozen=True)
class Push:
    """One of the four ways a block at pos can be pushed, with the room to the wall that way
    (room) and to the wall behind it (back), in pixels."""
    key: str
    dx: int
    dy: int
    room: int
    back: int

    @property
    def toward_nearer_wall(self):
        return self.room <= self.back


def pushes(colour, pos, farthest_first=False):
    """The four pushes of colour's block at pos, the nearest wall first (or the farthest)."""
    found = []
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        axis = 0 if dx else 1
        ahead = HIGHEST[axis] - pos[axis] if dx + dy > 0 else pos[axis] - LOWEST[axis]
        behind = HIGHEST[axis] - LOWEST[axis] - ahead
        found.append(Push(key_for(colour, dx, dy), dx, dy, ahead, behind))
    return sorted(found, key=lambda push: push.room, reverse=farthest_first)


def choose_push(colour, pos, fits=lambda push: True, farthest_first=False):
    """The key of the first of pushes(colour, pos, farthest_first) that fits, or None."""
    return next((p.key for p in pushes(colour, pos, farthest_first) if fits(p)), None)


def away_from_walls(colour, pos, horizontal):
    """The key that pushes colour's block at pos toward the farther wall on one axis: the
    push with the most room, sideways or up and down."""
    return choose_push(colour, pos, lambda push: bool(push.dx) == horizontal,
                       farthest_first=True)


def in_line(pos, push, other, margin=BLOCK):
    """Whether the block at other overlaps the line that the block at pos sweeps going push's
    way or back (closer than margin across it)."""
    across = abs(other[1] - pos[1]) if push.dx else abs(other[0] - pos[0])
    return across <= margin


def lane_clear(pos, push, other, reach=None):
    """Whether the block at other (None: no block) lies out of the way of the block at pos going
    push's way for up to reach pixels (None: as far as the wall)."""
    if other is None or not in_line(pos, push, other):
        return True
    gap = (other[0] - pos[0]) * push.dx + (other[1] - pos[1]) * push.dy
    return gap < 0 or gap > (push.room if reach is None else reach) + BLOCK


def has_room(pos, dx, dy, distance=28):
    """Whether a block at pos can move distance pixels that way without reaching a wall; only
    the axis of the move counts (a block at rest where a wall put it stays there)."""
    if dx:
        return 2 <= pos[0] + dx * distance <= PLAYFIELD[0] - BLOCK - 4
    return STRIP + 2 <= pos[1] + dy * distance <= PLAYFIELD[1] - BLOCK - 4


def _flood_main():
    rate, seconds = float(sys.argv[1]), float(sys.argv[2])
    keysym = sys.argv[3] if len(sys.argv) > 3 else "q"
    at_random = (sys.argv[4] if len(sys.argv) > 4 else "steady") == "random"
    with KeySender() as sender:
        flood = sender.flood(keysym, rate, seconds, at_random=at_random)
    print(json.dumps({"sent": flood.sent, "start_ns": flood.start_ns, "end_ns": flood.end_ns}))


if __name__ == "__main__":
    _flood_main()


# Red this close across Blue's line, or closer, might be hit on the way there or back.
WALL_LINE_MARGIN = BLOCK + 2


def ram_way(red, blue):
    """Red's way to its nearest wall, when Blue lies out of that line both ways; or None."""
    push = pushes(RED, red)[0]
    return None if in_line(red, push, blue, WALL_LINE_MARGIN) else push


def nearest_wall_key(blue, red):
    """The arrow key toward Blue's nearest wall, if Red is not in the way there or back."""
    nearest = pushes(BLUE, blue)[0]
    return None if in_line(blue, nearest, red, WALL_LINE_MARGIN) else nearest.key
