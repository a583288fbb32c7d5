"""The bench's table: one row a figure, each with how it was measured and, where it has one,
its target and whether the figure met it."""

import statistics
from dataclasses import dataclass

from runs import MEMORY_S, SCREENS, TYPING_RATE, WARM_UP_S
from stats import percentile, spread
from vandrel_testing.constants import TICK_PERIOD_MS


@dataclass(frozen=True)
class Target:
    """A figure's target: at most `most` (in unit), or within `most` of `around`. `part` names
    the figure of the row it judges, where a row judges several; `says`, when given, is the
    target's text in place of the bound."""
    most: float
    unit: str = ""
    around: float = None
    part: str = ""
    says: str = ""

    def met(self, value):
        return abs(value - self.around) <= self.most if self.around is not None else (
            value <= self.most)

    def __str__(self):
        if self.says:
            return self.says
        bound = (f"{self.around:.2f} +- {self.most:g}" if self.around is not None
                 else f"<= {self.most:g}")
        return " ".join(w for w in (self.part, bound, self.unit) if w)


# Every target of the table, from which both its text and its verdict come.
TARGETS = {
    "tick median": Target(0.05, "ms", around=TICK_PERIOD_MS),
    # Windows under wine and the page in a browser: a steady 25 ticks a second, give or take one.
    "ports tick median": Target(1.6, "ms", around=TICK_PERIOD_MS),
    # The page's CPU: no more than the minimal page's while blocks move, no more than twice an
    # empty page's while nothing on screen changes.
    "page moving ratio": Target(1),
    "page still ratio": Target(2),
    "tick p99 deviation": Target(0.5, "ms"),
    "baseline p99 deviation": Target(2, "ms"),  # the machine's own, with the former wait
    "tick drift": Target(2, "ms"),  # judged on its size, either way
    "keys lost": Target(0, says="all"),  # judged on sent - handled
    "latency median": Target(21, part="median"),
    "latency max": Target(41, "ms", part="max"),
    "wake-up ratio": Target(1.3),
    "CPU ratio": Target(1.25),
    "peak memory ratio": Target(1.05),
    "private memory ratio": Target(1.10),
    "start-up ratio": Target(1.2),
    "cue max": Target(1000, "us", part="max"),
    "online desyncs": Target(0, says="0 desyncs"),
    "online holds": Target(0, says="0 holds"),
    "presses lost": Target(0, says="100 %"),
    "one way p95": Target(45, "ms", part="p95"),
    "one way p99": Target(60, "ms", part="p99"),
    "rollbacks a second": Target(2, part="a second"),
    "deeper rollbacks": Target(1, says="99 % <= 2 ticks"),
    "late presses": Target(7, says=">= 93 % on time"),
    "packets a second": Target(50, part="packets/s"),
    "KB a second": Target(4, "KB/s"),
    "sync misses": Target(1, says=">= 99 %"),
    "online work": Target(2, "us"),
    "online CPU ratio": Target(1.1),
    # Press to frame, beyond offline's: the same tick at delay 0, one tick more at delay 1,
    # within an eighth of a tick for the presses' random phases.
    "press to frame, delay 0": Target(5, "ms"),
    "press to frame, delay 1": Target(TICK_PERIOD_MS + 5, "ms"),
    "online memory ratio": Target(1.1),
    # A meeting on the loopback is four messages each way; a waiting host is one connection.
    "meeting p95": Target(20, "ms", part="p95"),
    "meeting memory a host": Target(64, "KiB"),
    # From a code entered to play: the countdown's 3 s, and at most 3 s more to meet, relayed
    # or not.
    "meeting to play p95": Target(6000, "ms", part="p95"),
    "meetings lost": Target(0, says="all played"),
    # The rig's relay sits on the public segment beside the routers: what it adds is its own
    # forwarding, twice each way where both sides relay.
    "relay extra round trip": Target(5, "ms"),
    # The WebRTC library's threads beside the game's own, while a match plays: within the
    # 125-400 a second the library cost a test program once connected.
    "WebRTC wake-ups": Target(400, "/s", part="beyond ENet's"),
    # The page online against itself offline, in one browser: the browser's WebRTC carries some
    # 50 messages a second each way, each through SCTP and DTLS in the page's renderer and a
    # socket in its network service, which costs about half of offline's again.
    "page online CPU ratio": Target(1.75),
    "page online memory ratio": Target(1.2),
    # Waiting for a guest, nothing moves: no more than twice the page at rest offline.
    "page online waiting ratio": Target(2),
}


