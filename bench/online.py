"""The online rows of the bench: matches between two vandrel-trace peers in two network
namespaces, on the link the tests use (15 +- 5 ms each way on each host's link, a round trip of
about 60 ms, 5 % loss), with rollback at one tick of delay, and lockstep beside it for
comparison; and online play's own work a tick, on the simulated link."""

import concurrent.futures
import json
import os
import random
import subprocess
import tempfile

from vandrel_testing import netns
from vandrel_testing.session import reap, wait_until

PORT = 7725
COUNTDOWN_S = 3  # the game's countdown before play
TICKS = 500  # 20 s of play a match
AT_ONCE = 4  # matches side by side, each on its own port
DEADLINE = 120
# Each side's keys, Blue's and Red's moves.
HOST_KEYS, GUEST_KEYS = (37, 38, 39, 40), (65, 87, 68, 83)


def script(keys, ticks, seed, presses_per_second=4):
    """A player pressing now and then, as a person does, for `ticks` ticks."""
    rng = random.Random(seed)
    lines, tick = [], 0
    mean_gap = 25 / presses_per_second
    while tick < ticks:
        step = min(max(1, round(rng.expovariate(1 / mean_gap))), ticks - tick)
        lines.append(f"tick {step}")
        tick += step
        lines.append(f"key {rng.choice(keys)}")
    return "\n".join(lines) + "\n"


def one_match(network, trace, directory, index, window, delay):
    port = PORT + index
    sides = {}
    for name, host, args, keys in (
            ("host", "a", ["--host", str(port)], HOST_KEYS),
            ("join", "b", ["--join", f"{netns.ADDRESSES['a']}:{port}"], GUEST_KEYS)):
        base = os.path.join(directory, f"{index}-{name}")
        with open(base + ".trace", "w") as f:
            f.write(script(keys, TICKS + (0 if name == "host" else 20), index * 2 + len(name)))
        with open(base + ".trace", "rb") as stdin, open(base + ".out", "wb") as out, \
                open(base + ".err", "wb") as err:
            process = network.start(host, [trace, *args, "--window", str(window), "--delay",
                                           str(delay), "--stats", base + ".json"],
                                    stdin=stdin, stdout=out, stderr=err)
        sides[name] = (process, base)
        if name == "host":
            wait_until(lambda: os.path.getsize(base + ".err") > 0, what="the host")
    result = {}
    for name, (process, base) in sides.items():
        reap(process, DEADLINE)
        with open(base + ".json") as f:
            figures = json.load(f)
        figures["status"] = process.returncode
        with open(base + ".out", "rb") as f:
            figures["out"] = f.read()
        result[name] = figures
    return result


def matches(trace, count, window, delay):
    network = netns.TestNetwork(delay_ms=15, jitter_ms=5, loss_percent=5)
    try:
        with tempfile.TemporaryDirectory() as directory:
            done = []
            for first in range(0, count, AT_ONCE):
                with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
                    futures = [pool.submit(one_match, network, trace, directory, i, window, delay)
                               for i in range(first, min(count, first + AT_ONCE))]
                    done += [f.result() for f in futures]
            return done
    finally:
        network.close()


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))] if values else 0


def summary(results):
    """The figures the rows show, over all matches and both directions."""
    one_way, delivered, sent = [], 0, 0
    rollbacks = depth2 = depth_all = on_time = late = 0
    seconds = packets = byte_count = sync = sync_within = holds = desyncs = unequal = 0
    work_ns = ticks = 0
    wire_packets = wire_bytes = cpu = rss = 0
    for match in results:
        host, join = match["host"], match["join"]
        desyncs += sum(side["status"] == 5 for side in (host, join))
        unequal += host["out"] != join["out"]
        for sender, receiver in ((host, join), (join, host)):
            arrived = {tick: us for tick, _, us in receiver["arrived"]}
            last = receiver.get("confirmed", 0)
            for tick, presses, us in sender["sent"]:
                if tick <= last:
                    sent += presses
                    if tick in arrived:
                        delivered += presses
                        one_way.append((arrived[tick] - us) / 1000)
        for side in (host, join):
            play_s = side["ticks"] / 25
            seconds += play_s
            rollbacks += side.get("rollbacks", 0)
            depths = side.get("depths", [0])
            depth_all += sum(depths)
            depth2 += sum(depths[:3])
            on_time += side.get("remote_presses_on_time", 0)
            late += side.get("remote_presses_late", 0)
            session_s = side["session_ns"] / 1e9
            packets += side["session_packets_sent"] / session_s
            byte_count += side["session_bytes_sent"] / session_s
            wire_packets += side["packets_sent"] / session_s
            wire_bytes += side["bytes_sent"] / session_s
            cpu += side["cpu_seconds"] / session_s
            rss = max(rss, side["max_rss_kb"])
            sync += side["sync_seconds"]
            sync_within += side["sync_seconds_within"]
            holds += side["stalls"] + side["sync_holds"]
            work_ns += side["work_ns"]
            ticks += side["ticks"]
    sides = 2 * len(results)
    return {
        "matches": len(results), "desyncs": desyncs, "unequal": unequal, "holds": holds,
        "delivered": 100 * delivered / sent if sent else 100,
        "one_way_p95": percentile(one_way, 95), "one_way_p99": percentile(one_way, 99),
        "rollbacks_per_s": rollbacks / seconds if seconds else 0,
        "depth_2": 100 * depth2 / depth_all if depth_all else 100,
        "on_time": 100 * on_time / (on_time + late) if on_time + late else 100,
        "packets_per_s": packets / sides, "bytes_per_s": byte_count / sides,
        "wire_packets_per_s": wire_packets / sides, "wire_bytes_per_s": wire_bytes / sides,
        "cpu_percent": 100 * cpu / sides, "max_rss_kb": rss,
        "sync_within": 100 * sync_within / sync if sync else 100,
        "real_work_us": work_ns / ticks / 1000 if ticks else 0,
    }


