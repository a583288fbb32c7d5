"""Test hosts in network namespaces that the test makes and removes itself. Namespaces is the
groundwork every such network stands on (namespaces named for this run, links, a VDE hub and a
wirefilter that delay a link both ways, since this kernel has no netem, and processes inside);
TestNetwork is the two-host network of the direct online matches, where nftables in each host
also loses a share of the UDP packets that reach it and can cut it off altogether (a partition).
Every process started here is ended by its id, and the namespaces are deleted, even when a test
fails half way.

    net (bridge "core")
     ├── tap "a1w" ─ wirefilter ─ hub ─ tap "a1h" ─ bridge "a1s" ─ a (198.18.0.1)
     └── tap "b1w" ─ wirefilter ─ hub ─ tap "b1h" ─ bridge "b1s" ─ b (198.18.0.2)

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
COMMAND_DEADLINE = 30  # seconds for one ip or nft command


def missing_tools(tools=TOOLS):
    """The tools this needs that the machine lacks, and whether it may make namespaces."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if os.geteuid() != 0:
        missing.append("root (to make network namespaces)")
    return missing


def run(*args, input=None):
    """Runs a command to its end; fails with its error output."""
    result = subprocess.run(args, stdin=None if input else subprocess.DEVNULL, input=input,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=COMMAND_DEADLINE)
    if result.returncode:
        raise AssertionError(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


class Namespaces:
    """Network namespaces of this run, by short name, with what runs in them. The names carry
    the process id, so that tests run at once do not meet."""

    def __init__(self):
        self.tag = f"vdl{os.getpid()}"
        self.spaces = {}
        self.processes = []
        self.directory = tempfile.mkdtemp(prefix="vandrel-net-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def add(self, name):
        """A new namespace with its loopback up."""
        space = f"{self.tag}{name}"
        run("ip", "netns", "add", space)
        self.spaces[name] = space
        self.run(name, "ip", "link", "set", "lo", "up")
        return space

    def ns(self, name):
        return ["ip", "netns", "exec", self.spaces[name]]

    def run(self, name, *args, input=None):
        return run(*self.ns(name), *args, input=input)

    def link(self, a, device_a, b, device_b):
        """A veth pair, device_a in namespace a and device_b in b, both up."""
        run("ip", "link", "add", device_a, "netns", self.spaces[a], "type", "veth", "peer",
            "name", device_b, "netns", self.spaces[b])
        self.run(a, "ip", "link", "set", "dev", device_a, "up")
        self.run(b, "ip", "link", "set", "dev", device_b, "up")

    def bridge(self, name, bridge):
        self.run(name, "ip", "link", "add", bridge, "type", "bridge")
        self.run(name, "ip", "link", "set", "dev", bridge, "up")

    def attach(self, name, device, bridge, delay_ms=0, jitter_ms=0):
        """Puts device on bridge, both in namespace name; with a delay, through a bridge of its
        own, a hub on a tap and a wirefilter between the hub and a tap on bridge, which delays
        each way by delay_ms +- jitter_ms."""
        if not delay_ms:
            self.run(name, "ip", "link", "set", "dev", device, "master", bridge)
            return
        side, hub_tap, wire_tap = f"{device}s", f"{device}h", f"{device}w"
        self.bridge(name, side)
        for tap in (hub_tap, wire_tap):
            self.run(name, "ip", "tuntap", "add", "dev", tap, "mode", "tap")
        self.run(name, "ip", "link", "set", "dev", device, "master", side)
        self.run(name, "ip", "link", "set", "dev", hub_tap, "master", side)
        self.run(name, "ip", "link", "set", "dev", wire_tap, "master", bridge)
        for tap in (hub_tap, wire_tap):
            self.run(name, "ip", "link", "set", "dev", tap, "up")
        # Both keep their standard input open, as their consoles want, and stay in the front.
        sock = os.path.join(self.directory, f"hub-{name}-{device}")
        with open(os.path.join(self.directory, f"vde-{name}-{device}.log"), "wb") as log:
            self.start(name, ["vde_switch", "--hub", "--tap", hub_tap, "--sock", sock],
                       stdin=subprocess.PIPE, stdout=log, stderr=log)
            wait_until(lambda: os.path.exists(os.path.join(sock, "ctl")), what="the VDE hub")
            self.start(name, ["wirefilter", "-v", f"{sock}:tap://{wire_tap}",
                              "-d", f"{delay_ms}+{jitter_ms}"],
                       stdin=subprocess.PIPE, stdout=log, stderr=log)

    def start(self, name, args, **popen_args):
        """Starts args in namespace name; the process is ended by close() if it still runs."""
        process = start(self.ns(name) + list(args), **popen_args)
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
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=COMMAND_DEADLINE)
        self.spaces = {}
        shutil.rmtree(self.directory, ignore_errors=True)


class TestNetwork(Namespaces):
    """Hosts "a" and "b". delay_ms and jitter_ms apply to each host's link each way, so a
    round trip crosses four of them; loss_percent is lost on each host's way in."""

    def __init__(self, delay_ms=15, jitter_ms=5, loss_percent=5):
        super().__init__()
        self.cut = False
        try:
            self._build(delay_ms, jitter_ms, loss_percent)
        except BaseException:
            self.close()
            raise

    def _build(self, delay_ms, jitter_ms, loss_percent):
        self.add("net")
        self.bridge("net", "core")
        for host in ("a", "b"):
            self.add(host)
            self.link(host, f"{host}0", "net", f"{host}1")
            self.attach("net", f"{host}1", "core", delay_ms, jitter_ms)
            self.run(host, "ip", "addr", "add", f"{ADDRESSES[host]}/24", "dev", f"{host}0")
            # Packets are lost on the way in: dropped on the way out, a send would fail instead.
            self._nft(host, "add table inet vandrel")
            self._nft(host, "add chain inet vandrel incoming "
                            "{ type filter hook input priority 0; }")
            self._nft(host, "add chain inet vandrel cut")
            self._nft(host, "add rule inet vandrel incoming jump cut")
            if loss_percent:
                self._nft(host, "add rule inet vandrel incoming meta l4proto udp "
                                f"numgen random mod 100 < {loss_percent} drop")
        # Each host knows the other's hardware address, so no ARP waits on the loss.
        for host, other in (("a", "b"), ("b", "a")):
            mac = self.run(other, "cat", f"/sys/class/net/{other}0/address").strip()
            self.run(host, "ip", "neigh", "replace", ADDRESSES[other], "lladdr", mac,
                     "dev", f"{host}0", "nud", "permanent")

    def _nft(self, host, rule):
        self.run(host, "nft", rule)

    def partition(self):
        """Cuts both hosts off: every UDP packet that reaches either is dropped."""
        for host in ("a", "b"):
            self._nft(host, "add rule inet vandrel cut meta l4proto udp drop")
        self.cut = True

    def heal(self):
        for host in ("a", "b"):
            self._nft(host, "flush chain inet vandrel cut")
        self.cut = False


class Pair(Namespaces):
    """Hosts "a" and "b" at the two ends of one veth pair ("va" and "vb"), at ADDRESSES, with
    nothing between them: addresses other than the loopback, which WebRTC's host candidates
    need, on a link of the test's own."""

    def __init__(self):
        super().__init__()
        try:
            for name in ADDRESSES:
                self.add(name)
            self.link("a", "va", "b", "vb")
            for name, address in ADDRESSES.items():
                self.run(name, "ip", "addr", "add", f"{address}/24", "dev", f"v{name}")
        except BaseException:
            self.close()
            raise