class Table:
    def __init__(self):
        self.rows = []
        self.missed = 0

    def add(self, figure, how, measured, *judged):
        """One row; judged holds (target name, value) pairs, each checked against TARGETS."""
        targets = [(TARGETS[name], value) for name, value in judged]
        verdict = ""
        if targets:
            ok = all(target.met(value) for target, value in targets)
            verdict = "ok" if ok else "MISSED"
            self.missed += not ok
        self.rows.append((figure, how, measured, ", ".join(str(t) for t, _ in targets), verdict))

    def print(self):
        header = ("figure", "how", "measured", "target", "")
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(5)]
        line = "| " + " | ".join(f"{{:<{w}}}" for w in widths) + " |"
        print(line.format(*header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in self.rows:
            print(line.format(*row))


def tick_rows(table, ticks, quiet, flood, typing, pads, reference, recording):
    for label, run, how, p99_target in (
            ("tick period", quiet, "probe game, no keys", "tick p99 deviation"),
            ("tick period, pads", pads, "probe game, two virtual pads, one held",
             "tick p99 deviation"),
            ("tick period, key flood", flood,
             f"probe game, {flood.get('key_rate', 0):.0f} presses/s by XTEST",
             "tick p99 deviation"),
            ("tick period, typing", typing,
             f"probe game, {TYPING_RATE} presses/s at random moments", "tick p99 deviation"),
            ("tick period, key flood, recording", recording,
             f"probe game with --record, {recording.get('key_rate', 0):.0f} presses/s by XTEST",
             "tick p99 deviation"),
            ("tick period, baseline", reference,
             "the bare window, the game's former wait: the machine's own",
             "baseline p99 deviation")):
        t = run["ticks"]
        if t is None:
            table.add(label, how, f"only {run['tick_count']} ticks seen", ("tick drift", float("inf")))
            continue
        table.add(label + ": median", how, f"{t['median']:.3f} ms", ("tick median", t["median"]))
        table.add(label + f": p99 |period-{TICK_PERIOD_MS:g}|", how,
                  f"{t['p99_dev']:.3f} ms (max {t['max_dev']:.3f})",
                  (p99_target, t["p99_dev"]))
        table.add(label + ": drift", f"tick {ticks} vs {ticks} x {TICK_PERIOD_MS:g} ms",
                  f"{t['drift']:+.3f} ms", ("tick drift", abs(t["drift"])))
    table.add("held pad steering", f"wall hits felt by Blue's pad in {pads['tick_count']} ticks",
              str(pads["blue_jolts"]))
    table.add("keys handled, flood", "KEYDOWN handled / presses sent",
              f"{flood['keys_handled']} / {flood['keys_sent']}",
              ("keys lost", flood["keys_sent"] - flood["keys_handled"]))
    recorded = recording["recorded"]
    table.add("keys recorded, flood", "key lines in the demo / KEYDOWN handled; replayed by "
              "vandrel-trace", f"{recorded['keys']} / {recording['keys_handled']}, every expect "
              + ("holds" if recorded["replays"] else "DOES NOT HOLD"),
              ("keys lost", recording["keys_handled"] - recorded["keys"]
               + (0 if recorded["replays"] else 1)))
    for label, run in (("flood", flood), ("typing", typing)):
        sdl, precise = run["latency_sdl"], run["latency_precise"]
        if sdl:
            table.add(f"key-to-frame latency, {label}",
                      f"SDL timestamp to present, {len(sdl)} keys: SDL ms (monotonic ms)",
                      f"median {statistics.median(sdl):g} ({statistics.median(precise):.2f}), "
                      f"p99 {percentile(sdl, 99)} ({percentile(precise, 99):.2f}), "
                      f"p99.9 {percentile(sdl, 99.9)}, max {max(sdl)} ({max(precise):.2f})",
                      ("latency median", statistics.median(sdl)), ("latency max", max(sdl)))
    for label, run in (("quiet", quiet), ("flood", flood), ("flood while recording", recording)):
        frames = run["frame_ms"]
        table.add(f"tick start to frame presented, {label}", "probe game",
                  f"median {statistics.median(frames):.3f} ms, p99 {percentile(frames, 99):.3f}")


def wakeup_rows(table, seconds, config, sets):
    game, bare, former = ([s[i] for s in sets] for i in range(3))

    def rates(runs, kind):
        return spread([r[kind] for r in runs], "{:.1f}")
    table.add(f"main-thread wake-ups/s, {config}",
              f"context switches over {seconds:.0f} s: game / bare window / baseline as is",
              f"{rates(game, 'main')} / {rates(bare, 'main')} / {rates(former, 'main')}")
    ratio = [g["main"] / b["main"] for g, b in zip(game, bare)]
    table.add(f"wake-up ratio, {config}", "game / bare window, main threads side by side",
              spread(ratio), ("wake-up ratio", statistics.median(ratio)))
    table.add(f"other wake-ups/s, {config}", "the game's sound thread; its other threads",
              f"{rates(game, 'sound')}; {rates(game, 'other')}")


def pulse_rows(table, seconds, runs):
    if runs is None:
        table.add("sound path, pulseaudio", "a private PulseAudio server", "not measured: none here")
        return
    idle, runs = runs[0], runs[1:]

    def figure(key, fmt, scale=1):
        return spread([r[key] / scale for r in runs], fmt)
    table.add("sound wake-ups/s, pulseaudio",
              f"over {seconds:.0f} s: the game's sound thread / the server's threads "
              "(the server idle before)",
              f"{figure('sound', '{:.0f}')} / {figure('server', '{:.0f}')} "
              f"({idle['server_idle']:.1f})")
    table.add("sound CPU, pulseaudio", "% of a core: the game's sound thread / the server",
              f"{figure('sound_cpu', '{:.2f}', 1e7)} / {figure('server_cpu', '{:.2f}', 1e7)} "
              f"({idle['server_idle_cpu'] / 1e7:.2f})")


def cost_rows(table, cpu_seconds, config, pairs):
    game, base = [g for g, _ in pairs], [b for _, b in pairs]

    def both(key, fmt, unit, scale=1):
        return (f"{spread([g[key] / scale for g in game], fmt)} {unit} / "
                f"{spread([b[key] / scale for b in base], fmt)} {unit}")

    def ratio(key):
        return [g[key] / b[key] for g, b in pairs]
    table.add(f"CPU time, {config}", f"{cpu_seconds:.0f} s after start-up, game / baseline",
              both("cpu", "{:.3f}", "s"))
    if config == "dummy-audio":
        # The baseline opens no sound device, so this ratio includes the device's own thread
        # (about 86 buffers a second): reported for what sound costs, not judged.
        table.add(f"CPU ratio, {config}", "game with a sound device / baseline without",
                  spread(ratio("cpu")))
    else:
        table.add(f"CPU ratio, {config}", "game / baseline, side by side", spread(ratio("cpu")),
                  ("CPU ratio", statistics.median(ratio("cpu"))))
    table.add(f"CPU ratio from exec, {config}", "the same runs, start-up included",
              spread(ratio("total_cpu")))
    table.add(f"Xvfb CPU time, {config}", "each one's server, same window",
              both("server_cpu", "{:.3f}", "s"))


def memory_rows(table, name, run, pairs):
    """The peak and the private memory of the game beside the bare window's, for one MemoryRun."""
    game, base = [g for (g, _), _ in pairs], [b for _, (b, _) in pairs]
    opened = sum(sound for (_, sound), _ in pairs)
    sound = ("sound device open" if opened == len(pairs) else
             "no sound device opened" if opened == 0 else f"sound device open in {opened} runs")
    shown = ", ".join(w for w in (run.what, sound) if w)
    for kind, what in (("peak", "VmHWM"), ("private", "Private_Clean + Private_Dirty")):
        kib = {"peak": lambda m: m.peak_kib, "private": lambda m: m.private_kib}[kind]
        ratio = [kib(g) / kib(b) for g, b in zip(game, base)]
        table.add(f"{kind} memory, {name}", f"{what}, game ({shown}) / bare window",
                  f"{spread([kib(g) / 1024 for g in game])} MiB / "
                  f"{spread([kib(b) / 1024 for b in base])} MiB")
        table.add(f"{kind} memory ratio, {name}",
                  f"game / bare window, {WARM_UP_S + MEMORY_S:g} s from exec, read at once",
                  spread(ratio), *([(f"{kind} memory ratio", statistics.median(ratio))]
                                   if run.judged else []))


def screen_rows(table, ticks, cpu_seconds, costs):
    """The game on larger screens: its ticks, and its costs against the baseline showing the same
    picture at the same size the same way."""
    for name, run in ticks.items():
        how = f"probe game {' '.join(SCREENS[name][0])}, no keys"
        t = run["ticks"]
        if t is None:
            table.add(f"tick period, {name}", how, f"only {run['tick_count']} ticks seen",
                      ("tick drift", float("inf")))
            continue
        table.add(f"tick period, {name}: median", how, f"{t['median']:.3f} ms",
                  ("tick median", t["median"]))
        table.add(f"tick period, {name}: p99 |period-{TICK_PERIOD_MS:g}|", how,
                  f"{t['p99_dev']:.3f} ms (max {t['max_dev']:.3f})",
                  ("tick p99 deviation", t["p99_dev"]))
    for name, pairs in costs.items():
        cost_rows(table, cpu_seconds, name, pairs)


def startup_rows(table, config, pairs):
    g_ms = [g[0] for g, _ in pairs]
    b_ms = [b[0] for _, b in pairs]
    ratio = [g[0] / b[0] for g, b in pairs]
    table.add(f"start-up, {config}", "exec to first frame shown, game / baseline",
              f"{spread(g_ms, '{:.1f}')} ms / {spread(b_ms, '{:.1f}')} ms")
    table.add(f"start-up ratio, {config}", "game / baseline, alternating", spread(ratio),
              ("start-up ratio", statistics.median(ratio)))


def micro_rows(table, micro_runs, cues):
    for run_name, label, unit, scale in (
            ("BM_TickAtRest", "one tick of rules, blocks at rest", "ns", 1),
            ("BM_TickWallAndCrash", "one tick of rules, wall + crash", "ns", 1),
            ("BM_DrawFrame", "one DrawFrame, software renderer", "us", 1e3),
            ("BM_DrawFrameScaledByRenderer/868/772",
             "one frame at 2x, renderer's viewport and scale", "us", 1e3),
            ("BM_DrawFrameAt1xThenScaled/868/772", "one frame at 2x, drawn at 1x, scaled once",
             "us", 1e3),
            ("BM_DrawFrameScaledByRenderer/1920/1080",
             "one fullscreen frame at 1920x1080, renderer's viewport and scale", "us", 1e3),
            ("BM_DrawFrameAt1xThenScaled/1920/1080",
             "one fullscreen frame at 1920x1080, drawn at 1x, scaled once", "us", 1e3),
            ("BM_RecordFloodTick", "recording one tick with 100 presses", "us", 1e3)):
        values = [v / scale for v in micro_runs.get(run_name, [])]
        table.add(label, "Google Benchmark, 5 repetitions", spread(values, "{:.1f}") + f" {unit}")
    for (cue, what), runs in cues.items():
        medians = [statistics.median(r) for r in runs]
        worst = max(max(r) for r in runs)
        p99 = [percentile(r, 99) for r in runs]
        measured = (f"median {spread(medians, '{:.0f}')} us, p99 {max(p99):.0f}, "
                    f"max {worst:.0f} us")
        if what == "play":
            table.add(f"one cue, {cue}", f"PlayCue: read+decode+queue, {len(runs[0])} calls a run",
                      measured, ("cue max", worst))
        else:
            table.add(f"  of which decoding, {cue}", "DecodeCue alone, same calls", measured)


def online_cost_rows(table, seconds, pairs):
    cpu = [o["cpu"] / f["cpu"] for o, f in pairs]
    memory = [o["peak_kib"] / f["peak_kib"] for o, f in pairs]
    table.add("online CPU and memory", f"{seconds:.0f} s of play hosting on the loopback "
              "/ offline, over the same window", f"CPU {spread(cpu)}, memory {spread(memory)}",
              ("online CPU ratio", statistics.median(cpu)),
              ("online memory ratio", statistics.median(memory)))


def link_cost_rows(table, seconds, sets):
    """The game hosting on each link beside the game offline, read over the same window."""
    links = ("offline", "ENet", "WebRTC")

    def each(key, fmt, scale=1):
        return " / ".join(spread([s[link][key] * scale for s in sets], fmt) for link in links)

    def ratios(key, over):
        return spread([s["WebRTC"][key] / s[over][key] for s in sets])
    how = (f"{seconds:g} s of play hosting a headless guest on the online link, beside "
           "offline: offline / ENet / WebRTC")
    table.add("online game CPU, by link", how + ", % of a core", each("cpu", "{:.2f}", 100)
              + f"; WebRTC x{ratios('cpu', 'offline')} offline, x{ratios('cpu', 'ENet')} ENet")
    table.add("online game peak memory, by link", how + ", VmHWM MiB",
              each("peak_kib", "{:.1f}", 1 / 1024) + f"; WebRTC x{ratios('peak_kib', 'offline')} "
              f"offline, x{ratios('peak_kib', 'ENet')} ENet; threads {each('threads', '{:.0f}')}")
    beyond = [s["WebRTC"]["wakeups"] - s["ENet"]["wakeups"] for s in sets]
    table.add("online game wake-ups, by link", how + ", voluntary switches/s of all threads",
              each("wakeups", "{:.0f}") + f"; WebRTC {spread(beyond, '{:.0f}')} beyond ENet's",
              ("WebRTC wake-ups", statistics.median(beyond)))


def press_frame_rows(table, seconds, sets):
    """Press to frame offline and online, and what it costs; the online rows judged on the mean
    beyond offline's, over every press of the runs."""
    def pooled(name):
        return [ms for run in sets[name] for ms in run["ms"]]

    offline = pooled("offline")
    for name, runs in sets.items():
        presses = pooled(name)
        if not presses:
            table.add(f"press to frame, {name}", "no frame showed a press", "n/a")
            continue
        mean = statistics.mean(presses)
        measured = (f"mean {mean:.1f} ms, median {statistics.median(presses):.1f}, "
                    f"p95 {percentile(presses, 95):.1f}, {len(presses)} of "
                    f"{sum(r['sent'] for r in runs)} presses")
        how = (f"{seconds:.0f} s of presses at random phases, SDL's timestamp to the present, "
               f"{len(runs)} runs")
        if name == "offline":
            table.add("press to frame, offline", how, measured)
            continue
        beyond = mean - statistics.mean(offline) if offline else float("nan")
        judged = name.replace("online, ", "press to frame, ")
        table.add(f"press to frame, {name}", how + "; hosting, the opponent joining",
                  f"{measured}; {beyond:+.1f} ms beyond offline", (judged, beyond))
    cpu = [run["cpu"] for run in sets["online, delay 1"]]
    base = [run["cpu"] for run in sets["offline"]]
    ratio = [o / f for o, f in zip(cpu, base)]
    table.add("online CPU while pressing", "the same runs, delay 1 / offline, probe copies",
              spread(ratio))
