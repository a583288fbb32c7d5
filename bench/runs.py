"""The bench's runs: each starts the game or the baseline on a private X server of its own and
returns what it measured. The tests' helper package starts the servers and the programs."""

import concurrent.futures
import contextlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

import online
import procfs
import stats
from vandrel_testing import meet, netns, session
from vandrel_testing.keys import KeySender
from vandrel_testing.online import TracePeer, code_line
from vandrel_testing.constants import TICK_PERIOD_MS
from vandrel_testing.game import Game
from vandrel_testing.ports import free_port
from vandrel_testing.session import Display, wait_until

FLOOD_RATE = 2500  # key presses per second
TYPING_RATE = 30
WARM_UP_S = 2.0  # from exec, before the steady CPU window opens

# Ways of drawing, as SDL's environment variables set them; "default" is the programs' own
# choice. "software" puts the window's pixels straight on the X server; "software-glfb" is SDL's
# other software path, which hands them to the X server through an OpenGL texture.
CONFIGS = {
    "default": {},
    # Batching is what SDL does for a renderer it picks itself; naming one turns it off.
    "opengl": {"SDL_RENDER_DRIVER": "opengl", "SDL_RENDER_BATCHING": "1"},
    "software": {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"},
    "software-glfb": {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "1"},
    # With an audio device open all the time, as on a machine with sound; the baseline has none.
    "dummy-audio": {"SDL_AUDIODRIVER": "dummy"},
    # Two virtual pads plugged in, one holding a direction: only the probe copy plugs them in.
    "pads": {"VANDREL_PROBE_PADS": "2"},
}
# The baseline waiting as a bare SDL program does, in SDL alone, without the game's former last
# stretch of polled sleeps: the reference for wake-ups.
BARE_WAIT = {"VANDREL_BASELINE_WAIT": "plain"}

# Larger screens: the game's command line, the screen's size and whether a window manager runs
# (fullscreen is the window manager's to give). The baseline takes the same command line.
SCREENS = {
    "--scale 2": (["--scale", "2"], (1920, 1080), False),
    "fullscreen 1920x1080": (["--fullscreen"], (1920, 1080), True),
}


# Memory: the game and the bare window idle side by side, each on its own server, and read at
# the same moment MEMORY_S after the warm-up. Judged with a sound device open, SDL's dummy one,
# so that the figures are the game's own; the machine's own sound is shown beside them, since
# where no sound server answers the search for one stays in memory.
MEMORY_S = 3.0


@dataclass(frozen=True)
class MemoryRun:
    """One memory run: the game's config with more of its environment, its screen, whether it
    records, whether its figures are judged, and what it shows that the others do not."""
    config: str = "dummy-audio"
    env: tuple = ()  # (name, value) pairs
    screen: str = None
    record: bool = False
    judged: bool = True
    what: str = ""


MEMORY_RUNS = {
    "default": MemoryRun(),
    "pads": MemoryRun("pads", env=tuple(CONFIGS["dummy-audio"].items())
                      + (("VANDREL_PROBE_PAD_HELD", "0"),), what="two pads plugged in, at rest"),
    "--scale 2": MemoryRun(screen="--scale 2"),
    "recording": MemoryRun(record=True),
    # Blue's held pad drives it into the walls until Red has won: the cues decoded and queued,
    # the winner's picture shown; no other run plays.
    "pads, one held": MemoryRun("pads", env=tuple(CONFIGS["dummy-audio"].items()), judged=False,
                                what="a held pad plays a game to its end"),
    "default, the machine's sound": MemoryRun("default", judged=False,
                                              what="the machine's own sound"),
}


def desktop(screen=None):
    """The private X server a run takes place on: the default one, or screen's."""
    if screen is None:
        return Display()
    _, (width, height), window_manager = SCREENS[screen]
    return Display(width, height, window_manager=window_manager)


def start_program(display, executable, log_path=None, config=None, extra_env=None,
                  screen=None, args=(), prefix=()):
    """One program on a display, timed from just before its exec (its exec_ns); prefix goes
    before its command (ip netns exec NAME, say)."""
    env = dict(CONFIGS[config or "default"], **(extra_env or {}))
    if log_path:
        env["VANDREL_PROBE_LOG"] = log_path
    args = (tuple(SCREENS[screen][0]) if screen else ()) + tuple(args)
    return Game(display, executable, audio=False, extra_env=env, args=args, prefix=prefix)


def read_log(path):
    """The probe's records: (kind, ns, a, b), or (kind, text) for names."""
    records = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3 or not line.endswith("\n"):
                continue
            if fields[0] in ("R", "A"):
                records.append((fields[0], " ".join(fields[2:])))
            else:
                records.append((fields[0], int(fields[1]), int(fields[2]), int(fields[3])))
    return records


def renderer_of(records):
    name = next((r[1] for r in records if r[0] == "R"), "?")
    audio = next((r[1] for r in records if r[0] == "A"), None)
    return name + (f" (audio: {audio})" if audio else "")


def tick_run(exe, ticks, key_rate, config=None, screen=None, trace=None):
    """ticks + 1 ticks of the probe game, with key_rate key presses per second (0: none). With
    trace (vandrel-trace), the game records a demo, which trace then replays."""
    with desktop(screen) as server, tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        demo = os.path.join(tmp, "run.demo")
        with start_program(server, exe, log, config, screen=screen,
                           args=("--record", demo) if trace else ()) as game:
            game.wait_window()
            seconds = (ticks + 1) * TICK_PERIOD_MS / 1000 + 1.0
            flood = None
            if key_rate:
                game.focus()
                # A process of its own: the flood shares no interpreter with the other runs.
                sender = subprocess.run(
                    [sys.executable, "-m", "vandrel_testing.keys", str(key_rate), str(seconds),
                     "q", "steady" if key_rate >= 1000 else "random"],
                    env=server.env(), capture_output=True, text=True, timeout=seconds + 60,
                    check=True)
                flood = json.loads(sender.stdout)
                time.sleep(0.5)  # let the last presses reach the game
            else:
                time.sleep(seconds)
            game.stop()
        records = read_log(log)
        recorded = None
        if trace:
            with open(demo, "rb") as f:
                text = f.read()
            replayed = subprocess.run([trace], input=text, capture_output=True, timeout=600)
            recorded = {"keys": sum(1 for line in text.splitlines() if line.startswith(b"key ")),
                        "replays": replayed.returncode == 0 and not replayed.stderr}
    tick_times = [r[1] for r in records if r[0] == "T"]
    if flood:
        tick_times = [t for t in tick_times if flood["start_ns"] <= t <= flood["end_ns"]]
    result = {
        "renderer": renderer_of(records),
        "ticks": stats.tick_figures(tick_times, ticks),
        "tick_count": len(tick_times),
        "frame_ms": stats.frame_times(records),
        "keys_handled": sum(1 for r in records if r[0] == "K"),
        "recorded": recorded,
        "blue_jolts": sum(1 for r in records if r[0] == "J" and r[2]),
    }
    if flood:
        result["keys_sent"] = flood["sent"]
        result["key_rate"] = flood["sent"] / ((flood["end_ns"] - flood["start_ns"]) / 1e9)
        result["latency_sdl"], result["latency_precise"] = stats.frame_latencies(records)
    return result


def warmed_up(program):
    """Waits for program's window, then for the end of its start-up."""
    program.wait_window()
    time.sleep(max(0.0, program.exec_ns / 1e9 + WARM_UP_S - time.monotonic()))


def is_sound(thread):
    return thread.name.startswith("SDLAudio")


def cost_run(exe, seconds, config, screen=None):
    """CPU time of one program over seconds of steady running after start-up, and over its
    whole run from exec; its server's CPU time over the same window."""
    with desktop(screen) as server, start_program(server, exe, config=config,
                                                  screen=screen) as program:
        warmed_up(program)
        pids = (program.process.pid, server.process.pid)
        before = [procfs.cpu_ns(p) for p in pids]
        time.sleep(seconds)
        after = [procfs.cpu_ns(p) for p in pids]
        program.stop()
        usage = program.rusage
    return {
        "cpu": (after[0] - before[0]) / 1e9,
        "server_cpu": (after[1] - before[1]) / 1e9,
        "total_cpu": usage.ru_utime + usage.ru_stime,
    }


def online_cost_pair(exe, seconds, port):
    """The CPU time and peak memory of the game hosting an online match against a second copy
    over the loopback, and of the game offline in its default config, both over the same window
    once both play: the machine's load of the moment weighs on both alike. The second copy has a
    desktop of its own, so that the host's window is alone on its server as the offline game's
    is."""
    with contextlib.ExitStack() as stack:
        server, other, alone = (stack.enter_context(desktop()) for _ in range(3))
        host = stack.enter_context(start_program(server, exe, args=("--host", str(port))))
        join = stack.enter_context(start_program(other, exe, args=("--join", f"127.0.0.1:{port}")))
        offline = stack.enter_context(start_program(alone, exe))
        host.wait_window()
        wait_until(lambda: "is here" in host.stderr(), what="the online opponent")
        # The countdown, then the same warm-up as offline.
        time.sleep(online.COUNTDOWN_S + WARM_UP_S)
        warmed_up(offline)
        pids = (host.process.pid, offline.process.pid)
        before = [procfs.cpu_ns(pid) for pid in pids]
        time.sleep(seconds)
        after = [procfs.cpu_ns(pid) for pid in pids]
        figures = [{"cpu": (a - b) / 1e9, "peak_kib": procfs.memory(pid).peak_kib}
                   for pid, b, a in zip(pids, before, after)]
        for program in (host, join, offline):
            program.stop()
    return tuple(figures)


# Press to frame: presses at random moments, one about every PRESS_GAP_S, each the other way
# from the last so that the block stays on the playfield; a game offline and one hosting online.
PRESS_GAP_S = (0.5, 0.9)
PRESS_KEYS = ("Left", "Right")


def press_at_random(server, seconds, seed):
    """Presses and releases PRESS_KEYS in turn on server's focused window for seconds, at
    random phases of the game's tick."""
    rng = random.Random(seed)
    with KeySender(server.name) as sender:
        codes = [sender.keycode(k) for k in PRESS_KEYS]
        end = time.monotonic() + seconds
        turn = 0
        while time.monotonic() < end:
            sender.tap(codes[turn % len(codes)])
            sender.x.flush()
            turn += 1
            time.sleep(rng.uniform(*PRESS_GAP_S))
    return turn


def press_frame_run(probe, game, seconds, seed, delay=None, port=None):
    """ms from each key press's SDL timestamp to the present of the first frame that shows it:
    the probe copy offline, or, with delay, hosting online at that input delay against the
    shipped game joining over the loopback from a desktop of its own, both idle after the
    warm-up but for the presses; and the CPU share of the probe copy while they come."""
    with contextlib.ExitStack() as stack:
        tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="vandrel-bench-"))
        log = os.path.join(tmp, "probe.log")
        server = stack.enter_context(desktop())
        online_args = () if delay is None else ("--delay", str(delay))
        host_args = () if delay is None else ("--host", str(port)) + online_args
        program = stack.enter_context(start_program(server, probe, log, args=host_args))
        program.wait_window()
        join = None
        if delay is not None:
            join = stack.enter_context(start_program(
                stack.enter_context(desktop()), game,
                args=("--join", f"127.0.0.1:{port}") + online_args))
            wait_until(lambda: "is here" in program.stderr(), what="the online opponent")
            time.sleep(online.COUNTDOWN_S + WARM_UP_S)
        else:
            warmed_up(program)
        program.focus()
        started, before = time.monotonic(), procfs.cpu_ns(program.process.pid)
        sent = press_at_random(server, seconds, seed)
        cpu = (procfs.cpu_ns(program.process.pid) - before) / 1e9 / (time.monotonic() - started)
        time.sleep(0.5)  # the last press's frame
        program.stop()
        if join is not None:
            join.stop()
        records = read_log(log)
    _, precise = stats.frame_latencies(records)
    return {"sent": sent, "ms": precise, "cpu": cpu}


