"""The bench's rows for the Windows and web builds, beside the Linux build's in the same run: the
probe game's tick period as vandrel-probe.exe under wine on a private Xvfb, and the page's in
headless Chromium, with the page's CPU beside two marks measured in the same browser and run: an
empty page, and a minimal page that draws the same picture on a canvas 25 times a second; and
beside what ticking costs a page that draws nothing, a timer at each tick and pads listened for.
A missing build gives a row that says so; ./dev.sh bench makes both."""

import os
import tempfile
import time

import procfs
from vandrel_testing import session
from vandrel_testing.constants import ASSETS, PLAYFIELD, TICK_PERIOD_MS
from vandrel_testing.game import Game, wait_rest
from vandrel_testing.page import BESIDE, Page
from vandrel_testing.wine import Wine

EMPTY_PAGE = "empty.html"
MINIMAL_PAGE = "minimal.html"
# The playfield as the game draws it, the background and two blocks with their bars, put on a
# canvas at each tick: what a page that draws every tick costs at least.
MINIMAL_SOURCE = f"""<!doctype html><title>minimal</title>
<body style="margin: 0; background: #000">
<canvas width="{PLAYFIELD[0]}" height="{PLAYFIELD[1]}"></canvas>
<script>
  const context = document.querySelector("canvas").getContext("2d");
  const background = new Image();
  background.src = "background.jpg";
  let tick = 0;
  setInterval(() => {{
    ++tick;
    context.drawImage(background, 0, 0);
    context.fillStyle = "#00f";
    context.fillRect(0, 0, 200, 9);
    context.fillRect(100 + tick % 2, 200, 34, 34);
    context.fillStyle = "#f00";
    context.fillRect({PLAYFIELD[0]} - 200, 0, 200, 9);
    context.fillRect(300, 100, 34, 34);
  }}, {TICK_PERIOD_MS});
</script>
"""
# What the game's page must pay for even with nothing drawn: a timer at each tick, and the
# browser's polling of its pads, which goes on as long as a page listens for them.
TICKING_PAGE = "ticking.html"
TICKING_SOURCE = f"""<!doctype html><title>ticking</title>
<script>let ticks = 0; setInterval(() => {{ ++ticks; }}, {TICK_PERIOD_MS});</script>
"""
PADS_PAGE = "pads.html"
PADS_SOURCE = """<!doctype html><title>pads</title>
<script>addEventListener("gamepadconnected", () => {});</script>
"""
MOVING_KEYS = ("ArrowUp", "ArrowDown")  # pressed in turn, often enough that Blue never rests
MOVING_PERIOD_S = 0.3
# A page just opened, and the browser just started, are still busy a while: each mark is
# measured after this long, as the game is after its blocks came to rest.
SETTLE_S = 2.0


def page_cpu_ms_per_s(page, measure):
    """The browser's CPU, in ms per second, while measure() runs; and what it returned."""
    before, start = procfs.tree_cpu_ns(page.driver_pid), time.monotonic()
    result = measure()
    spent = (procfs.tree_cpu_ns(page.driver_pid) - before) / 1e6
    return spent / (time.monotonic() - start), result


def keep_pressing(page, seconds):
    """MOVING_KEYS in turn, so that a block never rests, for seconds."""
    end, turn = time.monotonic() + seconds, 0
    while time.monotonic() < end:
        page.key(MOVING_KEYS[turn % len(MOVING_KEYS)])
        turn += 1
        time.sleep(MOVING_PERIOD_S)


def wine_tick_times(windows_build, seconds):
    """Tick times (ns) of vandrel-probe.exe under wine, or None without a Windows build."""
    exe = os.path.join(windows_build, "shell", "vandrel-probe.exe")
    if not os.path.exists(exe):
        return None
    prefix = os.path.join(windows_build, "wine-desktop")
    with session.Display() as display, Wine(display.env(), prefix) as wine, \
            tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        with Game(display, exe, audio=False, extra_env={"VANDREL_PROBE_LOG": wine.path(log)},
                  wine=wine) as game:
            game.wait_window()
            time.sleep(seconds)
            game.request_close()  # an orderly end, which writes the log out
            game.wait()
        with open(log) as f:
            return [int(line.split()[1]) for line in f if line.startswith("T ")]


