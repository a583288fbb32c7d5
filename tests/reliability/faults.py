"""The fault tests' own moves: steering Blue into a wall or past Red, a copy of the game where an
installation would put it, and a trace of what the game holds when it ends."""

import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading

from vandrel_testing.constants import ASSETS, FULL_HEALTH, PLAYFIELD, WALL_DAMAGE
from vandrel_testing.game import wait_rest
from vandrel_testing.keys import away_from_walls, choose_push, in_line, lane_clear, pushes
from vandrel_testing.screen import BLUE, RED, bar_length, colour_box
from vandrel_testing.session import DEADLINE

HERE = os.path.dirname(os.path.abspath(__file__))
# A wall this near is hit at once; four presses glide about 240 pixels, so one much further
# is not reached.
WALL_NEAREST, WALL_FARTHEST = 60, 230
# Two presses in one tick glide 10 + 9.5 + ... + 0.5 = 105 pixels: a short push wants this much
# room, free of Red, or it reaches a wall and rebounds back past where it started.
SHORT_PUSH = 120


def wall_key(blue, red):
    """An arrow key toward a wall within reach of Blue's block at blue, with Red's at red out of
    that line both ways; or None. A rebound comes back down the line at double speed: meeting
    Red there doubles the speeds again, and the two can trade hits until one of them dies."""
    return choose_push(BLUE, blue, lambda push: WALL_NEAREST <= push.room <= WALL_FARTHEST
                       and not in_line(blue, push, red))


def vertical_key(blue, red):
    """Up or Down for a short push of Blue with room and with Red out of the way, the one with
    more room when both would do; or None."""
    return choose_push(BLUE, blue, lambda push: push.dy != 0 and push.room >= SHORT_PUSH
                       and lane_clear(blue, push, red, SHORT_PUSH), farthest_first=True)


def at_rest_apart(game):
    """(image, blue, red) with both blocks at rest and whole."""
    for _ in range(10):
        image, blue, red = wait_rest(game, overlap=True)
        if blue is not None and red is not None:
            return image, blue, red
        # The blocks lie on each other (a new game can place them so): push them apart.
        game.key("Down" if colour_box(image, BLUE)[1] < PLAYFIELD[1] / 2 else "Up")
    raise AssertionError("the blocks never came apart")


def aim_vertically(game):
    """A screenshot with both blocks at rest and apart, and an Up or Down push for Blue that Red
    does not stand in the way of."""
    for _ in range(10):
        image, blue, red = at_rest_apart(game)
        key = vertical_key(blue, red)
        if key:
            return image, key
        # Blue always has room one way or the other, so Red is in the way: push Red sideways,
        # to the side with more room. (Touching blocks hand the push to Blue: that parts them too.)
        game.key(away_from_walls(RED, red, horizontal=True))
    raise AssertionError("Red never came out of Blue's way")


def aim_at_wall(game):
    """Brings Blue to rest where a wall is within reach, and returns the arrow key toward it."""
    for _ in range(10):
        _, blue, red = at_rest_apart(game)
        key = wall_key(blue, red)
        if key:
            return key
        shared = next((p for p in pushes(BLUE, blue) if in_line(blue, p, red)), None)
        if shared:
            # Red shares Blue's column or row: Blue moving along it could start the trading of
            # hits, so Red steps out of it, across the line.
            game.key(away_from_walls(RED, red, horizontal=not shared.dx))
            continue
        # In a corner: two presses away from the nearer walls, then look again.
        game.key(away_from_walls(BLUE, blue, horizontal=True),
                 away_from_walls(BLUE, blue, horizontal=False))
    raise AssertionError("Blue never came to rest within reach of a wall")


def push(game, key, times=4):
    game.key(*([key] * times), delay=0)


# A push can cost Blue a few hits (a rebound at double speed may reach the far wall), and on a
# loaded machine hit_wall may push more than once: with this much left or less, a test that
# hits many walls has a new game first, or Blue dies before its last check.
LOW_HEALTH = 4 * WALL_DAMAGE


