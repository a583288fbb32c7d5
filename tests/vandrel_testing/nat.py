"""Homes behind routers on a public segment, in network namespaces that the test makes and
removes itself, for trying the game as two friends in two homes would. Every address comes from
the documentation ranges (203.0.113.0/24, 198.51.100.0/24, 2001:db8::/32) or the private and
shared ranges behind the routers, and all of it lives inside this run's namespaces.

    core (bridge "pub": 203.0.113.1, 198.51.100.1, 2001:db8::1, routing between them)
     ├── servers  203.0.113.2, 198.51.100.2, 2001:db8::2: coturn, vandrel-meet
     ├── outside  203.0.113.9, 2001:db8::9: a host with nothing in its way
     ├── home router (203.0.113.2N) ─ LAN 192.168.N.0/24 ─ home host 192.168.N.2
     ├── carrier router (203.0.113.2N) ─ 100.64.N.0/24 ─ home router ─ LAN ─ home host
     └── home router (2001:db8::2N) ─ LAN 2001:db8:N::/64 ─ home host 2001:db8:N::2

Every router keeps a stateful filter (new traffic from outside is dropped, replies pass), as home
routers do. The kinds of home:
  cone       masquerade: one outside port for one inside port, whatever the destination
  symmetric  masquerade fully-random: a new outside port for each destination
  carrier    a cone home router behind the carrier's cone NAT, on 100.64.0.0/10 between them
  ipv6       no NAT, IPv6 alone
A home's uplink may be delayed (wirefilter), and its router may run miniupnpd (UPnP IGD and
NAT-PMP on the LAN side). Probe drives a UDP socket in any namespace.

A test of the game puts it on the lab as a player would:

    with nat.Lab() as lab:
        a, b = lab.add_home("a", "cone"), lab.add_home("b", "symmetric", delay_ms=20)
        lab.start_coturn()
        url = lab.start_meet(meet_program)           # ws://203.0.113.2:8090/
        host = lab.start(a.host, [trace, "--online", "--meet", url, ...], stdout=...)
        ...
Processes started with lab.start() end, and every namespace goes, when the lab closes."""

import json
import os
import select
import subprocess
import sys
import time

from vandrel_testing import meet, netns, session
from vandrel_testing.constants import ROOT
from vandrel_testing.session import DEADLINE, wait_until

PACKAGE_PARENT = os.path.join(ROOT, "tests")  # where the probes find vandrel_testing
TOOLS = ("ip", "nft", "ss", "turnserver", "vde_switch", "wirefilter")
UPNP_TOOLS = ("miniupnpd", "upnpc", "natpmpc")

CORE, CORE_ALT, CORE6 = "203.0.113.1", "198.51.100.1", "2001:db8::1"
SERVER, SERVER_ALT, SERVER6 = "203.0.113.2", "198.51.100.2", "2001:db8::2"
OUTSIDE, OUTSIDE6 = "203.0.113.9", "2001:db8::9"
STUN_PORT = 3478
STUN_ALT_PORT = STUN_PORT + 1  # coturn's alternative port, with two listening addresses
MEET_PORT = 8090
WEB_PORT = 8000  # the page, served as a web host serves it
# What vandrel-meet hands out: coturn on both families, so that the IPv6 homes have it too.
TURN = [f"turn:{SERVER}:{STUN_PORT}?transport=udp", f"turn:[{SERVER6}]:{STUN_PORT}?transport=udp"]
UPNP_HTTP_PORT = 5000  # miniupnpd's description and control, on the LAN side
KINDS = ("cone", "symmetric", "carrier", "ipv6")
PREFIX4, PREFIX6 = 24, 64
MAX_HOME_NAME = 10  # a device is named for its namespace, with a letter or two added


def home_address(index, kind):
    """The outside address of the index-th home's router (or its carrier's)."""
    return f"2001:db8::{20 + index}" if kind == "ipv6" else f"203.0.113.{20 + index}"


class Home:
    """One home: its router's and host's namespaces and addresses. public_address is where the
    world sees the home's traffic come from: its carrier's address behind a carrier NAT."""

    def __init__(self, name, kind, index):
        self.name, self.kind, self.index = name, kind, index
        self.router, self.host = f"{name}r", f"{name}h"
        self.carrier = f"{name}c" if kind == "carrier" else None
        self.public_address = home_address(index, kind)
        if kind == "ipv6":
            self.lan_prefix = f"2001:db8:{index}::"
            self.router_lan, self.host_address = f"{self.lan_prefix}1", f"{self.lan_prefix}2"
            self.router_address = self.public_address
        else:
            self.lan_prefix = f"192.168.{index}.0"
            self.router_lan, self.host_address = f"192.168.{index}.1", f"192.168.{index}.2"
            self.router_address = (f"100.64.{index}.2" if kind == "carrier"
                                   else self.public_address)