def page_run(web_build, seconds):
    """The page's tick times (converted to ns) and its CPU, in ms per second: the game page as it
    opens, with blocks moving, at rest and paused, beside the empty, the minimal, the ticking and
    the pads page; None without a web build."""
    folder = os.path.join(web_build, "vandrel-web")
    if not os.path.exists(os.path.join(folder, "index.html")):
        return None
    # playwright-core, as the web build's tests installed it.
    os.environ.setdefault("NODE_PATH", os.path.join(web_build, "page-test", "node_modules"))
    with tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        # The game's folder with the two marks beside it, served as one.
        for name in os.listdir(folder):
            os.symlink(os.path.join(folder, name), os.path.join(tmp, name))
        os.symlink(os.path.join(ASSETS, "background.jpg"), os.path.join(tmp, "background.jpg"))
        for name, source in ((EMPTY_PAGE, "<!doctype html><title>empty</title>\n"),
                             (MINIMAL_PAGE, MINIMAL_SOURCE), (TICKING_PAGE, TICKING_SOURCE),
                             (PADS_PAGE, PADS_SOURCE)):
            with open(os.path.join(tmp, name), "w") as f:
                f.write(source)
        with Page(tmp) as page:
            cpu_ms_per_s = lambda measure: page_cpu_ms_per_s(page, measure)
            keep_moving = lambda: keep_pressing(page, seconds)
            # The minimal page is measured with the same keys pressed as the moving game, so
            # that what pressing costs the browser weighs on both alike.
            cpu = {}
            still = lambda: time.sleep(seconds)
            # The still marks first: a page left behind busies the browser a while.
            for name, mark, measure in (("empty", EMPTY_PAGE, still),
                                        ("ticking", TICKING_PAGE, still),
                                        ("pads", PADS_PAGE, still),
                                        ("minimal", MINIMAL_PAGE, keep_moving)):
                page.open_other(mark)
                time.sleep(SETTLE_S)
                cpu[name], _ = cpu_ms_per_s(measure)
            page.open()
            cpu["game"], times = cpu_ms_per_s(lambda: page.tick_times(seconds))
            cpu["moving"], _ = cpu_ms_per_s(keep_moving)
            wait_rest(page)
            cpu["rest"], _ = cpu_ms_per_s(still)
            page.click(*BESIDE)
            cpu["paused"], _ = cpu_ms_per_s(still)
    return {"ticks": [int(t * 1e6) for t in times], "cpu": cpu}


def ports_rows(table, tick_figures, linux_ticks, wine_ticks, page, count):
    """Rows beside the Linux probe game's quiet run of the same bench (linux_ticks, its
    figures); tick_figures is the bench's own."""
    how = f"{count} periods; Linux probe game, quiet run: median {{:.3f}} ms, p99 {{:.3f}}"
    reference = how.format(linux_ticks["median"], linux_ticks["p99_dev"]) if linux_ticks else ""
    _tick_rows(table, tick_figures, "tick period, Windows .exe under wine", wine_ticks, reference,
               count)
    page_rows(table, tick_figures, page, count, reference)


def page_rows(table, tick_figures, page, count, reference=""):
    """The page's rows alone: its tick period and its CPU beside the marks."""
    _tick_rows(table, tick_figures, "tick period, page in Chromium", page and page["ticks"],
               reference, count)
    if not page:
        return
    cpu = page["cpu"]
    table.add("CPU, page in Chromium", "the browser's processes: game page vs empty page",
              f"{cpu['game']:.1f} vs {cpu['empty']:.1f} ms CPU per s")
    table.add("CPU, page in Chromium, blocks moving",
              "Blue pushed to and fro vs a minimal page drawing the playfield 25 times a s, "
              "the same keys pressed",
              f"{cpu['moving']:.1f} vs {cpu['minimal']:.1f} ms CPU per s",
              ("page moving ratio", cpu["moving"] / cpu["minimal"]))
    table.add("CPU, page in Chromium, what ticking costs",
              "a page that only sets a timer 25 times a s; one that only listens for pads",
              f"{cpu['ticking']:.1f}; {cpu['pads']:.1f} ms CPU per s")
    for state, label in (("rest", "blocks at rest"), ("paused", "match paused")):
        table.add(f"CPU, page in Chromium, {label}", "nothing drawn vs empty page",
                  f"{cpu[state]:.1f} vs {cpu['empty']:.1f} ms CPU per s",
                  ("page still ratio", cpu[state] / cpu["empty"]))


def _tick_rows(table, tick_figures, label, times, reference, count):
    if times is None:
        table.add(label, "no build: ./dev.sh windows, ./dev.sh web", "n/a")
        return
    figures = tick_figures(times, min(count, len(times) - 1))
    if figures is None:
        table.add(label, reference, f"only {len(times)} ticks seen")
        return
    table.add(label + ": median", reference, f"{figures['median']:.3f} ms",
              ("ports tick median", figures["median"]))
    table.add(label + f": p99 |period-{TICK_PERIOD_MS:g}|", reference,
              f"{figures['p99_dev']:.3f} ms (max {figures['max_dev']:.3f})")