def new_game(game):
    """Pushes Blue at the left wall until the match is over, whoever dies, then starts a new one with
    Enter. Nothing waits for the blocks to rest: a dead block may never, under its picture."""
    restored = lambda image: (bar_length(image, BLUE) or 0) > LOW_HEALTH
    for _ in range(3 * FULL_HEALTH // WALL_DAMAGE):
        game.key("Return")  # a new game once either block is dead; nothing while both live
        try:
            game.wait_screen(restored, "a new game", timeout=DEADLINE / 10)
            return
        except AssertionError:
            pass
        # One way always: pushes both ways could glide to and fro between the walls untouched.
        push(game, "Left")
    raise AssertionError("no new game came")


def hit_wall(game, attempts=5):
    """Steers Blue into a wall and waits until its health bar shows the hit. Red may still
    wander into the way: then it tries again. With little health left a new game comes first."""
    health = bar_length(game.screenshot(), BLUE)  # None or 0 while a block hides the bar
    if health and health <= LOW_HEALTH:
        new_game(game)
    for attempt in range(attempts):
        key = aim_at_wall(game)
        before = bar_length(game.screenshot(), BLUE)
        push(game, key)
        try:
            game.wait_screen(lambda image: 0 < (bar_length(image, BLUE) or 0) < before,
                             "Blue's wall hit", timeout=DEADLINE / 3)
            return
        except AssertionError:
            if attempt == attempts - 1:
                raise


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


def launcher(directory, name, command):
    """A shell script in directory that execs command (shell words), so that the game it starts
    keeps the script's process id, and signals sent to it reach the game."""
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\n{command}\n")
    os.chmod(path, 0o755)
    return path


def traced(directory, executable):
    """A launcher that runs executable under strace, logging what the shutdown is judged by:
    files opened, sockets connected, descriptors closed, the exit. Returns (launcher, log)."""
    log = os.path.join(directory, "trace.log")
    # LeakSanitizer cannot work under ptrace; the untraced runs of the game keep it.
    return launcher(directory, "traced-vandrel",
                    'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; '
                    "export ASAN_OPTIONS\n"
                    f"exec strace -f -qq -o '{log}' -e trace=openat,connect,close,exit_group "
                    f"-- '{executable}'"), log


def with_streams_closed(directory, executable, descriptors):
    """A launcher that starts executable with the standard descriptors given closed."""
    closing = " ".join(f"{fd}<&-" if fd == 0 else f"{fd}>&-" for fd in descriptors)
    return launcher(directory, "vandrel-streams-closed", f"exec '{executable}' {closing}")


WITHOUT_PROC = os.path.join(HERE, "without_proc.sh")


def without_proc_allowed():
    """None where without_proc.sh can run a program with an empty /proc, else why not."""
    result = subprocess.run([WITHOUT_PROC, "true"], capture_output=True, text=True)
    return None if result.returncode == 0 else result.stdout.strip() or result.stderr.strip()


class SilentServer:
    """A Unix socket at path, or in directory, that accepts every connection and never reads or
    answers, as a hung sound server or display server does. address is what PULSE_SERVER takes;
    path is what WAYLAND_DISPLAY takes."""

    def __init__(self, directory, path=None):
        self.path = path or os.path.join(directory, "silent-server")
        self.address = f"unix:{self.path}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.listener.settimeout(0.05)
        self.connections = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._accept, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join()
        for connection in self.connections:
            connection.close()
        self.listener.close()

    def _accept(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            with self.lock:
                self.connections.append(connection)

    def accepted(self):
        with self.lock:
            return len(self.connections)

    def closed(self):
        """How many connections the other side has closed: the peer's close shows at once,
        whether what it sent was read or not."""
        with self.lock:
            poller = select.poll()
            for connection in self.connections:
                poller.register(connection, select.POLLRDHUP)
            return sum(1 for _, events in poller.poll(0)
                       if events & (select.POLLRDHUP | select.POLLHUP))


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
