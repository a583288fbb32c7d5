"""The web build's page in headless Chromium: served from 127.0.0.1 by a server in this process
(or, for a browser in a network namespace, by one in that namespace), and driven through
tests/web/page_driver.cjs (playwright-core, which downloads no browser)."""

import functools
import http.server
import io
import json
import os
import select
import subprocess
import sys
import tempfile
import threading

from .constants import FULL_HEALTH, PLAYFIELD
from .game import wait_rest
from .screen import BLUE, RED, Image, bar_length, unscaled
from .session import DEADLINE, reap, start, stop

# A place of the view beside the game and its words: a click there takes the focus from the game.
BESIDE = (5, 5)
START_ATTEMPTS = 10
START_SECONDS = 15  # for the blocks of a new game to come to rest
DRIVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web",
                      "page_driver.cjs")


# Where a server in a namespace of the test's own serves the page: nothing else listens there.
NAMESPACE_PORT = 8000
# Pads that the page's tests hold in place of the browser's (tests/web/fake_gamepads.js), and
# the name of one of the standard mapping.
FAKE_PADS = os.path.join(os.path.dirname(DRIVER), "fake_gamepads.js")
TEST_PAD = "Vandrel Test Pad (STANDARD GAMEPAD Vendor: 1209 Product: 0001)"


