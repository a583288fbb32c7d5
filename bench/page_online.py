"""The page's online rows of the bench, on the NAT rig (vandrel_testing.nat): headless Chromium
in a home behind a cone router, the page served from the public segment, against the Linux
build's vandrel-trace in another home, met by a code through vandrel-meet and coturn. In one
browser: the page offline with its block pushed to and fro (Blue's), then the same page online
(as Red) against a trace that presses nothing, the same keys pressed, its CPU and memory beside
offline's; a host's page waiting for its guest beside the page offline at rest; and from the
click that joins a link to the connection and to the first tick, over a direct path (cone to
cone) and a relayed one (cone to symmetric)."""

import os
import statistics
import tempfile
import time

import ports
import procfs
from online import COUNTDOWN_S
from stats import percentile, spread
from vandrel_testing import nat, netns, page_online
from vandrel_testing.constants import TICK_PERIOD_MS
from vandrel_testing.game import wait_rest
from vandrel_testing.online import TracePeer
from vandrel_testing.page import Page

JOINS = 5  # joins by link a topology
COST_REPEATS = 3  # offline and online pairs: the median of few runs swings
TOPOLOGIES = ("cone", "symmetric")  # the trace's home; the page's is always a cone one
# A join's match: long enough to see the first tick, then the page leaves.
JOIN_TICKS = 100
# Beyond the measured seconds, the countdown and the settling: ticks the trace plays on.
MARGIN_S = 15
CONNECTED = "document.getElementById('online-words').textContent === 'Connected.'"
FIRST_TICK = "Module.ticks > 0"


def idle_script(ticks):
    """A trace that presses nothing for that many ticks."""
    return f"tick {ticks}\n"


def renderer(pid):
    """Whether the browser's process pid draws pages. Chromium writes its arguments over its
    command line, parted by spaces."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b" --type=renderer " in f.read().replace(b"\0", b" ")
    except OSError:
        return False


def pressed_costs(page, seconds):
    """The browser's CPU, in ms per s, while the page's block is pushed to and fro for seconds;
    and the
    proportional set (KiB) of the page's renderer, the one that worked most meanwhile: the
    browser keeps a spare one or two, which come and go."""
    before, start = procfs.tree_cpu_by_process(page.driver_pid), time.monotonic()
    ports.keep_pressing(page, seconds)
    after = procfs.tree_cpu_by_process(page.driver_pid)
    spent = {pid: cpu - before.get(pid, 0) for pid, cpu in after.items()}
    drawing = max((pid for pid in spent if renderer(pid)), key=spent.get)
    return sum(spent.values()) / 1e6 / (time.monotonic() - start), procfs.pss_kib(drawing)


class Rig:
    """The lab with its servers, a page home and the trace's homes, and one browser."""

    def __init__(self, linux_build, web_build, lab):
        self.lab, self.folder = lab, tempfile.mkdtemp(prefix="vandrel-bench-")
        self.trace_exe = os.path.join(linux_build, "tools", "vandrel-trace", "vandrel-trace")
        page_home = lab.add_home("page", "cone").host
        self.homes = {kind: lab.add_home(kind[:3], kind) for kind in TOPOLOGIES}
        lab.start_coturn()
        self.meet = lab.start_meet(os.path.join(linux_build, "meet", "vandrel-meet"))
        served = lab.start_web(os.path.join(web_build, "vandrel-web"))
        self.page = Page(served=served, inside=lab.ns(page_home))
        self.traces = 0

    def close(self):
        self.page.__exit__()

    def trace(self, kind, ticks):
        """A trace that asks for a code in a home of that kind; returns it and the link."""
        self.traces += 1
        start = lambda command, **popen: self.lab.start(self.homes[kind].host, command, **popen)
        trace = TracePeer(start, self.trace_exe, self.folder, f"trace{self.traces}",
                          ["--online", "--meet", self.meet], idle_script(ticks))
        return trace, f"{self.page.url}?meet={self.meet}#{trace.code()}"

    def leave(self, trace):
        """The page leaves the match; returns the trace's figures."""
        self.page.eval("Module.leaving = true")
        trace.wait()
        return trace.figures()

    def join_times(self, kind):
        """One join by link: ms from the click to the connection and to the first tick, and
        the path the trace says it took."""
        trace, link = self.trace(kind, JOIN_TICKS)
        self.page.open_address(link)
        clicked = time.monotonic()
        self.page.click_on("#veil")
        self.page.wait(CONNECTED)
        connected = time.monotonic()
        self.page.wait(FIRST_TICK)
        ticked = time.monotonic()
        figures = self.leave(trace)
        return (connected - clicked) * 1000, (ticked - clicked) * 1000, figures.get("path")

    def waiting_costs(self, seconds):
        """The browser's CPU (ms per s) with the page offline at rest, then online as a host
        waiting for its guest, the code shown."""
        still = lambda: ports.page_cpu_ms_per_s(self.page, lambda: time.sleep(seconds))[0]
        self.page.open()
        wait_rest(self.page)
        rest = still()
        page_online.create(self.page, f"?meet={self.meet}")
        time.sleep(ports.SETTLE_S)
        return rest, still()

    def costs(self, seconds):
        """pressed_costs offline, and then online against an idle trace in a cone home."""
        measure = lambda: pressed_costs(self.page, seconds)
        self.page.open()
        time.sleep(ports.SETTLE_S)
        offline = measure()
        ticks = round((seconds + ports.SETTLE_S + MARGIN_S) * 1000 / TICK_PERIOD_MS)
        trace, link = self.trace("cone", ticks)
        page_online.join(self.page, link)
        self.page.wait(page_online.PLAYING)
        time.sleep(ports.SETTLE_S)
        online = measure()
        self.leave(trace)
        return offline, online