# The games whose press to frame is compared: offline, and hosting online at each delay.
PRESS_FRAME_GAMES = {"offline": None, "online, delay 0": 0, "online, delay 1": 1}


def press_frame_sets(probe, game, seconds, repeats):
    """Each of PRESS_FRAME_GAMES side by side, each on desktops of its own, repeats times:
    {name: [run, ...]}."""
    sets = {name: [] for name in PRESS_FRAME_GAMES}
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(PRESS_FRAME_GAMES)) as pool:
        for i in range(repeats):
            futures = {name: pool.submit(press_frame_run, probe, game, seconds, i * 10 + n,
                                         delay, free_port())
                       for n, (name, delay) in enumerate(PRESS_FRAME_GAMES.items())}
            for name, future in futures.items():
                sets[name].append(future.result())
    return sets


# The game hosting on each link, against a vandrel-trace guest in the other namespace of the
# online bench's network, beside the game offline: all three at once, each on a desktop of its
# own, read over the same window once all play.
GAME_CODE = code_line("vandrel")
GUEST_MARGIN_S = 5  # the guest plays on this long past the window


def link_guest(network, trace, folder, name, args, seconds):
    """A guest whose script outlasts the countdown, the warm-up and the window."""
    ticks = round((online.COUNTDOWN_S + WARM_UP_S + seconds + GUEST_MARGIN_S) * 1000
                  / TICK_PERIOD_MS)
    return TracePeer(lambda command, **popen: network.start("b", command, **popen), trace,
                     folder, name, args, online.script(online.GUEST_KEYS, ticks, seed=1))


