"""The meeting service's rows of the bench: how long a meeting takes on the loopback, from
asking for a code to the first offer passed on, and what the service holds in memory and in
threads, idle and with many hosts waiting at once (one connection each, from sources of eight
hosts apiece, as the limits allow)."""

import os
import re
import time

from stats import percentile
from vandrel_testing.meet import Client, Service

MEETINGS = 200
WAITING_HOSTS = 1000
HOSTS_PER_SOURCE = 8  # the service's connections a source
OFFER = "v=0\r\n"


def source(group, index):
    """The loopback address of the index-th source of a group: 127.group.x.y."""
    return f"127.{group}.{1 + index // 250}.{1 + index % 250}"


def status(pid, field):
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        return int(re.search(rf"^{field}:\s+(\d+)", f.read(), re.M).group(1))


def meeting(url, index):
    """One meeting from two sources of their own; its time in ms."""
    start = time.perf_counter()
    host = Client(url, source(1, index))
    host.send(type="create")
    code = host.expect("created")["code"]
    guest = Client(url, source(2, index))
    guest.send(type="join", code=code)
    guest.expect("paired")
    host.expect("paired")
    host.send(type="offer", sdp=OFFER)
    guest.expect("offer")
    took = (time.perf_counter() - start) * 1000
    host.close()
    guest.close()
    return took


def run(build):
    program = os.path.join(build, "meet", "vandrel-meet")
    if not os.access(program, os.X_OK):
        return {"skipped": "vandrel-meet not built (Debian's golang-go and gorilla websocket)"}
    with Service(program) as service:
        pid = service.process.pid
        idle = status(pid, "VmRSS"), status(pid, "Threads")
        times = sorted(meeting(service.url, i) for i in range(MEETINGS))
        hosts = []
        for i in range(WAITING_HOSTS):
            host = Client(service.url, source(3, i // HOSTS_PER_SOURCE))
            host.send(type="create")
            host.expect("created")
            hosts.append(host)
        waiting = status(pid, "VmRSS"), status(pid, "Threads")
        for host in hosts:
            host.close()
    return {"median_ms": percentile(times, 50), "p95_ms": percentile(times, 95),
            "idle_kb": idle[0], "idle_threads": idle[1], "waiting_kb": waiting[0],
            "waiting_threads": waiting[1]}


def rows(table, figures):
    if "skipped" in figures:
        table.add("meeting service", "vandrel-meet on the loopback", figures["skipped"])
        return
    table.add("meeting", f"{MEETINGS} on the loopback: create, join, both paired, an offer "
              "passed on", f"median {figures['median_ms']:.2f} ms, p95 {figures['p95_ms']:.2f} ms",
              ("meeting p95", figures["p95_ms"]))
    per_host = (figures["waiting_kb"] - figures["idle_kb"]) / WAITING_HOSTS
    table.add("meeting service memory", f"resident, idle and with {WAITING_HOSTS} hosts waiting",
              f"{figures['idle_kb'] / 1024:.1f} MiB, {figures['idle_threads']} threads idle; "
              f"{figures['waiting_kb'] / 1024:.1f} MiB, {figures['waiting_threads']} threads "
              f"waiting: {per_host:.0f} KiB a host", ("meeting memory a host", per_host))
