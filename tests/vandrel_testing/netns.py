"""Two test hosts in network namespaces that the test makes and removes itself, joined the way
the online game meets the world: each host's link runs through a VDE hub and a wirefilter that
delays it both ways (this kernel has no netem), and nftables in each host loses a share of the
UDP packets that reach it and can cut it off altogether (a partition). Every process started here is ended by
its id, and the namespaces are deleted, even when a test fails half way.

    net (bridge "core")
     ├── tap "ab" ─ wirefilter ─ hub ─ tap "aa" ─ bridge "sa" ─ veth ─ host a (198.18.0.1)
     └── tap "bb" ─ wirefilter ─ hub ─ tap "ba" ─ bridge "sb" ─ veth ─ host b (198.18.0.2)

The addresses come from the range set aside for benchmarking networks; nothing outside the
namespaces can reach them.
"""

import os
import shutil
import subprocess
import tempfile

from vandrel_testing.session import reap, start, stop, wait_until

ADDRESSES = {"a": "198.18.0.1", "b": "198.18.0.2"}
TOOLS = ("ip", "nft", "vde_switch", "wirefilter")


def missing_tools():
    """The tools this needs that the machine lacks, and whether it may make namespaces."""
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if os.geteuid() != 0:
        missing.append("root (to make network namespaces)")
    return missing


def _run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=30)


class TestNetwork:
    """Hosts "a" and "b". delay_ms and jitter_ms apply to each host's link each way, so a
    round trip crosses four of them; loss_percent is lost on each host's way in."""

    def __init__(self, delay_ms=15, jitter_ms=5, loss_percent=5):
        self.tag = f"vdl{os.getpid()}"
        self.spaces = {name: f"{self.tag}{name}" for name in ("net", "a", "b")}
        self.processes = []
        self.cut = False
        self.directory = tempfile.mkdtemp(prefix="vandrel-net-")
        try:
            self._build(delay_ms, jitter_ms, loss_percent)
        except BaseException:
            self.close()
            raise

    def ns(self, name):
        return ["ip", "netns", "exec", self.spaces[name]]

    def _build(self, delay_ms, jitter_ms, loss_percent):
        for space in self.spaces.values():
            _run("ip", "netns", "add", space)
        net = self.ns("net")
        _run(*net, "ip", "link", "set", "lo", "up")
        _run(*net, "ip", "link", "add", "core", "type", "bridge")
        _run(*net, "ip", "link", "set", "core", "up")
        for host in ("a", "b"):
            inner, outer = f"{host}0", f"{host}1"
            _run("ip", "link", "add", inner, "netns", self.spaces[host], "type", "veth",
                 "peer", "name", outer, "netns", self.spaces["net"])
            side, hub_tap, wire_tap = f"s{host}", f"{host}a", f"{host}b"
            _run(*net, "ip", "link", "add", side, "type", "bridge")
            for tap in (hub_tap, wire_tap):
                _run(*net, "ip", "tuntap", "add", "dev", tap, "mode", "tap")
            _run(*net, "ip", "link", "set", outer, "master", side)
            _run(*net, "ip", "link", "set", hub_tap, "master", side)
            _run(*net, "ip", "link", "set", wire_tap, "master", "core")
            for device in (outer, side, hub_tap, wire_tap):
                _run(*net, "ip", "link", "set", device, "up")
            me = self.ns(host)
            _run(*me, "ip", "link", "set", "lo", "up")
            _run(*me, "ip", "addr", "add", f"{ADDRESSES[host]}/24", "dev", inner)
            _run(*me, "ip", "link", "set", inner, "up")
            # The hub on one tap and the wirefilter between its socket and the other tap. Both
            # keep their standard input open, as their consoles want, and stay in the front.
            sock = os.path.join(self.directory, f"hub-{host}")
            log = open(os.path.join(self.directory, f"vde-{host}.log"), "wb")
            self.processes.append(start(net + ["vde_switch", "--hub", "--tap", hub_tap,
                                               "--sock", sock],
                                        stdin=subprocess.PIPE, stdout=log, stderr=log))
            wait_until(lambda: os.path.exists(os.path.join(sock, "ctl")), what="the VDE hub")
            self.processes.append(start(net + ["wirefilter", "-v", f"{sock}:tap://{wire_tap}",
                                               "-d", f"{delay_ms}+{jitter_ms}"],
                                        stdin=subprocess.PIPE, stdout=log, stderr=log))
            log.close()
            # Each host knows the other's hardware address, so no ARP waits on the loss.
            self._nft(host, f"add table inet vandrel")
            # Packets are lost on the way in: dropped on the way out, a send would fail instead.
            self._nft(host, "add chain inet vandrel incoming { type filter hook input priority 0; }")
            self._nft(host, "add chain inet vandrel cut")
            self._nft(host, "add rule inet vandrel incoming jump cut")
            if loss_percent:
                self._nft(host, "add rule inet vandrel incoming meta l4proto udp "
                                f"numgen random mod 100 < {loss_percent} drop")
        for host, other in (("a", "b"), ("b", "a")):
            mac = subprocess.run(self.ns(other) + ["cat", f"/sys/class/net/{other}0/address"],
                                 check=True, capture_output=True, text=True).stdout.strip()
            _run(*self.ns(host), "ip", "neigh", "replace", ADDRESSES[other], "lladdr", mac,
                 "dev", f"{host}0", "nud", "permanent")

    def _nft(self, host, rule):
        _run(*self.ns(host), "nft", rule)

    def partition(self):
        """Cuts both hosts off: every UDP packet that reaches either is dropped."""
        for host in ("a", "b"):
            self._nft(host, "add rule inet vandrel cut meta l4proto udp drop")
        self.cut = True

    def heal(self):
        for host in ("a", "b"):
            self._nft(host, "flush chain inet vandrel cut")
        self.cut = False

    def start(self, host, args, **popen_args):
        """Starts args in a host; the process is ended by close() if it still runs."""
        process = start(self.ns(host) + list(args), **popen_args)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            stop(process)
            if process.stdin:
                process.stdin.close()
            reap(process, 0)
        self.processes = []
        for space in self.spaces.values():
            subprocess.run(["ip", "netns", "del", space], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(self.directory, ignore_errors=True)
