"""The routers of the test network behave as home routers do, so that a match played through
them means what it would mean between two homes: UDP probes in the homes ask coturn which
address it sees, knock from outside, and answer."""

import time
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.session import main, wait_until

MISSING = netns.missing_tools(nat.TOOLS)
DELAY_MS = 40  # each way on the delayed home's uplink


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
class Routers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.homes = {kind: cls.lab.add_home(kind[:4], kind) for kind in nat.KINDS}
        cls.other_ipv6 = cls.lab.add_home("six", "ipv6")
        cls.delayed = cls.lab.add_home("slow", "cone", delay_ms=DELAY_MS)
        for kind in ("cone", "symmetric"):
            cls.lab.route_to_lan("outside", cls.homes[kind])
        cls.lab.start_coturn()

    def probe(self, name, address=None):
        probe = self.lab.probe(name, address=address)
        self.addCleanup(probe.close)
        return probe

    def knock(self, probe, router, host, port, payload="knock"):
        """Sends payload from probe to host:port and waits until the router dropped it."""
        before = self.lab.dropped(router)
        probe.send(host, port, payload)
        wait_until(lambda: self.lab.dropped(router) > before, what=f"{router} to drop {payload}")

    def mappings(self, home):
        """Where coturn sees one socket of the home's host come from, at three server
        addresses and ports."""
        probe = self.probe(home.host)
        servers = ((nat.SERVER, nat.STUN_PORT), (nat.SERVER_ALT, nat.STUN_PORT),
                   (nat.SERVER, nat.STUN_ALT_PORT))
        return probe, [probe.mapped(*server) for server in servers]

    def test_a_cone_router_keeps_one_mapping_for_every_destination(self):
        home = self.homes["cone"]
        probe, mapped = self.mappings(home)
        self.assertEqual(mapped, [(home.public_address, probe.address[1])] * 3)

    def test_a_symmetric_router_maps_each_destination_anew(self):
        home = self.homes["symmetric"]
        _, mapped = self.mappings(home)
        self.assertEqual({address for address, _ in mapped}, {home.public_address})
        self.assertEqual(len({port for _, port in mapped}), 3, mapped)

    def test_behind_a_carrier_nat_the_world_sees_another_address_than_the_router_has(self):
        home = self.homes["carrier"]
        self.assertTrue(home.router_address.startswith("100.64."), home.router_address)
        _, mapped = self.mappings(home)
        self.assertEqual({address for address, _ in mapped}, {home.public_address})
        self.assertNotEqual(home.public_address, home.router_address)
        # Its own router sees the shared address on its uplink, as a home router there does.
        self.assertIn(f"inet {home.router_address}/",
                      self.lab.run(home.router, "ip", "-4", "addr", "show", "dev", "wan"))

    def test_only_replies_come_in_from_outside(self):
        for kind in ("cone", "symmetric", "carrier"):
            with self.subTest(kind):
                home = self.homes[kind]
                inside, outside, stranger = (self.probe(name) for name in
                                             (home.host, "outside", "servers"))
                port = inside.address[1]
                # At the address a cone mapping would take, and past the NAT straight at the
                # host, as a neighbour at the provider could try.
                self.knock(outside, home.carrier or home.router, home.public_address, port)
                if kind != "carrier":
                    self.knock(outside, home.router, home.host_address, port)
                inside.send(nat.OUTSIDE, outside.address[1], "out")
                mapping = outside.expect("out")
                self.assertEqual(mapping[0], home.public_address)
                # The mapping lets the one it was made for answer, and no one else.
                self.knock(stranger, home.carrier or home.router, *mapping, "stranger")
                outside.send(*mapping, "reply")
                self.assertEqual(inside.expect("reply"), (nat.OUTSIDE, outside.address[1]))
                outside.send(*mapping, "again")
                inside.expect("again")
                self.assertEqual(inside.seen, ["reply", "again"])

    def test_ipv6_hosts_reach_each_other_once_one_side_has_sent(self):
        one, other = self.homes["ipv6"], self.other_ipv6
        a, b = self.probe(one.host), self.probe(other.host)
        # b's first datagram opens b's router for a's answer, and a's router drops it.
        self.knock(b, one.router, one.host_address, a.address[1], "first")
        a.send(other.host_address, b.address[1], "answer")
        self.assertEqual(b.expect("answer"), (one.host_address, a.address[1]))
        b.send(one.host_address, a.address[1], "through")
        self.assertEqual(a.expect("through"), (other.host_address, b.address[1]))
        self.assertEqual(a.seen, ["through"])
        # No NAT: coturn sees the host's own address.
        self.assertEqual(a.mapped(nat.SERVER6, nat.STUN_PORT), (one.host_address, a.address[1]))

    def test_an_ipv6_host_is_not_reached_unasked_from_outside(self):
        home = self.homes["ipv6"]
        inside, outside = self.probe(home.host), self.probe("outside", "::")
        self.knock(outside, home.router, home.host_address, inside.address[1])
        inside.send(nat.OUTSIDE6, outside.address[1], "out")
        self.assertEqual(outside.expect("out"), (home.host_address, inside.address[1]))
        outside.send(home.host_address, inside.address[1], "reply")
        inside.expect("reply")
        self.assertEqual(inside.seen, ["reply"])

    def test_a_delayed_uplink_holds_each_round_trip_back(self):
        inside, outside = self.probe(self.delayed.host), self.probe("outside")
        start = time.monotonic()
        inside.send(nat.OUTSIDE, outside.address[1], "ping")
        mapping = outside.expect("ping")
        outside.send(*mapping, "pong")
        inside.expect("pong")
        self.assertGreaterEqual(time.monotonic() - start, 2 * DELAY_MS / 1000)


if __name__ == "__main__":
    main()