def link_hosts(stack, game, trace, meet_program, network, folder, port, seconds):
    """{link: the game hosting on it, joined}: ENet on a port, WebRTC met by a code."""
    in_a = network.ns("a")
    service = stack.enter_context(meet.Service(meet_program, listen=f"{netns.ADDRESSES['a']}:0",
                                               prefix=in_a))
    enet = stack.enter_context(start_program(stack.enter_context(desktop()), game,
                                             args=("--host", str(port)), prefix=in_a))
    webrtc = stack.enter_context(start_program(stack.enter_context(desktop()), game,
                                               args=("--online", "--meet", service.url),
                                               prefix=in_a))
    enet.wait_window()
    link_guest(network, trace, folder, "enet", ["--join", f"{netns.ADDRESSES['a']}:{port}"],
               seconds)
    code = wait_until(lambda: GAME_CODE.search(webrtc.stderr()), what="the game's code")
    link_guest(network, trace, folder, "webrtc", ["--online", code.group(1), "--meet",
                                                  service.url], seconds)
    for host in (enet, webrtc):
        wait_until(lambda: "is here" in host.stderr(), what="the online opponent")
    return {"ENet": enet, "WebRTC": webrtc}


def link_cost_set(game, trace, meet_program, seconds, port):
    """{"offline" | "ENet" | "WebRTC": CPU share, wake-ups a second (voluntary switches),
    threads and peak memory}, read over the same seconds."""
    with contextlib.ExitStack() as stack:
        folder = stack.enter_context(tempfile.TemporaryDirectory(prefix="vandrel-bench-"))
        network = stack.enter_context(netns.TestNetwork())
        games = link_hosts(stack, game, trace, meet_program, network, folder, port, seconds)
        games["offline"] = stack.enter_context(start_program(stack.enter_context(desktop()),
                                                             game))
        time.sleep(online.COUNTDOWN_S)
        for program in games.values():
            warmed_up(program)
        pids = {name: program.process.pid for name, program in games.items()}
        before = {name: procfs.threads(pid) for name, pid in pids.items()}
        time.sleep(seconds)
        after = {name: procfs.threads(pid) for name, pid in pids.items()}
        figures = {}
        for name, pid in pids.items():
            since = lambda field: sum(getattr(t, field) - getattr(
                before[name].get(tid, procfs.UNSEEN), field) for tid, t in after[name].items())
            figures[name] = {"cpu": since("cpu_ns") / 1e9 / seconds,
                             "wakeups": since("voluntary") / seconds,
                             "threads": len(after[name]),
                             "peak_kib": procfs.memory(pid).peak_kib}
        for program in games.values():
            program.stop()
    return figures


