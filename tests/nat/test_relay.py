"""coturn on the public segment relays for a host behind a symmetric router, the kind whose
players need it, and for an IPv6 home, with credentials minted as vandrel-meet mints them and
with those it hands out; it takes no wrong or expired credential, and relays into no private
network while the allocation that asked stays usable."""

import json
import os
import unittest

from vandrel_testing import meet, nat, netns
from vandrel_testing.session import main

MISSING = netns.missing_tools(nat.TOOLS)
MEET = os.environ.get("VANDREL_MEET_EXE", "")
CREDENTIAL_LIFETIME = 600  # seconds
UNAUTHORIZED, FORBIDDEN = 401, 403
PRIVATE_PEERS = ("192.168.1.2", "10.0.0.1", "172.16.0.1", "100.64.0.1", "127.0.0.1")
# Pairs two players from inside a home and prints the TURN server the host is handed.
PAIRED = """import json, sys
from vandrel_testing import meet
class Service:
    url = sys.argv[1]
host, _, _ = meet.pair(Service)
print(json.dumps(host.expect("paired")["ice"][1]))
"""


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
class Relay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.home = cls.lab.add_home("sym", "symmetric")
        cls.ipv6 = cls.lab.add_home("six", "ipv6")
        cls.lab.start_coturn()

    def probe(self, name, address=None):
        probe = self.lab.probe(name, address=address)
        self.addCleanup(probe.close)
        return probe

    def credential(self, lifetime=CREDENTIAL_LIFETIME):
        return meet.turn_credential(lifetime, "K7Q42-host")

    def relays(self, inside, outside, peer, relayed):
        """Whether datagrams go both ways between inside and outside (at peer) through the
        relay, once it lets peer in."""
        self.assertEqual(inside.permit(peer), {"permitted": peer})
        inside.relay(peer, outside.address[1], "there")
        self.assertEqual(outside.expect("there"), relayed)
        outside.send(*relayed, "back")
        return inside.expect("back") == (peer, outside.address[1])

    def test_a_relay_carries_datagrams_both_ways_for_a_symmetric_home(self):
        inside, outside = self.probe(self.home.host), self.probe("outside")
        answer = inside.allocate(nat.SERVER, nat.STUN_PORT, *self.credential())
        self.assertEqual(answer["mapped"][0], self.home.public_address)
        self.assertEqual(answer["relayed"][0], nat.SERVER)
        self.assertTrue(self.relays(inside, outside, nat.OUTSIDE, tuple(answer["relayed"])))

    def test_an_ipv6_home_gets_a_relay_on_ipv6(self):
        inside, outside = self.probe(self.ipv6.host), self.probe("outside", "::")
        answer = inside.allocate(nat.SERVER6, nat.STUN_PORT, *self.credential())
        self.assertEqual(answer["mapped"][0], self.ipv6.host_address)
        self.assertEqual(answer["relayed"][0], nat.SERVER6)
        self.assertTrue(self.relays(inside, outside, nat.OUTSIDE6, tuple(answer["relayed"])))

    def test_no_relay_for_a_wrong_or_expired_credential(self):
        username, password = self.credential()
        wrong = ("A" if password[0] != "A" else "B") + password[1:]
        for case, credential in (("wrong", (username, wrong)),
                                 ("expired", self.credential(-CREDENTIAL_LIFETIME))):
            with self.subTest(case):
                answer = self.probe(self.home.host).allocate(nat.SERVER, nat.STUN_PORT,
                                                             *credential)
                self.assertEqual(answer["error"], UNAUTHORIZED)

    def test_no_relay_into_a_private_network_and_the_allocation_stays(self):
        inside, outside = self.probe(self.home.host), self.probe("outside")
        answer = inside.allocate(nat.SERVER, nat.STUN_PORT, *self.credential())
        for peer in PRIVATE_PEERS:
            with self.subTest(peer):
                self.assertEqual(inside.permit(peer).get("error"), FORBIDDEN)
        self.assertTrue(self.relays(inside, outside, nat.OUTSIDE, tuple(answer["relayed"])))

    @unittest.skipUnless(MEET and os.path.exists(MEET),
                         "needs vandrel-meet, built where Debian's golang-go and "
                         "golang-github-gorilla-websocket-dev are installed")
    def test_the_credential_vandrel_meet_hands_out_relays(self):
        url = self.lab.start_meet(MEET)
        turn = json.loads(self.lab.python(self.home.host, "-c", PAIRED, url))
        self.assertEqual(turn["urls"], nat.TURN)
        inside, outside = self.probe(self.home.host), self.probe("outside")
        answer = inside.allocate(nat.SERVER, nat.STUN_PORT, turn["username"],
                                 turn["credential"])
        self.assertTrue(self.relays(inside, outside, nat.OUTSIDE, tuple(answer["relayed"])))


if __name__ == "__main__":
    main()
