"""Drives the real game in a private X server, the way a player would.

Everything waits for a condition with a generous deadline, never for a fixed time, so the tests
hold on a loaded two-core machine.
"""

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


class Display:
    """A private Xvfb server; its number is chosen by the server itself."""

    def __init__(self, width=800, height=600):
        self.width, self.height = width, height
        self.process = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=DEADLINE)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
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
        self.process = subprocess.Popen([self.executable], env=display.env(**env), cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(self.stderr_path, "wb"))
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
