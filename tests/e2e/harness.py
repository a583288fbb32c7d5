"""Drives the real game in a private X server, the way a player would.

Everything waits for a condition with a generous deadline, never for a fixed time, so the tests
hold on a loaded two-core machine.
"""

import ctypes
import os
import signal
import subprocess
import tempfile
import time

DEADLINE = 30.0  # seconds; generous on purpose


def wait_until(condition, timeout=DEADLINE, interval=0.02, what="condition"):
    """Returns condition()'s first truthy value; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _start_server(args):
    """Starts a server that writes one line (its address) to the fd named by "{fd}"."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([a.replace("{fd}", str(write_end)) for a in args],
                               pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        line = pipe.readline().strip()
    if not line:
        process.kill()
        process.wait(timeout=DEADLINE)
        raise RuntimeError(f"{args[0]} did not start")
    return process, line


class SessionBus:
    """A private session bus, as every desktop session has one. Without it the bus library's
    fallback keeps memory to the end, which the sanitizer builds would rightly report."""

    def __enter__(self):
        self.process, self.address = _start_server(
            ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"])
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=DEADLINE)


class Display:
    """A private desktop: an Xvfb server, whose number it chooses itself, and a session bus."""

    def __init__(self, width=800, height=600):
        self.width, self.height = width, height
        self.process = None
        self.bus = None
        self.name = None
        self.bus_address = None

    def __enter__(self):
        self.process, number = _start_server(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"])
        self.name = ":" + number
        try:
            self.bus = SessionBus().__enter__()
        except Exception:
            self.__exit__()
            raise
        self.bus_address = self.bus.address
        return self

    def __exit__(self, *exc):
        if self.bus is not None:
            self.bus.__exit__()
        self.process.terminate()
        self.process.wait(timeout=DEADLINE)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True,
                              text=True, timeout=DEADLINE)


class Image:
    """A screenshot, read back pixel by pixel."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields = []
        pos = 0
        while len(fields) < 4:  # magic, width, height, maxval; comments skipped
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[pos + 1:pos + 1 + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, colour, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.pixel(x, y) == colour)

    def find_squares(self, colour):
        """Bounding boxes (x0, y0, x1, y1), end exclusive, of the connected areas of colour."""
        seen = set()
        boxes = []
        for y in range(self.height):
            for x in range(self.width):
                if (x, y) in seen or self.pixel(x, y) != colour:
                    continue
                stack = [(x, y)]
                seen.add((x, y))
                x0, y0, x1, y1 = x, y, x + 1, y + 1
                while stack:
                    cx, cy = stack.pop()
                    x0, y0, x1, y1 = min(x0, cx), min(y0, cy), max(x1, cx + 1), max(y1, cy + 1)
                    for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                        if (0 <= nx < self.width and 0 <= ny < self.height
                                and (nx, ny) not in seen and self.pixel(nx, ny) == colour):
                            seen.add((nx, ny))
                            stack.append((nx, ny))
                boxes.append((x0, y0, x1, y1))
        return boxes

    def save_png(self, path):
        header = f"P6 {self.width} {self.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", path], input=header + self.rgb, check=True)


class Game:
    """The real executable on a Display, with its sound going to a file (SDL's disk driver)."""

    def __init__(self, display, executable=None, audio=True, extra_env=None, cwd=None):
        self.display = display
        self.executable = executable or os.environ["VANDREL_EXE"]
        self.tmp = tempfile.TemporaryDirectory(prefix="vandrel-e2e-")
        self.audio_file = os.path.join(self.tmp.name, "audio.raw")
        env = {}
        if audio:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_file)
        env.update(extra_env or {})
        self.stderr_path = os.path.join(self.tmp.name, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([self.executable], env=display.env(**env), cwd=cwd,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
        self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=DEADLINE)
        self.tmp.cleanup()

    def wait_window(self):
        def found():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended early with status {self.process.returncode}:"
                                     f" {self.stderr()}")
            result = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Vandrel$",
                                      check=False)
            ids = result.stdout.split()
            return ids[0] if result.returncode == 0 and ids else None
        self.window = wait_until(found, what="the game's window")
        return self.window

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def geometry(self):
        """(width, height) of the window's inner area, from xwininfo."""
        out = self.display.run("xwininfo", "-id", self.window).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def screenshot(self):
        data = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                              env=self.display.env(), check=True, capture_output=True,
                              timeout=DEADLINE).stdout
        return Image.from_ppm(data)

    def wait_screen(self, condition, what, timeout=DEADLINE):
        """Takes screenshots until condition(image) is truthy; returns that image."""
        last = {}

        def check():
            image = self.screenshot()
            last["image"] = image
            return image if condition(image) else None
        try:
            return wait_until(check, timeout=timeout, interval=0.05, what=what)
        except AssertionError:
            if "image" in last and os.environ.get("VANDREL_E2E_KEEP"):
                last["image"].save_png(os.path.join(os.environ["VANDREL_E2E_KEEP"], "last.png"))
            raise

    def focus(self):
        self.display.run("xdotool", "windowfocus", "--sync", self.window)

    def key(self, *names):
        self.display.run("xdotool", "key", *names)

    def keydown(self, name):
        self.display.run("xdotool", "keydown", name)

    def keyup(self, name):
        self.display.run("xdotool", "keyup", name)

    def audio(self):
        """The samples written so far: signed 16-bit stereo at 44,100 Hz."""
        try:
            with open(self.audio_file, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        return self.process.wait(timeout=DEADLINE)


# Colours as a screenshot shows them.
BLUE = (0, 0, 255)
RED = (255, 0, 0)
BLACK = (0, 0, 0)


# ---------------------------------------------------------------- added for the test files

PLAYFIELD = (434, 386)
BLOCK = 18
STRIP = 20
HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, os.pardir, os.pardir, "assets")