def run(build):
    """Every online figure, or the reason there are none."""
    missing = netns.missing_tools()
    if missing:
        return {"skipped": f"needs {', '.join(missing)}"}
    trace = os.path.join(build, "tools", "vandrel-trace", "vandrel-trace")
    work = json.loads(subprocess.run([os.path.join(build, "bench", "vandrel-bench-online")],
                                     capture_output=True, check=True, timeout=DEADLINE).stdout)
    return {
        "rollback": summary(matches(trace, 20, 6, 1)),
        "lockstep 1": summary(matches(trace, 4, 0, 1)),
        "lockstep 2": summary(matches(trace, 4, 0, 2)),
        "work": work,
    }


def rows(table, figures):
    """The online rows, rollback first and lockstep beside it."""
    if "skipped" in figures:
        table.add("online play", "two processes in network namespaces", figures["skipped"])
        return
    r = figures["rollback"]
    link = "60 ms round trip, 5 % loss"
    table.add("online matches", f"{r['matches']} x {TICKS} ticks, delay 1, window 6, {link}",
              f"{r['desyncs']} desyncs, {r['holds']} holds, {r['unequal']} unequal streams",
              ("online desyncs", r["desyncs"] + r["unequal"]), ("online holds", r["holds"]))
    table.add("remote presses", "sent at the tick and half a tick later, all unacknowledged",
              f"{r['delivered']:.1f} % delivered, one way p95 {r['one_way_p95']:.1f} ms, "
              f"p99 {r['one_way_p99']:.1f} ms",
              ("presses lost", 100 - r["delivered"]), ("one way p95", r["one_way_p95"]),
              ("one way p99", r["one_way_p99"]))
    table.add("rollbacks", "empty-frame guesses, delay 1",
              f"{r['rollbacks_per_s']:.2f} a second, {r['depth_2']:.1f} % at most 2 ticks deep, "
              f"{r['on_time']:.1f} % of remote presses on their own tick",
              ("rollbacks a second", r["rollbacks_per_s"]), ("deeper rollbacks", 100 - r["depth_2"]),
              ("late presses", 100 - r["on_time"]))
    table.add("traffic each way", "the session's packets; on the wire with ENet's own",
              f"{r['packets_per_s']:.1f} packets/s, {r['bytes_per_s'] / 1000:.2f} KB/s; wire "
              f"{r['wire_packets_per_s']:.1f}/s, {r['wire_bytes_per_s'] / 1000:.2f} KB/s",
              ("packets a second", r["packets_per_s"]), ("KB a second", r["bytes_per_s"] / 1000))
    table.add("time sync", "seconds of play within one tick of the other side",
              f"{r['sync_within']:.1f} %", ("sync misses", 100 - r["sync_within"]))
    work = figures["work"]
    table.add("online work a tick", "both sides on the simulated link, rollbacks included",
              f"{work['ns_per_tick'] / 1000:.2f} us; in the real peers with ENet and the kernel "
              f"{r['real_work_us']:.0f} us", ("online work", work["ns_per_tick"] / 1000))
    table.add("online peer cost", "headless peer, whole session", f"{r['cpu_percent']:.1f} % CPU, "
              f"{r['max_rss_kb'] / 1024:.1f} MiB")
    for name, how in (("lockstep 1", "window 0, delay 1"), ("lockstep 2", "window 0, delay 2")):
        l = figures[name]
        table.add(f"lockstep ({how})", f"{l['matches']} matches for comparison, {link}",
                  f"{l['holds']} holds ({l['holds'] / l['matches']:.0f} a match), "
                  f"{l['desyncs']} desyncs")