def one_pad_plugged_in():
    """A script for a page's init: the fake pads, one of them plugged in as the page opens."""
    with open(FAKE_PADS, encoding="utf-8") as f:
        return f.read() + f"\nfakePads.connect({json.dumps(TEST_PAD)});\n"


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _ServerHere:
    """The folder served on a free port of 127.0.0.1 by a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        self.origin = f"http://127.0.0.1:{self._server.server_address[1]}"

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class _ServerInside:
    """The folder served on NAMESPACE_PORT of the loopback of a namespace, by Python's own
    server in a process there, started by `inside` (ip netns exec NAME); ended by its id."""

    def __init__(self, folder, inside):
        self._process = start([*inside, sys.executable, "-u", "-m", "http.server", "--bind",
                               "127.0.0.1", "--directory", folder, str(NAMESPACE_PORT)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self._process.stdout], [], [], DEADLINE)
        if not ready or "Serving HTTP" not in self._process.stdout.readline():
            self.close()
            raise AssertionError("the page's server did not start in its namespace")
        self.origin = f"http://127.0.0.1:{NAMESPACE_PORT}"

    def close(self):
        stop(self._process)
        self._process.stdout.close()


class Page:
    """The folder (VANDREL_PAGE_DIR by default) served on a free port of 127.0.0.1, and one
    Chromium page on it; use it as a context manager. init, when given, is a script the page
    runs before its own at every load. With shrunk, a screenshot is the playfield in its own
    pixels however many device pixels the page shows each of them with. chromium_args go to the
    browser after the driver's own. inside goes before the browser's command and the server's
    (ip netns exec NAME): both then run in that network namespace. served, when given, is the
    address of the folder as another server serves it (the page's host on a test network), and
    the page has no server of its own."""

    def __init__(self, folder=None, init=None, shrunk=False, chromium_args=(), inside=(),
                 served=None):
        self._shrunk = shrunk
        folder = folder or os.environ.get("VANDREL_PAGE_DIR")
        self._server = None
        if served is None:
            self._server = _ServerInside(folder, inside) if inside else _ServerHere(folder)
            served = f"{self._server.origin}/"
        self.url = f"{served}index.html"
        self._tmp = tempfile.TemporaryDirectory(prefix="vandrel-page-")
        self._driver = start([*inside, "node", DRIVER, *chromium_args], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        if init is not None:
            self.ask(init=init)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._driver.stdin.close()
        if reap(self._driver) is None and self._driver.returncode is None:
            stop(self._driver)
        self._driver.stdout.close()
        if self._server:
            self._server.close()
        self._tmp.cleanup()

    def ask(self, **command):
        self._driver.stdin.write(json.dumps(command) + "\n")
        self._driver.stdin.flush()
        line = self._driver.stdout.readline()
        if not line:
            raise AssertionError(f"the page driver ended: status {self._driver.poll()}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"{command}: {answer['error']}")
        return answer

    def context(self, **options):
        """A fresh browser context (Playwright's options: viewport, deviceScaleFactor,
        isMobile, hasTouch) with a new page, for the next open."""
        self.ask(context=options)

    def open(self, query="", start=True):
        """Loads the page; with start, clicks its "Click or tap to play" and waits for a tick,
        else waits for the game to wait for a player."""
        self.ask(open=self.url + query, start=start)

    def open_game(self, accept=lambda image, blue, red: True, query=""):
        """Loads the page until a game starts whose bars are both full once its blocks rest (a
        start beyond a wall is charged at the first ticks) and whose blocks satisfy accept;
        returns (image, blue, red) then. A start whose blocks lie on each other never shows
        both, and is loaded again."""
        for _ in range(START_ATTEMPTS):
            self.open(query)
            try:
                image, blue, red = wait_rest(self, timeout=START_SECONDS)
            except AssertionError:
                continue
            if (bar_length(image, BLUE) == bar_length(image, RED) == FULL_HEALTH
                    and accept(image, blue, red)):
                return image, blue, red
        raise AssertionError(f"no fitting start in {START_ATTEMPTS} loads")

    def open_address(self, address):
        """Loads any address of the game (a link with a code), and waits for it to wait for a
        player."""
        self.ask(open=address, start=False)

    def click_on(self, selector):
        self.ask(click_on=selector)

    def download(self, selector, path):
        """Clicks the element and keeps what it downloads at path."""
        self.ask(download=selector, path=path)

    def wait(self, expression):
        """Until the expression is true in the page (the driver's deadline)."""
        self.ask(wait=expression)

    def open_other(self, name):
        """Another file of the served folder, not the game: a page to measure against."""
        self.ask(open=self.url.rsplit("/", 1)[0] + "/" + name, game=False)

    @property
    def driver_pid(self):
        return self._driver.pid

    def screenshot(self):
        """The canvas as the page shows it, scaled as it is, in device pixels (or shrunk)."""
        if self._shrunk:
            picture = self.playfield()[0]
            if picture is None:
                raise AssertionError("the playfield shows blurred or cut")
            return picture
        return self._shot()

    def _shot(self, **how):
        from PIL import Image as Pil  # Debian's python3-pil
        path = os.path.join(self._tmp.name, "shot.png")
        self.ask(shot=path, **how)
        with Pil.open(path) as picture:
            ppm = io.BytesIO()
            picture.convert("RGB").save(ppm, format="PPM")
        return Image.from_ppm(ppm.getvalue())

    def playfield(self):
        """The playfield as the view shows it: (picture, box, scale), the box in the view's
        device pixels and scale device pixels to each playfield pixel; the picture shrunk back
        to the playfield's own pixels, or None where it is not a whole enlargement of them."""
        ratio = self.eval("devicePixelRatio")
        left, top, width, height = self.box("#canvas")
        box = tuple(round(v * ratio) for v in (left, top, left + width, top + height))
        scale = (box[2] - box[0]) // PLAYFIELD[0]
        view = self.view()
        inside = box[0] >= 0 and box[1] >= 0 and box[2] <= view.width and box[3] <= view.height
        return (unscaled(view, scale, box) if inside and scale >= 1 else None), box, scale

    def view(self):
        """The whole view, in device pixels."""
        return self._shot(page=True)

    def key(self, name):
        self.ask(key=name)

    def click(self, x, y):
        """A click at (x, y) of the view, in CSS pixels."""
        self.ask(click=[x, y])

    def touch(self, kind, points=()):
        """The browser's own touch event: kind is touchStart, touchMove (with every point still
        down: one left out is lifted) or touchEnd; points are (x, y, id) in CSS pixels."""
        self.ask(touch=kind, points=[list(p) for p in points])

    def errors(self):
        """The console's errors, uncaught exceptions and failed requests since the last call."""
        return self.ask(errors=True)["errors"]

    def resize(self, width, height):
        self.ask(size=[width, height])

    def box(self, selector):
        """An element's place in the view, in CSS pixels: (left, top, width, height)."""
        return tuple(self.eval(f"(r => [r.left, r.top, r.width, r.height])(document"
                               f".querySelector('{selector}').getBoundingClientRect())"))

    def tick_times(self, seconds):
        """The page's clock, in ms, at each tick over that many seconds."""
        return self.ask(tick_times=seconds)["times"]

    def eval(self, expression):
        return self.ask(eval=expression).get("value")  # undefined comes back as nothing
