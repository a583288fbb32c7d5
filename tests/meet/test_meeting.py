"""The meeting service as the game and the page will meet it: the real program on the loopback,
two WebSocket clients paired by a code and their offers, answers and candidates passed between
them, with TURN credentials that coturn itself takes, until both say done and the service
drops out; the same over wss://; and a service that is stopped saying so to its clients."""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from vandrel_testing import session
from vandrel_testing.constants import ROOT
from vandrel_testing.meet import (CANDIDATE, CLOSE_GOING_AWAY, CLOSE_NORMAL, DEADLINE, SHARD,
                                  TURN, Client, Service, pair, secret_file, turn_password)
from vandrel_testing.ports import TCP, UDP, free_port

MEET = os.environ["VANDREL_MEET_EXE"]
LOOPBACK_TURN = os.path.join(ROOT, "meet", "loopback-turnserver.sh")
SYMBOL = "[234679ACDEFGHJKMNPQRTUVWXY]"
CODE = re.compile(rf"^{SHARD}{SYMBOL}{{2}}-{SYMBOL}{{3}}$")
# The service's rules, as its README gives them.
CODE_LIFETIME = 300
CREDENTIAL_LIFETIME = 6 * 3600
OFFER = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"


class Meeting(unittest.TestCase):
    def setUp(self):
        self.service = Service(MEET)
        self.addCleanup(self.service.close)

    def check_ice(self, servers, code, role):
        stun, turn = servers
        self.assertEqual(stun, {"urls": ["stun:127.0.0.1:3478"]})
        self.assertEqual(turn["urls"], TURN)
        expiry, label = turn["username"].split(":")
        self.assertEqual(label, f"{code.replace('-', '')}-{role}")
        self.assertLess(abs(int(expiry) - (time.time() + CREDENTIAL_LIFETIME)), 60)
        self.assertEqual(turn["credential"], turn_password(turn["username"]))

    def test_two_players_meet_and_the_service_drops_out(self):
        host, guest, created = pair(self.service)
        self.assertRegex(created["code"], CODE)
        self.assertEqual(created["expires"], CODE_LIFETIME)
        for client, role in ((host, "host"), (guest, "guest")):
            paired = client.expect("paired")
            self.assertEqual(paired["role"], role)
            self.check_ice(paired["ice"], created["code"], role)

        # Passed on as they came, in order, to the other side alone.
        host.send(type="offer", sdp=OFFER)
        host.send(type="candidate", **CANDIDATE)
        self.assertEqual(guest.expect("offer"), {"v": 1, "type": "offer", "sdp": OFFER})
        self.assertEqual(guest.expect("candidate"), {"v": 1, "type": "candidate", **CANDIDATE})
        guest.send(type="answer", sdp=OFFER)
        guest.send(type="candidate", candidate="")
        self.assertEqual(host.expect("answer")["sdp"], OFFER)
        self.assertEqual(host.expect("candidate"), {"v": 1, "type": "candidate", "candidate": ""})

        # A code pairs once.
        late = Client(self.service.url)
        late.send(type="join", code=created["code"])
        late.expect_error("unknown-code", close=None)

        host.send(type="done")
        guest.send(type="done")
        self.assertEqual(host.receive(), CLOSE_NORMAL)
        self.assertEqual(guest.receive(), CLOSE_NORMAL)

    def test_a_host_who_leaves_takes_the_code_along(self):
        host = Client(self.service.url)
        host.send(type="create")
        code = host.expect("created")["code"]
        host.close()
        def gone():
            guest = Client(self.service.url, "127.0.0.2")
            guest.send(type="join", code=code)
            message = guest.receive()
            guest.close()
            return message.get("error") == "unknown-code"
        session.wait_until(gone, what="the code forgotten")


    def test_a_stopped_service_says_so(self):
        host = Client(self.service.url)
        host.send(type="create")
        host.expect("created")
        self.service.process.send_signal(signal.SIGTERM)
        self.assertIn("stopping", host.expect_error("shutting-down", close=CLOSE_GOING_AWAY))
        host.close()
        session.reap(self.service.process)
        self.assertEqual(self.service.process.returncode, 0)


class Coturn:
    """Debian's coturn on the loopback, configured as ./dev.sh meet has it, ended by its pid."""

    def __init__(self, folder):
        self.port = free_port(UDP, TCP)  # coturn takes both
        config = os.path.join(folder, "turnserver.conf")
        with open(config, "w", encoding="utf-8") as f:
            subprocess.run([LOOPBACK_TURN, str(self.port), secret_file(folder),
                            os.path.join(folder, "turnserver.pid")],
                           stdout=f, check=True, timeout=DEADLINE)
        self.process = session.start(["turnserver", "-c", config], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def allocates(self, username, password):
        """Whether a TURN client gets an allocation with the credential and relays through it."""
        result = subprocess.run(
            ["turnutils_uclient", "-p", str(self.port), "-u", username, "-w", password, "-c",
             "-y", "-n", "1", "127.0.0.1"],
            capture_output=True, text=True, timeout=DEADLINE, stdin=subprocess.DEVNULL)
        return "Total lost packets 0 " in result.stdout + result.stderr

    def close(self):
        session.stop(self.process)


class TurnCredentials(unittest.TestCase):
    def test_coturn_takes_the_credentials_handed_out(self):
        folder = tempfile.TemporaryDirectory(prefix="vandrel-coturn-")
        self.addCleanup(folder.cleanup)
        coturn = Coturn(folder.name)
        self.addCleanup(coturn.close)
        service = Service(MEET, turn=[f"turn:127.0.0.1:{coturn.port}?transport=udp"])
        self.addCleanup(service.close)
        host, _, _ = pair(service)
        turn = host.expect("paired")["ice"][1]
        session.wait_until(lambda: coturn.allocates(turn["username"], turn["credential"]),
                           what="a relay with the credential")
        wrong = ("A" if turn["credential"][0] != "A" else "B") + turn["credential"][1:]
        self.assertFalse(coturn.allocates(turn["username"], wrong))


class Tls(unittest.TestCase):
    def test_two_players_meet_over_wss(self):
        folder = tempfile.TemporaryDirectory(prefix="vandrel-meet-tls-")
        self.addCleanup(folder.cleanup)
        cert, key = (os.path.join(folder.name, name) for name in ("cert.pem", "key.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=DEADLINE)
        service = Service(MEET, tls=(cert, key))
        self.addCleanup(service.close)
        self.assertTrue(service.url.startswith("wss://127.0.0.1:"), service.url)
        host = Client(service.url, authority=cert)
        host.send(type="create")
        code = host.expect("created")["code"]
        guest = Client(service.url, authority=cert)
        guest.send(type="join", code=code)
        self.assertEqual(guest.expect("paired")["role"], "guest")
        self.assertEqual(host.expect("paired")["role"], "host")


if __name__ == "__main__":
    session.main()
