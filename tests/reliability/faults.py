"""Helpers for the fault tests: reading the playfield off a screenshot, steering a block into a
wall, other X clients, and X requests that xdotool does not make (XTEST key floods, a window
manager's close request), through ctypes and the X libraries xdotool itself uses.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))

import harness  # noqa: E402,F401  (found through the path above; the tests use it from here)
from harness import BLUE, RED, DEADLINE, wait_until  # noqa: E402,F401

WIDTH, HEIGHT = 434, 386
BLOCK = 18
STRIP = 20
ASSETS = os.path.join(HERE, os.pardir, os.pardir, "assets")


def repeat_off(display):
    """Turns the server's key repeat off: a server held up between a press and its release would
    otherwise add presses of its own, and the tests count presses."""
    display.run("xset", "r", "off")


def colour_box(image, colour, top=STRIP + 1):
    """Bounding box (x0, y0, x1, y1), end exclusive, of colour below the strip, or None."""
    needle = bytes(colour)
    box = None
    stride = image.width * 3
    for y in range(top, image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        pos = row.find(needle)
        while pos >= 0 and pos % 3:
            pos = row.find(needle, pos + 1)
        if pos < 0:
            continue
        last = row.rfind(needle)
        while last % 3:
            last = row.rfind(needle, 0, last)
        x0, x1 = pos // 3, last // 3 + 1
        if box is None:
            box = (x0, y, x1, y + 1)
        else:
            box = (min(box[0], x0), box[1], max(box[2], x1), y + 1)
    return box


def bar_length(image, colour):
    """How many pixels of colour the middle row of the strip holds: a player's health bar."""
    stride = image.width * 3
    row = image.rgb[10 * stride:11 * stride]
    return sum(1 for x in range(image.width) if row[3 * x:3 * x + 3] == bytes(colour))


def block(image, colour):
    """Top-left (X, Y) of a player's whole block, or None if it is not drawn whole."""
    box = colour_box(image, colour)
    if box is None or (box[2] - box[0], box[3] - box[1]) != (BLOCK - 2, BLOCK - 2):
        return None
    return box[0] - 1, box[1] - 1


def frame_right(image):
    """Both bars and both blocks drawn: a real frame, not a background or a stale picture."""
    return (bar_length(image, BLUE) > 0 and bar_length(image, RED) > 0
            and colour_box(image, BLUE) is not None and colour_box(image, RED) is not None)


def audible(audio, start=0):
    return any(audio[start:])


def _clear(x, y, red, key, reach=WIDTH):
    """Whether Red's block at red lies out of the way of Blue's at (x, y) going key for up to
    reach pixels."""
    if red is None:
        return True
    rx, ry = red
    if key in ("Down", "Up"):
        gap = ry - y if key == "Down" else y - ry
        return abs(rx - x) > BLOCK or gap < 0 or gap > reach + BLOCK
    gap = rx - x if key == "Right" else x - rx
    return abs(ry - y) > BLOCK or gap < 0 or gap > reach + BLOCK


def wall_keys(x, y, red=None, least=60, most=230):
    """An arrow key and its wall for a block at (x, y), the wall neither too near (so the hit comes
    ticks later, not at once) nor too far (four presses glide about 240 pixels), and Red's block
    at red not in the way; or None."""
    walls = [("Down", HEIGHT - BLOCK - y), ("Up", y - STRIP),
             ("Right", WIDTH - BLOCK - x), ("Left", x)]
    walls.sort(key=lambda wall: wall[1])
    for key, distance in walls:
        if least <= distance <= most and _clear(x, y, red, key):
            return key
    return None


def vertical_key(image):
    """Up or Down for a short push of Blue (two presses glide about 55 pixels) with room and with
    Red out of the way, the one with more room when both would do; or None."""
    x, y = block(image, BLUE)
    red = block(image, RED)
    room = {"Down": HEIGHT - BLOCK - y, "Up": y - STRIP}
    candidates = [key for key in ("Down", "Up") if room[key] >= 70 and _clear(x, y, red, key, 70)]
    return max(candidates, key=room.get) if candidates else None


def aim_vertically(game):
    """A screenshot with both blocks at rest and apart, and an Up or Down push for Blue that Red
    does not stand in the way of."""
    for _ in range(10):
        wait_at_rest(game, RED)  # Red may still glide from its last push
        image = at_rest_apart(game)
        key = vertical_key(image)
        if key:
            return image, key
        # Blue always has room one way or the other, so Red is in the way: push Red sideways,
        # to the side with more room. (Touching blocks hand the push to Blue: that parts them too.)
        rx = block(image, RED)[0]
        game.key("d" if WIDTH - BLOCK - rx > rx else "a")
    raise AssertionError("Red never came out of Blue's way")


def wait_at_rest(game, colour=BLUE):
    """Waits until the block shows at the same place on two screenshots in a row."""
    last = {}

    def still():
        image = game.screenshot()
        where = colour_box(image, colour)  # partly hidden under the other block still counts
        same = where is not None and last.get("where") == where
        last["where"], last["image"] = where, image
        return image if same else None
    return wait_until(still, what="the block to come to rest")


def at_rest_apart(game):
    """A screenshot with Blue at rest and both blocks whole."""
    for _ in range(10):
        image = wait_at_rest(game)
        if block(image, BLUE) is not None and block(image, RED) is not None:
            return image
        # The blocks lie on each other (a new game can place them so): push them apart.
        game.key("Down" if colour_box(image, BLUE)[1] < HEIGHT / 2 else "Up")
    raise AssertionError("the blocks never came apart")