def load_picture(name):
    """One of the game's own pictures from assets/, decoded by ImageMagick."""
    data = subprocess.run(["convert", os.path.join(ASSETS, name), "-depth", "8", "ppm:-"],
                          check=True, capture_output=True, timeout=DEADLINE).stdout
    return Image.from_ppm(data)


def _equal_table(value):
    return bytes(1 if i == value else 0 for i in range(256))


def _mask(image, colour):
    """One byte per pixel, 1 where the pixel is exactly colour; done with whole-buffer ops."""
    n = image.width * image.height
    bits = (1 << (8 * n)) - 1
    for channel in range(3):
        plane = image.rgb[channel::3].translate(_equal_table(colour[channel]))
        bits &= int.from_bytes(plane, "big")
    return bits.to_bytes(n, "big")


def find_block(image, colour, ignore=None):
    """(x, y) of the top-left outline pixel of the one clean block of colour below the strip.

    Clean: a 16x16 interior of exactly colour inside a black 18x18 outline, and no other pixel of
    that colour below the strip (outside ignore, a box x0, y0, x1, y1). None when the block is
    covered, clipped, touched by the other block or the picture is ambiguous.
    """
    mask = _mask(image, colour)
    w = image.width
    run = b"\x01" * 16
    rows = []
    for y in range(STRIP + 1, image.height):
        row = mask[y * w:(y + 1) * w]
        if ignore and ignore[1] <= y < ignore[3]:
            row = row[:ignore[0]] + bytes(ignore[2] - ignore[0]) + row[ignore[2]:]
        count = row.count(1)
        if count:
            rows.append((y, count, row.find(run)))
    if len(rows) != 16 or any(count != 16 or x < 0 for _, count, x in rows):
        return None
    x0, y0 = rows[0][2] - 1, rows[0][0] - 1
    if any(x - 1 != x0 or y - 1 != y0 + i for i, (y, _, x) in enumerate(rows)):
        return None
    if x0 < 0 or x0 + BLOCK > image.width or y0 + BLOCK > image.height:
        return None
    ring = [(x0 + i, y0) for i in range(BLOCK)] + [(x0 + i, y0 + BLOCK - 1) for i in range(BLOCK)]
    ring += [(x0, y0 + i) for i in range(BLOCK)] + [(x0 + BLOCK - 1, y0 + i) for i in range(BLOCK)]
    if any(image.pixel(x, y) != BLACK for x, y in ring):
        return None
    return x0, y0


def bar_length(image, side):
    """Length in pixels of a health bar as drawn, outline included; 0 when none shows; None when
    the strip does not show a well-formed bar. side is "blue" (from the left) or "red" (from the
    right)."""
    w = image.width
    colour = BLUE if side == "blue" else RED
    xs = range(w) if side == "blue" else range(w - 1, -1, -1)
    inner = 0
    for x in list(xs)[1:]:
        if image.pixel(x, 9) != colour:
            break
        inner += 1
    if inner == 0:
        return 0 if image.pixel(0 if side == "blue" else w - 1, 9) != colour else None
    length = inner + 2
    left = 0 if side == "blue" else w - length
    right = left + length - 1
    for y in range(0, STRIP):
        for x in range(left, right + 1):
            edge = x in (left, right) or y == STRIP - 1
            if image.pixel(x, y) != (BLACK if edge else colour):
                return None
    # the background, not more bar, just beyond the bar's inner end
    beyond = right + 1 if side == "blue" else left - 1
    if image.pixel(beyond, 9) in (colour, BLACK):
        return None
    return length


