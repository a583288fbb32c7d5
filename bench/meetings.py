"""The rows of matches met by a code, on the tests' NAT rig (vandrel_testing.nat): homes behind
routers of each kind, coturn and vandrel-meet on the public segment, every home's uplink delayed
alike. Per topology, the wait from a code entered (the guest started with it) to the first tick
of play; the relay's extra round trip, from the session's own round trips on relayed pairs
against direct ones; and the packets and bytes a second each way of the data channel against
ENet's for the same match, counted by nftables in the joining side's namespace."""

import concurrent.futures
import json
import os
import statistics
import sys
import time

import online
from stats import percentile
from vandrel_testing import meet, nat, netns
from vandrel_testing.constants import TICK_PERIOD_MS
from vandrel_testing.online import STATUS_PLAYED, TracePeer
from vandrel_testing.session import wait_until

UPLINK_DELAY_MS = 10  # each home's uplink, each way: a direct round trip crosses four
MEETINGS = 6  # a topology, one after another
HOST_TICKS, GUEST_TICKS = 100, 120  # 4 s of play: round trips enough on the settled path
# The host's home and the guest's, by the names the rows show.
TOPOLOGIES = {
    "cone-cone": ("cone", "cone"),
    "symmetric-symmetric": ("symmetric", "symmetric"),
    "cone-symmetric": ("cone", "symmetric"),
    "carrier NAT-cone": ("carrier", "cone"),
    "IPv6 pair": ("ipv6", "ipv6"),
}
# The traffic's matches: a host on the public segment, a guest in a cone home, the same
# scripts both ways; counted over TRAFFIC_S from TRAFFIC_SETTLE_S after play began.
TRAFFIC_SETTLE_S, TRAFFIC_S = 2, 10
TRAFFIC_TICKS = round((TRAFFIC_SETTLE_S + TRAFFIC_S + 4) * 1000 / TICK_PERIOD_MS)
TRAFFIC_PORT = 7725
COUNTERS = """
table inet bench {{
    counter sent {{
    }}
    counter received {{
    }}
    chain output {{
        type filter hook output priority 0;
        ip daddr {peer} meta l4proto udp counter name sent
    }}
    chain input {{
        type filter hook input priority 0;
        ip saddr {peer} meta l4proto udp counter name received
    }}
}}
"""


class Rig:
    """The lab with a pair of homes a topology, coturn, and vandrel-meet on both families (the
    IPv6 homes reach the servers on IPv6 alone)."""

    def __init__(self, lab, meet_program):
        self.lab, self.directory = lab, lab.directory
        self.homes = {name: [lab.add_home(f"t{i}{side}", kind, UPLINK_DELAY_MS)
                             for side, kind in zip("hg", kinds)]
                      for i, (name, kinds) in enumerate(TOPOLOGIES.items())}
        self.traffic = [lab.add_home(f"tr{kind}", "cone", UPLINK_DELAY_MS)
                        for kind in ("enet", "rtc")]
        lab.start_coturn()
        self.url4 = lab.start_meet(meet_program)
        self.meet6 = meet.Service(meet_program, listen=f"[{nat.SERVER6}]:{nat.MEET_PORT}",
                                  turn=nat.TURN, prefix=lab.ns("servers"))
        lab.services.append(self.meet6)

    def url(self, home):
        return self.meet6.url if home.kind == "ipv6" else self.url4

    def peer(self, where, trace, name, args, script_text):
        start = lambda command, **popen: self.lab.start(where, command, **popen)
        return TracePeer(start, trace, self.directory, name, args, script_text)


def finished(*peers):
    """Each side's figures, once both ended; None for a match that did not play to its end."""
    played = [peer.wait() == STATUS_PLAYED for peer in peers]
    return [peer.figures() for peer in peers] if all(played) else None


def or_none(what, run, *args):
    """run(*args), or None where it failed on the way: no code, or a side that never ended."""
    try:
        return run(*args)
    except AssertionError as error:
        print(f"bench: {what} failed: {error}", file=sys.stderr)
        return None


