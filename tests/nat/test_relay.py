"""coturn on the public segment relays for a host behind a symmetric router, the kind whose
players need it, with the credentials vandrel-meet hands out, and refuses to relay into a home's
private network."""

import json
import os
import unittest

from vandrel_testing import meet, nat, netns
from vandrel_testing.session import main

MISSING = netns.missing_tools(nat.TOOLS)
MEET = os.environ.get("VANDREL_MEET_EXE", "")
CREDENTIAL_LIFETIME = 600  # seconds
RELAYED = "Total lost packets 0 "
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
        cls.lab.start_coturn()

    def relays(self, username, password, *args):
        result = self.lab.turn_client(self.home.host, username, password, *args)
        return result.returncode == 0 and RELAYED in result.stdout, result.stdout

    def test_a_credential_minted_as_the_service_does_relays_and_a_wrong_one_does_not(self):
        username, password = meet.turn_credential(CREDENTIAL_LIFETIME, "K7Q42-host")
        relayed, output = self.relays(username, password)
        self.assertTrue(relayed, output)
        wrong = ("A" if password[0] != "A" else "B") + password[1:]
        self.assertFalse(self.relays(username, wrong)[0])
        expired, expired_password = meet.turn_credential(-CREDENTIAL_LIFETIME, "K7Q42-host")
        self.assertFalse(self.relays(expired, expired_password)[0])

    def test_no_relay_into_a_private_network(self):
        username, password = meet.turn_credential(CREDENTIAL_LIFETIME, "K7Q42-guest")
        for peer in (self.home.host_address, "10.0.0.1", "172.16.0.1", "100.64.0.1"):
            with self.subTest(peer):
                result = self.lab.turn_client(self.home.host, username, password, "-e", peer)
                self.assertIn("403 (Forbidden IP)", result.stdout)

    @unittest.skipUnless(MEET and os.path.exists(MEET),
                         "needs vandrel-meet, built where Debian's golang-go and "
                         "golang-github-gorilla-websocket-dev are installed")
    def test_the_credential_vandrel_meet_hands_out_relays(self):
        url = self.lab.start_meet(MEET)
        turn = json.loads(self.lab.python(self.home.host, "-c", PAIRED, url))
        self.assertEqual(turn["urls"], nat.TURN)
        relayed, output = self.relays(turn["username"], turn["credential"])
        self.assertTrue(relayed, output)


if __name__ == "__main__":
    main()