def ruleset(masquerade, fully_random=False):
    """A home router's nftables: a stateful filter that counts the UDP datagrams it drops, NAT
    towards "wan" where masquerade is set, and the empty chains that miniupnpd fills with its
    port mappings."""
    nat = ""
    if masquerade:
        nat = f'meta nfproto ipv4 oifname "wan" masquerade{" fully-random" if fully_random else ""}'
    return f"""
table inet home {{
    counter unsolicited {{
    }}
    chain input {{
        type filter hook input priority 0; policy drop;
        ct state established,related accept
        iifname != "wan" accept
        icmpv6 type {{ nd-neighbor-solicit, nd-neighbor-advert }} accept
        meta l4proto udp counter name unsolicited
    }}
    chain forward {{
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "lan" oifname "wan" accept
        jump miniupnpd
        meta l4proto udp counter name unsolicited
    }}
    chain miniupnpd {{
    }}
    chain prerouting {{
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }}
    chain prerouting_miniupnpd {{
    }}
    chain postrouting {{
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        {nat}
    }}
    chain postrouting_miniupnpd {{
    }}
}}
"""


class Lab(netns.Namespaces):
    """The core, the servers' and the outside host's namespaces; homes come with add_home(),
    servers with start_coturn(), start_meet(), start_web() and start_miniupnpd()."""

    def __init__(self):
        super().__init__()
        self.homes = []
        self.services = []
        self.turn_secret = meet.SECRET.decode()
        try:
            self._build_core()
        except BaseException:
            self.close()
            raise

    def _forwarding(self, name):
        self.run(name, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1",
                 "net.ipv6.conf.all.forwarding=1")

    def _address(self, name, device, *addresses):
        for address in addresses:
            if ":" in address:
                # No duplicate address detection: the address is usable at once.
                self.run(name, "ip", "-6", "addr", "add", f"{address}/{PREFIX6}", "dev", device,
                         "nodad")
            else:
                self.run(name, "ip", "addr", "add", f"{address}/{PREFIX4}", "dev", device)

    def _route(self, name, destination, via):
        self.run(name, "ip", "-6" if ":" in via else "-4", "route", "add", destination,
                 "via", via)

    def _build_core(self):
        self.add("core")
        self.bridge("core", "pub")
        self._address("core", "pub", CORE, CORE_ALT, CORE6)
        self._forwarding("core")
        for name, addresses in (("servers", (SERVER, SERVER_ALT, SERVER6)),
                                ("outside", (OUTSIDE, OUTSIDE6))):
            self._public_host(name, addresses)

    def _public_host(self, name, addresses, delay_ms=0, jitter_ms=0):
        """A namespace on the public segment, its device "wan", routed through the core."""
        self.add(name)
        self.link(name, "wan", "core", name)
        self.attach("core", name, "pub", delay_ms, jitter_ms)
        self._address(name, "wan", *addresses)
        for via in {CORE6 if ":" in address else CORE for address in addresses}:
            self._route(name, "default", via)

    def _lan(self, upper, lower, upper_address, lower_address):
        """lower behind upper: upper's "lan" to lower's "wan", lower's default route up."""
        self.add(lower)
        self.link(upper, "lan", lower, "wan")
        self._address(upper, "lan", upper_address)
        self._address(lower, "wan", lower_address)
        self._route(lower, "default", upper_address)

    def _router(self, name, kind):
        self._forwarding(name)
        self.run(name, "nft", "-f", "-", input=ruleset(kind != "ipv6", kind == "symmetric"))

    def add_home(self, name, kind, delay_ms=0, jitter_ms=0):
        """A home of the given kind, its uplink delayed delay_ms +- jitter_ms each way. The
        name, short, names its devices too (of 15 characters at most)."""
        assert kind in KINDS, kind
        assert len(name) <= MAX_HOME_NAME, name
        home = Home(name, kind, len(self.homes) + 1)
        self.homes.append(home)
        top = home.carrier or home.router
        self._public_host(top, (home.public_address,), delay_ms, jitter_ms)
        if home.carrier:
            self._router(home.carrier, "cone")
            self._lan(home.carrier, home.router, f"100.64.{home.index}.1", home.router_address)
        self._router(home.router, kind)
        self._lan(home.router, home.host, home.router_lan, home.host_address)
        if kind == "ipv6":
            self._route("core", f"{home.lan_prefix}/{PREFIX6}", home.public_address)
        return home

    def dropped(self, name):
        """How many UDP datagrams from outside the router in namespace name has dropped."""
        listing = self.run(name, "nft", "list", "counter", "inet", "home", "unsolicited")
        return int(listing.split("packets ", 1)[1].split()[0])

    def route_to_lan(self, name, home):
        """Lets namespace name, on the public segment, send straight to the home's LAN through
        its router, as a neighbour at the provider can: only the router's filter stops it."""
        self._route(name, f"{home.lan_prefix}/{PREFIX6 if ':' in home.lan_prefix else PREFIX4}",
                    home.router_address)

    # ------------------------------------------------------------------------ servers

    def start_coturn(self):
        """coturn on the servers' addresses, configured as the service's own turnserver.conf
        with the secret vandrel-meet is given; returns once it listens on every port."""
        with open(os.path.join(ROOT, "meet", "turnserver.conf"), encoding="utf-8") as f:
            config = [line for line in f.read().splitlines()
                      if not line.startswith(("static-auth-secret=", "listening-port="))]
        config += [f"static-auth-secret={self.turn_secret}", f"listening-port={STUN_PORT}",
                   f"alt-listening-port={STUN_ALT_PORT}",
                   f"listening-ip={SERVER}", f"listening-ip={SERVER_ALT}",
                   f"listening-ip={SERVER6}", f"relay-ip={SERVER}", f"relay-ip={SERVER6}",
                   f"pidfile={self.directory}/turnserver.pid",
                   f"userdb={self.directory}/turndb", "log-file=stdout", "simple-log"]
        path = os.path.join(self.directory, "turnserver.conf")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(config) + "\n")
        with open(os.path.join(self.directory, "turnserver.log"), "wb") as log:
            process = self.start("servers", ["turnserver", "-c", path], stdout=log,
                                 stderr=subprocess.STDOUT)
        wanted = {f"{address}:{port}" for address in (SERVER, SERVER_ALT)
                  for port in (STUN_PORT, STUN_ALT_PORT)} | {f"[{SERVER6}]:{STUN_PORT}"}

        def listening():
            if process.poll() is not None:
                raise AssertionError(f"coturn ended with status {process.returncode}")
            return wanted <= set(self.run("servers", "ss", "-Hnlu").split())
        wait_until(listening, what="coturn")

    def start_meet(self, program, turn=TURN):
        """vandrel-meet on every address of the servers, IPv4 and IPv6 on one socket as a
        server's wildcard listens, handing out coturn's TURN; returns its IPv4 URL (meet_url()
        has the one a home reaches it at)."""
        service = meet.Service(program, listen=f"[::]:{MEET_PORT}", turn=turn,
                               prefix=self.ns("servers"))
        self.services.append(service)
        return self.meet_url()

    @staticmethod
    def meet_url(home=None):
        """Where a home's host reaches vandrel-meet: over IPv6 from an IPv6 home."""
        if home is not None and home.kind == "ipv6":
            return f"ws://[{SERVER6}]:{MEET_PORT}/"
        return f"ws://{SERVER}:{MEET_PORT}/"

    def start_web(self, folder):
        """A static web server for folder on the servers' address, as the page's host would
        be; returns the folder's address once it listens."""
        with open(os.path.join(self.directory, "web.log"), "wb") as log:
            process = self.start("servers", [sys.executable, "-m", "http.server", "--bind",
                                             SERVER, "--directory", folder, str(WEB_PORT)],
                                 stdout=log, stderr=subprocess.STDOUT)

        def listening():
            if process.poll() is not None:
                raise AssertionError(f"the web server ended with status {process.returncode}")
            return f"{SERVER}:{WEB_PORT}" in self.run("servers", "ss", "-Hnlt").split()
        wait_until(listening, what="the web server")
        return f"http://{SERVER}:{WEB_PORT}/"

    def add_mapping_homes(self):
        """A cone home and one behind a carrier NAT, each router running miniupnpd, with the
        coturn it checks its outside address against; returns (cone, carrier)."""
        cone = self.add_home("cone", "cone")
        carrier = self.add_home("cgn", "carrier")
        self.start_coturn()
        for home in (cone, carrier):
            self.start_miniupnpd(home)
        return cone, carrier

    def start_miniupnpd(self, home):
        """miniupnpd on the home router: UPnP IGD and NAT-PMP for the LAN, its mappings in the
        router's own nftables chains; returns once it listens. The documentation ranges count
        as private to it, as the shared range behind a carrier NAT does, and it maps nothing on
        a private uplink: on a router with a documentation address it first asks coturn (with
        the changed address and port of RFC 5780) whether anything upstream filters, and maps
        once nothing does, as it would on a public address. Behind a carrier NAT it refuses
        every mapping, as there. Start coturn first."""
        stun = ""
        if not home.carrier:
            self.run(home.router, "nft", "insert rule inet home input iifname wan ip saddr "
                     f"{{ {SERVER}, {SERVER_ALT} }} udp sport {{ {STUN_PORT}, {STUN_ALT_PORT} }} "
                     "accept")
            stun = f"ext_perform_stun=yes\next_stun_host={SERVER}\next_stun_port={STUN_PORT}\n"
        config = os.path.join(self.directory, f"miniupnpd-{home.name}.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"""ext_ifname=wan
listening_ip=lan
port={UPNP_HTTP_PORT}
enable_upnp=yes
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
upnp_table_name=home
upnp_nat_table_name=home
{stun}uuid=3a8b0c2e-5d1f-4e6a-9b7c-{home.index:012d}
allow 1024-65535 {home.lan_prefix}/{PREFIX4} 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
""")
        with open(os.path.join(self.directory, f"miniupnpd-{home.name}.log"), "wb") as log:
            process = self.start(home.router, ["miniupnpd", "-d", "-f", config, "-P",
                                               f"{config}.pid"],
                                 stdout=log, stderr=subprocess.STDOUT)

        def listening():
            if process.poll() is not None:
                raise AssertionError(f"miniupnpd ended with status {process.returncode}")
            return f":{UPNP_HTTP_PORT} " in self.run(home.router, "ss", "-Hnlt")
        wait_until(listening, what="miniupnpd")
        return process

    # ------------------------------------------------------------------------ probes

    def probe(self, name, port=0, address=None):
        """A UDP socket in namespace name on port (0: any), ended with the lab."""
        return Probe(self, name, port, address)

    def python_command(self, name, *args):
        """The command that runs this interpreter, with this package, in namespace name."""
        return self.ns(name) + ["env", f"PYTHONPATH={PACKAGE_PARENT}", sys.executable, *args]

    def python(self, name, *args):
        """Runs python with args in namespace name to its end; returns its standard output."""
        return subprocess.run(self.python_command(name, *args), check=True, capture_output=True,
                              text=True, timeout=DEADLINE, stdin=subprocess.DEVNULL).stdout

    def close(self):
        for service in self.services:
            service.close()
        self.services = []
        super().close()


class Probe:
    """A UDP socket in a namespace (vandrel_testing.nat_probe), its address in .address."""

    def __init__(self, lab, name, port, address):
        address = address or ("::" if name in [h.host for h in lab.homes if h.kind == "ipv6"]
                              else "0.0.0.0")
        self.process = session.start(
            lab.python_command(name, "-m", "vandrel_testing.nat_probe", str(port), address),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        lab.processes.append(self.process)
        self.events = []
        self.seen = []  # every payload that came, in order
        self.address = tuple(self.next_event(("ready",))["ready"])

    def next_event(self, keys, timeout=DEADLINE):
        """The next event that has one of keys, reading on for up to timeout seconds; None
        after that."""
        end = time.monotonic() + timeout
        while True:
            for event in self.events:
                if any(key in event for key in keys):
                    self.events.remove(event)
                    return event
            if not self.read(end - time.monotonic()):
                return None

    def read(self, timeout=0):
        """Reads the probe's next event if it comes within timeout seconds; whether it came."""
        ready, _, _ = select.select([self.process.stdout], [], [], max(timeout, 0))
        if not ready:
            return False
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"the probe ended with status {self.process.poll()}")
        event = json.loads(line)
        self.events.append(event)
        if "datagram" in event:
            self.seen.append(event["datagram"])
        return True

    def _command(self, *words):
        self.process.stdin.write(" ".join(str(word) for word in words) + "\n")
        self.process.stdin.flush()

    def send(self, host, port, payload):
        self._command("send", host, port, payload)

    def mapped(self, host, port):
        """Where a STUN server at host:port sees this socket's traffic come from."""
        self._command("stun", host, port)
        event = self.next_event(("mapped", "no_answer"))
        assert event and event.get("server") == [host, port], f"no STUN answer: {event}"
        return tuple(event["mapped"])

    def allocate(self, host, port, username, password):
        """Asks the TURN server at host:port for a relay with the credential: the answer as
        {"relayed": [HOST, PORT], "mapped": [HOST, PORT]} or {"error": CODE}."""
        self._command("turn", host, port, username, password)
        return self._answer(("relayed", "error", "no_answer"))

    def permit(self, host):
        """Lets host send through the allocation: {"permitted": HOST} or {"error": CODE}."""
        self._command("permit", host)
        return self._answer(("permitted", "error", "no_answer"))

    def relay(self, host, port, payload):
        """Sends payload to host:port through the allocation."""
        self._command("relay", host, port, payload)

    def _answer(self, keys):
        event = self.next_event(keys)
        assert event and "no_answer" not in event, f"no answer from the TURN server: {event}"
        return event

    def expect(self, payload, timeout=DEADLINE):
        """The source of the datagram payload, once it came; fails after timeout seconds."""
        while True:
            event = self.next_event(("datagram",), timeout)
            assert event, f"no {payload!r} in {timeout} s; came: {self.seen}"
            if event["datagram"] == payload:
                return tuple(event["from"])

    def close(self):
        self.process.stdin.close()
        session.stop(self.process)