def meeting(rig, trace, topology, seed):
    """One match by a code between the topology's homes: the code entered to the first tick in
    ms, and both sides' figures; None where it did not play."""
    host_home, guest_home = rig.homes[topology]
    url = rig.url(host_home)
    host = rig.peer(host_home.host, trace, f"{topology}-{seed}-host", ["--online", "--meet", url],
                    online.script(online.HOST_KEYS, HOST_TICKS, seed))
    guest = rig.peer(guest_home.host, trace, f"{topology}-{seed}-guest",
                     ["--online", host.code(), "--meet", url],
                     online.script(online.GUEST_KEYS, GUEST_TICKS, seed + 1))
    sides = finished(host, guest)
    if sides is None:
        return None
    return {"first_tick_ms": (sides[1]["first_tick_us"] * 1000 - guest.started_ns) / 1e6,
            "sides": sides}


def meetings(rig, trace, topology):
    return [or_none(f"a meeting {topology}", meeting, rig, trace, topology, 100 * i + 1)
            for i in range(MEETINGS)]


def counted(lab, home):
    """(packets, bytes) sent and received so far by the home's host to and from the outside."""
    listing = lab.run(home.host, "nft", "-j", "list", "counters", "table", "inet", "bench")
    found = {c["counter"]["name"]: c["counter"] for c in json.loads(listing)["nftables"]
             if "counter" in c}
    return {way: (found[way]["packets"], found[way]["bytes"]) for way in ("sent", "received")}


def traffic_match(rig, trace, home, args):
    """One match from the outside host to the home's, the guest's UDP to and from it counted
    over TRAFFIC_S of play: {way: (packets/s, bytes/s)}; None where it did not play."""
    lab = rig.lab
    lab.run(home.host, "nft", "-f", "-", input=COUNTERS.format(peer=nat.OUTSIDE))
    name = f"traffic-{home.name}"
    host = rig.peer("outside", trace, f"{name}-host", args[0],
                    online.script(online.HOST_KEYS, TRAFFIC_TICKS, 1))
    guest_args = args[1](host)
    guest = rig.peer(home.host, trace, f"{name}-guest", guest_args,
                     online.script(online.GUEST_KEYS, TRAFFIC_TICKS + 20, 2))
    wait_until(lambda: guest.lines() > 0 or guest.process.poll() is not None,
               timeout=online.DEADLINE, what="the traffic match's play")
    time.sleep(TRAFFIC_SETTLE_S)
    before = counted(lab, home)
    time.sleep(TRAFFIC_S)
    after = counted(lab, home)
    if finished(host, guest) is None:
        return None
    return {way: tuple((a - b) / TRAFFIC_S for a, b in zip(after[way], before[way]))
            for way in ("sent", "received")}


def enet_join(host):
    """The guest's arguments once the ENet host waits: it says so first."""
    wait_until(lambda: host.stderr(), what="the ENet host")
    return ["--join", f"{nat.OUTSIDE}:{TRAFFIC_PORT}"]


def traffic(rig, trace):
    """The same match on ENet, the host's port given, and on WebRTC, met by a code."""
    enet_home, webrtc_home = rig.traffic
    enet = (["--host", str(TRAFFIC_PORT)], enet_join)
    webrtc = (["--online", "--meet", rig.url4],
              lambda host: ["--online", host.code(), "--meet", rig.url4])
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        futures = {name: pool.submit(or_none, f"the {name} traffic match", traffic_match, rig,
                                     trace, home, args)
                   for name, home, args in (("enet", enet_home, enet),
                                            ("webrtc", webrtc_home, webrtc))}
        return {name: future.result() for name, future in futures.items()}


def meet_program(build):
    return os.path.join(build, "meet", "vandrel-meet")


def missing(build):
    """What meeting by a code on the rig needs that the machine or the build lacks, in words;
    empty when nothing."""
    lacks = netns.missing_tools(nat.TOOLS)
    if not os.access(meet_program(build), os.X_OK):
        lacks.append("vandrel-meet")
    if not os.access(os.path.join(build, "online", "webrtc", "libvandrel_webrtc.so"), os.R_OK):
        lacks.append("the WebRTC library")
    return f"needs {', '.join(lacks)}" if lacks else ""