def aim_at_wall(game):
    """Brings Blue to rest where a wall is within reach, and returns the arrow key toward it."""
    for _ in range(10):
        image = at_rest_apart(game)
        x, y = block(image, BLUE)
        key = wall_keys(x, y, block(image, RED))
        if key:
            return key
        # In a corner, or Red in the way: two presses away from the nearer walls, then look again.
        game.key("Right" if x < WIDTH / 2 else "Left", "Down" if y < HEIGHT / 2 else "Up")
    raise AssertionError("Blue never came to rest within reach of a wall")


def push(game, key, times=4):
    game.display.run("xdotool", "key", "--delay", "0", *([key] * times))


def hit_wall(game, attempts=5):
    """Steers Blue into a wall and waits until its health bar shows the hit. Red may still
    wander into the way: then it tries again."""
    for attempt in range(attempts):
        key = aim_at_wall(game)
        before = bar_length(game.screenshot(), BLUE)
        push(game, key)
        try:
            game.wait_screen(lambda image: 0 < bar_length(image, BLUE) < before,
                             "Blue's wall hit", timeout=DEADLINE / 3)
            return
        except AssertionError:
            if attempt == attempts - 1:
                raise


def position(game):
    """Absolute (x, y) of the window's inner area on the screen."""
    out = game.display.run("xwininfo", "-id", game.window).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


class OtherWindow:
    """Another X client's window (xclock), by default right over the game's window."""

    def __init__(self, display, geometry):
        self.display = display
        self.process = subprocess.Popen(
            ["xclock", "-geometry", geometry, "-update", "1"], env=display.env(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None

    def __enter__(self):
        def found():
            result = self.display.run("xdotool", "search", "--onlyvisible", "--pid",
                                      str(self.process.pid), check=False)
            ids = result.stdout.split()
            return ids[0] if result.returncode == 0 and ids else None
        self.window = wait_until(found, what="xclock's window")
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE)


def installed_copy(directory):
    """The game and its two sounds copied into directory, as an installation would place them."""
    os.makedirs(directory, exist_ok=True)
    target = os.path.join(directory, "vandrel")
    shutil.copy2(os.environ["VANDREL_EXE"], target)
    for sound in ("hitwall.wav", "bang.wav"):
        shutil.copy2(os.path.join(ASSETS, sound), os.path.join(directory, sound))
    return target


def strace_works():
    if shutil.which("strace") is None:
        return False
    result = subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True)
    return result.returncode == 0


def traced(directory, executable):
    """A launcher that runs executable under strace, logging what the shutdown is judged by:
    files opened, sockets connected, descriptors closed, the exit. Returns (launcher, log)."""
    log = os.path.join(directory, "trace.log")
    launcher = os.path.join(directory, "traced-vandrel")
    with open(launcher, "w") as f:
        # LeakSanitizer cannot work under ptrace; the untraced runs of the game keep it.
        f.write("#!/bin/sh\n"
                'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; export ASAN_OPTIONS\n'
                f"exec strace -f -qq -o '{log}' -e trace=openat,connect,close,exit_group "
                f"-- '{executable}'\n")
    os.chmod(launcher, 0o755)
    return launcher, log


def left_open(log, audio_file):
    """What the traced game still held when it exited: the sound output file and its X server
    connections, each by descriptor, unless closed after being opened."""
    held = {}
    for line in open(log, encoding="utf-8", errors="replace"):
        fields = line.split(None, 1)
        if len(fields) < 2:
            continue
        call = fields[1]
        if call.startswith("openat(") and audio_file in call and "= " in call:
            fd = call.rsplit("= ", 1)[1].split()[0]
            if fd.isdigit():
                held[fd] = "the sound output"
        elif call.startswith("connect(") and "X11-unix" in call and call.rstrip().endswith("= 0"):
            held[call[len("connect("):].split(",", 1)[0]] = "an X server connection"
        elif call.startswith("close(") and call.rstrip().endswith("= 0"):
            held.pop(call[len("close("):].split(")", 1)[0], None)
    return sorted(held.values())


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


def temp_dir(test):
    tmp = tempfile.TemporaryDirectory(prefix="vandrel-faults-")
    test.addCleanup(tmp.cleanup)
    return tmp.name


# ---------------------------------------------------------------- X requests through ctypes

class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class XClient(harness.XTest):
    """One connection to the display, for what xdotool cannot do fast enough or at all."""

    ClientMessage = 33
    KeyPress = 2

    def __init__(self, display_name):
        super().__init__(display_name)
        x = self.x11
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_Event)]

    def flood(self, keysym, rate, seconds, between=None):
        """Presses and releases keysym rate times a second for seconds, in bursts of a few
        milliseconds; between(elapsed) runs about every 100 ms. Returns the presses sent."""
        code = self.keycode(keysym)
        fake = self.xtst.XTestFakeKeyEvent
        start = time.monotonic()
        sent = 0
        next_call = 0.1
        while True:
            elapsed = time.monotonic() - start
            if elapsed >= seconds:
                break
            due = min(int(elapsed * rate) + 1, int(seconds * rate))
            while sent < due:
                fake(self.display, code, 1, 0)
                fake(self.display, code, 0, 0)
                sent += 1
            self.x11.XFlush(self.display)
            if between and elapsed >= next_call:
                between(elapsed)
                next_call += 0.1
            time.sleep(0.002)
        self.x11.XSync(self.display, 0)
        return sent

    def request_close(self, window):
        """What a window manager's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW."""
        event = _Event()
        event.client.type = self.ClientMessage
        event.client.window = int(window)
        event.client.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.x11.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event))
        self.x11.XSync(self.display, 0)