def run(linux_build, web_build, seconds):
    """The figures, or {"skipped": why}."""
    missing = netns.missing_tools(nat.TOOLS)
    if missing:
        return {"skipped": f"needs {', '.join(missing)}"}
    for program in (os.path.join(linux_build, "tools", "vandrel-trace", "vandrel-trace"),
                    os.path.join(linux_build, "meet", "vandrel-meet"),
                    os.path.join(web_build, "vandrel-web", "index.html")):
        if not os.path.exists(program):
            return {"skipped": f"{program} is not built"}
    os.environ.setdefault("NODE_PATH", os.path.join(web_build, "page-test", "node_modules"))
    with nat.Lab() as lab:
        rig = Rig(linux_build, web_build, lab)
        try:
            costs = [rig.costs(seconds) for _ in range(COST_REPEATS)]
            waiting = [rig.waiting_costs(seconds) for _ in range(COST_REPEATS)]
            joins = {kind: [rig.join_times(kind) for _ in range(JOINS)] for kind in TOPOLOGIES}
        finally:
            rig.close()
    return {"costs": costs, "waiting": waiting, "joins": joins}


def rows(table, figures, seconds):
    if "skipped" in figures:
        table.add("page online", "against vandrel-trace across routers", figures["skipped"])
        return
    costs = figures["costs"]
    cpu = {side: [pair[i][0] for pair in costs] for i, side in enumerate(("offline", "online"))}
    mib = {side: [pair[i][1] / 1024 for pair in costs]
           for i, side in enumerate(("offline", "online"))}
    table.add("CPU, page online in Chromium",
              f"{seconds:.0f} s of its block pushed to and fro against vandrel-trace in another "
              "home vs the same page offline, one browser; ms CPU per s",
              f"{spread(cpu['online'], '{:.1f}')} vs {spread(cpu['offline'], '{:.1f}')}",
              ("page online CPU ratio",
               statistics.median(on / off for on, off in zip(cpu["online"], cpu["offline"]))))
    table.add("memory, page online in Chromium",
              "the page's renderer, proportional set, online vs offline; MiB",
              f"{spread(mib['online'], '{:.1f}')} vs {spread(mib['offline'], '{:.1f}')}",
              ("page online memory ratio",
               statistics.median(on / off for on, off in zip(mib["online"], mib["offline"]))))
    rest, waiting = ([pair[i] for pair in figures["waiting"]] for i in (0, 1))
    table.add("CPU, page online in Chromium, waiting for a guest",
              "the code shown vs the page offline, blocks at rest; ms CPU per s",
              f"{spread(waiting, '{:.1f}')} vs {spread(rest, '{:.1f}')}",
              ("page online waiting ratio",
               statistics.median(on / off for on, off in zip(waiting, rest))))
    for kind, joins in figures["joins"].items():
        connected = [join[0] for join in joins]
        ticked = [join[1] for join in joins]
        paths = ", ".join(sorted({str(join[2]) for join in joins}))
        table.add(f"code to first tick, page, cone to {kind}",
                  f"{len(joins)} joins by link (path {paths}); connected median "
                  f"{statistics.median(connected):.0f} ms, p95 {percentile(connected, 95):.0f}; "
                  f"the first tick after the {COUNTDOWN_S} s countdown",
                  f"median {statistics.median(ticked):.0f} ms, p95 {percentile(ticked, 95):.0f} ms",
                  ("meeting to play p95", percentile(ticked, 95)))