def link_cost_sets(game, trace, meet_program, seconds, repeats):
    return [link_cost_set(game, trace, meet_program, seconds, online.PORT + 300 + i)
            for i in range(repeats)]


def online_cost_pairs(game, seconds, repeats):
    """online_cost_pair repeats times: (online, offline) each."""
    return [online_cost_pair(game, seconds, free_port()) for i in range(repeats)]


def memory_pair(game, baseline, run, game_first):
    """The game and the baseline started side by side, idle, and read at the same moment:
    (memory, whether a sound device is open) of each."""
    with contextlib.ExitStack() as stack:
        tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="vandrel-bench-"))
        programs = {}
        for exe in (game, baseline) if game_first else (baseline, game):
            args = ("--record", os.path.join(tmp, "run.demo")) if run.record and exe == game else ()
            programs[exe] = stack.enter_context(start_program(
                stack.enter_context(desktop(run.screen)), exe, config=run.config,
                extra_env=dict(run.env), screen=run.screen, args=args))
        for program in programs.values():
            program.wait_window()
        latest = max(program.exec_ns for program in programs.values()) / 1e9
        time.sleep(max(0.0, latest + WARM_UP_S + MEMORY_S - time.monotonic()))
        figures = {exe: (procfs.memory(program.process.pid),
                         any(is_sound(t) for t in procfs.threads(program.process.pid).values()))
                   for exe, program in programs.items()}
        for program in programs.values():
            program.stop()
    return figures[game], figures[baseline]