def run(build):
    """Every figure of the rows, or the reason there are none."""
    if missing(build):
        return {"skipped": missing(build)}
    trace = os.path.join(build, "tools", "vandrel-trace", "vandrel-trace")
    with nat.Lab() as lab:
        rig = Rig(lab, meet_program(build))
        with concurrent.futures.ThreadPoolExecutor(len(TOPOLOGIES) + 1) as pool:
            futures = {name: pool.submit(meetings, rig, trace, name) for name in TOPOLOGIES}
            traffic_future = pool.submit(traffic, rig, trace)
            return {"meetings": {name: f.result() for name, f in futures.items()},
                    "traffic": traffic_future.result()}


def round_trips(runs, path):
    """Every round trip the sessions read a second on pairs that settled on path."""
    return [ms for run in runs if run for side in run["sides"] if side.get("path") == path
            for ms in side["round_trips_ms"] if ms >= 0]


def topology_rows(table, name, runs):
    played = [run for run in runs if run]
    how = (f"{len(runs)} meetings, uplinks {UPLINK_DELAY_MS} ms each way: guest started with "
           "the code to its first tick, 3 s countdown in it")
    if not played:
        table.add(f"meeting to play, {name}", how, "none played",
                  ("meetings lost", len(runs)))
        return
    waits = [run["first_tick_ms"] for run in played]
    paths = [f"{side['path']} {side['family']}" for run in played for side in run["sides"]]
    connect = [side["connect_ms"] for run in played for side in run["sides"]]
    settled = ", ".join(f"{paths.count(p)} {p}" for p in sorted(set(paths)))
    table.add(f"meeting to play, {name}", how,
              f"median {statistics.median(waits) / 1000:.2f} s, p95 "
              f"{percentile(waits, 95) / 1000:.2f} s; connected in median "
              f"{statistics.median(connect):.0f} ms; sides {settled}",
              ("meeting to play p95", percentile(waits, 95)),
              ("meetings lost", len(runs) - len(played)))


def rows(table, figures):
    if "skipped" in figures:
        table.add("meeting by a code", "matches on the NAT rig", figures["skipped"])
        return
    found = figures["meetings"]
    for name, runs in found.items():
        topology_rows(table, name, runs)
    every = [run for runs in found.values() for run in runs]
    direct, relay = round_trips(every, "direct"), round_trips(every, "relay")
    if direct and relay:
        extra = statistics.mean(relay) - statistics.mean(direct)
        table.add("relay's extra round trip", "the sessions' round trip, read a second: relayed "
                  "/ direct pairs, same uplinks, coturn beside the core",
                  f"{statistics.mean(relay):.1f} ms / {statistics.mean(direct):.1f} ms "
                  f"({len(relay)} / {len(direct)} readings): {extra:+.1f} ms",
                  ("relay extra round trip", extra))
    else:
        table.add("relay's extra round trip", "relayed / direct pairs",
                  "no pair of each kind", ("meetings lost", 1))
    traffic_rows(table, figures["traffic"])


def traffic_rows(table, figures):
    enet, webrtc = figures["enet"], figures["webrtc"]
    if not (enet and webrtc):
        table.add("data channel traffic", "the same match on ENet and WebRTC", "not played",
                  ("meetings lost", 1))
        return
    for way, what in (("sent", "joiner to host"), ("received", "host to joiner")):
        (packets, size), (enet_packets, enet_size) = webrtc[way], enet[way]
        table.add(f"data channel traffic, {what}",
                  f"UDP datagrams, IP bytes, {TRAFFIC_S} s of one match, direct: WebRTC / ENet",
                  f"{packets:.1f} / {enet_packets:.1f} packets/s, "
                  f"{size / 1000:.2f} / {enet_size / 1000:.2f} KB/s: x{packets / enet_packets:.2f} "
                  f"packets, x{size / enet_size:.2f} bytes, {size / packets:.0f} / "
                  f"{enet_size / enet_packets:.0f} bytes a packet")