def strip_line_ok(image):
    """The strip's lower line: row 20 black across the whole width."""
    return all(image.pixel(x, STRIP) == BLACK for x in range(image.width))


def mean_difference(image, reference, points):
    """Mean absolute channel difference between two images over the given pixels."""
    total = 0
    for x, y in points:
        a, b = image.pixel(x, y), reference.pixel(x, y)
        total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
    return total / (3 * max(1, len(points)))


def shows_picture(image, picture, background, points):
    """Whether image shows picture rather than background at the given pixels, the ones where the
    two differ clearly."""
    to_picture = mean_difference(image, picture, points)
    to_background = mean_difference(image, background, points)
    return to_picture < 12 and to_picture * 3 < to_background


def differing_points(first, second, box, threshold=60):
    """The pixels in box where two images differ by more than threshold, summed over channels."""
    x0, y0, x1, y1 = box
    points = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            a, b = first.pixel(x, y), second.pixel(x, y)
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > threshold:
                points.append((x, y))
    return points


def send_delete_window(display, window):
    """Asks the window to close the way a window manager does: a WM_DELETE_WINDOW client message,
    spoken in the X protocol directly over the display's socket (there is no window manager)."""
    import socket
    import struct
    number = display.name.lstrip(":").split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(DEADLINE)
    try:
        sock.connect(f"/tmp/.X11-unix/X{number}")
    except OSError:
        sock.connect(f"\0/tmp/.X11-unix/X{number}")

    def read(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("X server closed the connection")
            data += chunk
        return data

    def reply():
        data = read(32)
        if data[0] == 0:
            raise RuntimeError(f"X error {data[1]}")
        if data[0] == 1:
            data += read(4 * struct.unpack_from("<I", data, 4)[0])
        return data

    with sock:
        sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = read(8)
        if head[0] != 1:
            raise RuntimeError("X server refused the connection")
        read(4 * struct.unpack_from("<H", head, 6)[0])

        def atom(name):
            raw = name.encode()
            pad = (-len(raw)) % 4
            sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw))
                         + raw + b"\0" * pad)
            return struct.unpack_from("<I", reply(), 8)[0]

        protocols, delete = atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, int(window), protocols, delete, 0, 0, 0, 0)
        sock.sendall(struct.pack("<BBHII", 25, 0, 11, int(window), 0) + event)
        sock.sendall(struct.pack("<BxH", 43, 1))  # GetInputFocus: a round trip, so it is sent
        reply()


