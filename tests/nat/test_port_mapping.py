"""miniupnpd on a home router maps a port for the host behind it, asked by UPnP IGD (Debian's
upnpc) and by NAT-PMP (natpmpc), and the mapping lets a host outside reach it; behind a carrier
NAT the router refuses to map, as there a mapping could not be reached from the world."""

import re
import subprocess
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.session import DEADLINE, main, wait_until

MISSING = netns.missing_tools(nat.TOOLS + nat.UPNP_TOOLS)
LEASE = 3600  # seconds, for NAT-PMP, which takes no permanent mapping
UPNP_MAPPED = re.compile(r"external ([0-9.]+):([0-9]+) UDP is redirected to internal "
                         r"([0-9.]+):([0-9]+)")
PMP_ADDRESS = re.compile(r"Public IP address : ([0-9.]+)")
PMP_MAPPED = re.compile(r"Mapped public port ([0-9]+) protocol UDP to local port ([0-9]+)")


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
class PortMapping(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.cone, cls.carrier = cls.lab.add_mapping_homes()

    def probe(self, name):
        probe = self.lab.probe(name)
        self.addCleanup(probe.close)
        return probe

    def client(self, home, *args):
        """A port mapping client in the home's host; its CompletedProcess (text)."""
        return subprocess.run(self.lab.ns(home.host) + list(args), capture_output=True,
                              text=True, timeout=DEADLINE, stdin=subprocess.DEVNULL)

    def upnp(self, home, *args, discover=False):
        """upnpc, finding the router by SSDP as a game does, or (quicker, once that was shown)
        told where its description is. -i: upnpc takes an IGD whose outside address is a
        reserved one (as every address here is) for one that is not connected, and would go no
        further."""
        where = [] if discover else ["-u", f"http://{home.router_lan}:{nat.UPNP_HTTP_PORT}"
                                           "/rootDesc.xml"]
        return self.client(home, "upnpc", "-i", *where, "-e", "vandrel", *args)

    def natpmp(self, home, *args):
        return self.client(home, "natpmpc", "-g", home.router_lan, *args)

    def reached_from_outside(self, inside, address, port):
        """Whether a datagram from outside to address:port comes to the inside probe; waits for
        the router to drop it where it does not."""
        outside = self.probe("outside")
        router = self.cone.router
        before = self.lab.dropped(router)
        outside.send(address, port, "hello")
        wait_until(lambda: inside.read() and "hello" in inside.seen
                   or self.lab.dropped(router) > before, what="the datagram to come or be dropped")
        if "hello" not in inside.seen:
            return False
        self.assertEqual(inside.expect("hello"), (nat.OUTSIDE, outside.address[1]))
        inside.seen.clear()
        return True

    def test_a_upnp_mapping_lets_the_outside_in_until_it_is_removed(self):
        inside = self.probe(self.cone.host)
        port = str(inside.address[1])
        result = self.upnp(self.cone, "-a", self.cone.host_address, port, port, "UDP",
                           discover=True)
        mapped = UPNP_MAPPED.search(result.stdout)
        self.assertTrue(mapped, result.stdout + result.stderr)
        self.assertEqual(mapped.groups(), (self.cone.public_address, port,
                                           self.cone.host_address, port))
        self.assertTrue(self.reached_from_outside(inside, self.cone.public_address, int(port)))
        removed = self.upnp(self.cone, "-d", port, "UDP")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(self.reached_from_outside(inside, self.cone.public_address, int(port)))

    def test_a_nat_pmp_mapping_lets_the_outside_in(self):
        inside = self.probe(self.cone.host)
        port = str(inside.address[1])
        result = self.natpmp(self.cone, "-a", port, port, "udp", str(LEASE))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(PMP_ADDRESS.search(result.stdout).group(1), self.cone.public_address)
        public_port, local_port = PMP_MAPPED.search(result.stdout).groups()
        self.assertEqual(local_port, port)
        self.assertTrue(self.reached_from_outside(inside, self.cone.public_address,
                                                  int(public_port)))

    def test_behind_a_carrier_nat_the_router_maps_nothing(self):
        inside = self.probe(self.carrier.host)
        port = str(inside.address[1])
        upnp = self.upnp(self.carrier, "-a", self.carrier.host_address, port, port, "UDP")
        self.assertIn("failed with code 501", upnp.stdout)
        pmp = self.natpmp(self.carrier, "-a", port, port, "udp", str(LEASE))
        self.assertNotEqual(pmp.returncode, 0)
        self.assertIn("network failure", pmp.stdout + pmp.stderr)
        self.assertEqual(self.lab.run(self.carrier.router, "nft", "list", "chain", "inet",
                                      "home", "prerouting_miniupnpd").count("dnat"), 0)


if __name__ == "__main__":
    main()