def memory_pairs(game, baseline, repeats, run):
    """repeats memory pairs, one after another, the start order swapped each time."""
    return [memory_pair(game, baseline, run, i % 2 == 0) for i in range(repeats)]


def wakeup_run(exe, seconds, config, extra_env=None):
    """Wake-ups per second of a program's main thread, of SDL's sound thread and of the rest,
    over seconds of steady running."""
    with Display() as server, start_program(server, exe, config=config,
                                            extra_env=extra_env) as program:
        warmed_up(program)
        pid = program.process.pid
        before = procfs.threads(pid)
        time.sleep(seconds)
        after = procfs.threads(pid)
        program.stop()
    rates = {"main": 0.0, "sound": 0.0, "other": 0.0}
    for tid, thread in after.items():
        kind = "main" if tid == pid else "sound" if is_sound(thread) else "other"
        rates[kind] += (thread.switches - before.get(tid, procfs.UNSEEN).switches) / seconds
    return rates


class PrivatePulse:
    """A PulseAudio server of the bench's own, playing into a null sink and suspending it when
    idle, as a desktop's does: what a sound server costs beside the game. Only where the
    machine has the program (Debian: pulseaudio); nothing else of the bench needs it."""

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="vandrel-pulse-")
        socket = os.path.join(self.dir.name, "native")
        self.process = session.start(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=bench",
             "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
             "-L", "module-suspend-on-idle"],
            env=dict(os.environ, HOME=self.dir.name, XDG_RUNTIME_DIR=self.dir.name),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(socket) or self.process.poll() is not None,
                   what="the sound server")
        self.env = {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": f"unix:{socket}"}
        return self if self.process.returncode is None else None

    def __exit__(self, *exc):
        session.stop(self.process)
        self.dir.cleanup()


def pulse_runs(game, seconds, repeats):
    """The game's sound thread and the server's threads, wake-ups and CPU, over seconds; the
    server alone first. None where the machine has no PulseAudio."""
    if shutil.which("pulseaudio") is None:
        return None

    def totals(pid):
        """(context switches, CPU ns) of all threads of pid so far."""
        threads = procfs.threads(pid).values()
        return sum(t.switches for t in threads), sum(t.cpu_ns for t in threads)

    with PrivatePulse() as pulse:
        if pulse is None:
            return None
        server = pulse.process.pid
        before = totals(server)
        time.sleep(seconds)
        after = totals(server)
        runs = [{"server_idle": (after[0] - before[0]) / seconds,
                 "server_idle_cpu": (after[1] - before[1]) / seconds}]
        for _ in range(repeats):
            with Display() as display, start_program(display, game,
                                                     extra_env=pulse.env) as program:
                warmed_up(program)
                pid = program.process.pid
                before = procfs.threads(pid), totals(server)
                time.sleep(seconds)
                after = procfs.threads(pid), totals(server)
                program.stop()
            sound = [t for t, thread in after[0].items() if is_sound(thread)]
            runs.append({
                "sound": sum(after[0][t].switches - before[0].get(t, procfs.UNSEEN).switches
                             for t in sound) / seconds,
                "sound_cpu": sum(after[0][t].cpu_ns - before[0].get(t, procfs.UNSEEN).cpu_ns
                                 for t in sound) / seconds,
                "server": (after[1][0] - before[1][0]) / seconds,
                "server_cpu": (after[1][1] - before[1][1]) / seconds,
            })
    return runs


def wakeup_sets(game, baseline, seconds, repeats, config):
    """The game, the bare window and the baseline as it is, side by side, repeats times."""
    sets = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for _ in range(repeats):
            futures = [pool.submit(wakeup_run, game, seconds, config),
                       pool.submit(wakeup_run, baseline, seconds, config, BARE_WAIT),
                       pool.submit(wakeup_run, baseline, seconds, config)]
            sets.append(tuple(f.result() for f in futures))
    return sets


def cost_pairs(game, baseline, seconds, repeats, config, screen=None):
    """The game and the baseline side by side, repeats times, the start order swapped each time."""
    pairs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for i in range(repeats):
            order = [game, baseline] if i % 2 == 0 else [baseline, game]
            futures = {exe: pool.submit(cost_run, exe, seconds, config, screen) for exe in order}
            pairs.append((futures[game].result(), futures[baseline].result()))
    return pairs


def startup_run(server, exe, config):
    with tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        with start_program(server, exe, log, config) as program:
            def first_frame():
                if program.process.poll() is not None:
                    raise RuntimeError(f"{exe} ended early: {program.stderr()}")
                try:
                    records = read_log(log)
                except FileNotFoundError:
                    return None
                frame = next((r for r in records if r[0] == "P" and r[2] == 1), None)
                return (frame, renderer_of(records)) if frame else None
            frame, used = wait_until(first_frame, interval=0.002, what="the first frame")
            program.stop()
    return (frame[1] - program.exec_ns) / 1e6, used


def startups(game, baseline, count, config):
    """Alternating starts of the two programs on one server; returns per-pair figures."""
    pairs = []
    with Display() as server:
        startup_run(server, game, config)  # the first start of all pays for cold caches
        startup_run(server, baseline, config)
        for i in range(count):
            if i % 2 == 0:
                g = startup_run(server, game, config)
                b = startup_run(server, baseline, config)
            else:
                b = startup_run(server, baseline, config)
                g = startup_run(server, game, config)
            pairs.append((g, b))
    return pairs


def micro(exe, repeats):
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_repetitions={repeats}",
                          "--benchmark_min_time=0.2"], capture_output=True, text=True,
                         check=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    return runs


def cue_costs(exe, calls, repeats):
    results = {}
    for _ in range(repeats):
        out = subprocess.run([exe, str(calls)], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            entry = json.loads(line)
            results.setdefault((entry["cue"], entry["what"]), []).append(
                [ns / 1e3 for ns in entry["ns"]])
    return results