def run_without_display(display_value=None, extra_env=None, executable=None):
    """Runs the game where no display can be had; returns the CompletedProcess."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if display_value is not None:
        env["DISPLAY"] = display_value
    env.update(extra_env or {})
    with SessionBus() as bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        return subprocess.run([executable or os.environ["VANDREL_EXE"]], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)


def dead_display_name():
    """A display number with no server behind it."""
    for number in range(9999, 9000, -1):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    raise RuntimeError("no free display number")


def autorepeat_on(display):
    """Makes sure the server repeats held keys; returns whether it does."""
    if "auto repeat:  on" not in display.run("xset", "q").stdout:
        display.run("xset", "r", "on")
    return "auto repeat:  on" in display.run("xset", "q").stdout


def look(game, ignore=None):
    """A screenshot with the two blocks found in it: (image, blue, red); a block is None when it
    cannot be told apart cleanly."""
    image = game.screenshot()
    return image, find_block(image, BLUE, ignore), find_block(image, RED, ignore)


def wait_rest(game, span=0.6, timeout=DEADLINE, ignore=None):
    """Waits until both blocks show cleanly and stay put over screenshots at least span seconds
    apart (15 ticks at the default); returns (image, blue, red)."""
    first = {}

    def settled():
        image, blue, red = look(game, ignore)
        now = time.monotonic()
        if blue is None or red is None:
            first.clear()
            return None
        if first.get("at") != (blue, red):
            first.update(at=(blue, red), since=now)
            return None
        return (image, blue, red) if now - first["since"] >= span else None
    try:
        return wait_until(settled, timeout=timeout, interval=0.05, what="both blocks at rest")
    except AssertionError as error:
        keep_image(game.screenshot(), "rest")
        raise AssertionError(f"{error}; last seen at {first.get('at')}") from None


def start_game(display, accept=lambda image, blue, red: True, attempts=25, **game_args):
    """Starts games until one whose blocks, once at rest after the first ticks, satisfy accept;
    returns (game, image, blue, red). The caller owns the game (use it as a context manager)."""
    for _ in range(attempts):
        game = Game(display, **game_args)
        try:
            game.wait_window()
            image, blue, red = wait_rest(game, timeout=15)
            if accept(image, blue, red):
                return game, image, blue, red
        except AssertionError:
            if game.process.poll() is not None:
                raise
        game.__exit__(None, None, None)
    raise AssertionError(f"no fitting start in {attempts} games")


def chebyshev(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]))


# One press gives 5 pixels per tick and friction takes 0.5 a tick: 5 + 4.5 + ... + 0.5 = 27.5
# pixels, so a block seen on whole pixels moves 27 or 28.
ONE_PRESS = (27, 28)
# Steering keys as xdotool names them: (colour, dx, dy).
STEERING = {
    "Right": (BLUE, 1, 0), "Left": (BLUE, -1, 0), "Down": (BLUE, 0, 1), "Up": (BLUE, 0, -1),
    "d": (RED, 1, 0), "a": (RED, -1, 0), "s": (RED, 0, 1), "w": (RED, 0, -1),
}


def has_room(pos, dx, dy, distance=28):
    """Whether a block at pos can move distance pixels that way without reaching a wall; only
    the axis of the move counts (a block at rest where a wall put it stays there)."""
    if dx:
        return 2 <= pos[0] + dx * distance <= PLAYFIELD[0] - BLOCK - 4
    return STRIP + 2 <= pos[1] + dy * distance <= PLAYFIELD[1] - BLOCK - 4


def wait_moved(game, colour, start, distance, ignore=None, timeout=DEADLINE):
    """Waits until the block of colour is at least distance pixels (on either axis) from start;
    returns its position then."""
    seen = {}

    def moved():
        image = game.screenshot()
        pos = seen["pos"] = find_block(image, colour, ignore)
        seen["image"] = image
        return pos if pos and chebyshev(pos, start) >= distance else None
    try:
        return wait_until(moved, timeout=timeout, interval=0.03,
                          what=f"the {colour} block to move {distance} from {start}")
    except AssertionError as error:
        keep_image(seen.get("image"), "moved")
        raise AssertionError(f"{error}; last seen at {seen.get('pos')}") from None


def press_and_settle(game, keys, colour, start, ignore=None):
    """Presses keys (one xdotool call) and waits for the block of colour to move a press's worth
    and come to rest; returns (image, blue, red) at rest."""
    game.key(*keys)
    wait_moved(game, colour, start, ONE_PRESS[0], ignore)
    return wait_rest(game, ignore=ignore)


def start_charges(pos):
    """The wall charges a block at rest can have paid at the first ticks: a start beyond the left
    or the top wall puts it at x 1 or y 21 for 20 each. A start that rounds to 1 or 21 by itself
    pays nothing, so those places allow either."""
    allowed = {0}
    for coordinate, wall_place in ((pos[0], 1), (pos[1], STRIP + 1)):
        if coordinate == wall_place:
            allowed |= {c + 20 for c in allowed}
    return allowed


def set_autorepeat(display, on):
    """Turns the server's key repeat on or off. Single presses are sent with it off: a server held
    up between a press and its release would otherwise add repeats of its own."""
    display.run("xset", "r", "on" if on else "off")
    state = "on" if on else "off"
    if f"auto repeat:  {state}" not in display.run("xset", "q").stdout:
        raise AssertionError(f"could not turn key repeat {state}")


def open_key_display(test_class):
    """A private desktop for a test class that presses keys, closed after the class; the server
    must be able to repeat held keys, and repeat is left off until a test holds a key."""
    display = Display().__enter__()
    test_class.addClassCleanup(display.__exit__, None, None, None)
    if not autorepeat_on(display):
        raise AssertionError("the X server does not repeat held keys")
    set_autorepeat(display, False)  # on only while a key is held on purpose
    return display


def keep_image(image, name):
    """Saves a screenshot for a failure's post-mortem when VANDREL_E2E_KEEP names a directory."""
    where = os.environ.get("VANDREL_E2E_KEEP")
    if image is not None and where:
        image.save_png(os.path.join(where, f"{name}-{os.getpid()}-{time.monotonic_ns()}.png"))


class XTest:
    """One connection to the display that presses keys through the XTEST extension, as
    `xdotool key` does, but without a process per key; display_name None means $DISPLAY."""

    def __init__(self, display_name=None):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x = self.x11
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = x.XOpenDisplay(None if display_name is None else display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def keycode(self, keysym):
        """The key that types keysym, 0 when the keyboard has none."""
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(keysym.encode()))

    def tap(self, keycode):
        """A press and its release, queued until the next flush."""
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 0, 0)

    def flush(self):
        self.x11.XFlush(self.display)

    def sync(self):
        self.x11.XSync(self.display, 0)
