"""The meeting service as the game and the page will meet it: the real program on the loopback,
two WebSocket clients paired by a code and their offers, answers and candidates passed between
them, with TURN credentials that follow the TURN server's shared-secret rule, until both say
done and the service drops out. Then its bounds, each from one source: a flood of codes, a
message too large, a code guessed wrong again and again, a phase past its deadline, and too
many messages; and its command line."""

import base64
import hashlib
import hmac
import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

from vandrel_testing import session
from vandrel_testing.constants import ROOT, VERSION
from vandrel_testing.meet import (CLOSE_NORMAL, CLOSE_TOO_BIG, DEADLINE, SECRET, SHARD, TURN,
                                  Client, Service, secret_file)

MEET = os.environ["VANDREL_MEET_EXE"]
LOOPBACK_TURN = os.path.join(ROOT, "meet", "loopback-turnserver.sh")
SYMBOL = "[234679ACDEFGHJKMNPQRTUVWXY]"
CODE = re.compile(rf"^{SHARD}{SYMBOL}{{2}}-{SYMBOL}{{3}}$")
# The service's rules, as its README gives them.
CODE_LIFETIME = 300
CREDENTIAL_LIFETIME = 6 * 3600
CREATE_BURST = GUESS_BURST = 10
CONNECTIONS_PER_SOURCE = 8
HELLO_TIMEOUT = 10
MAX_MESSAGE_BYTES = 16 << 10
MAX_MESSAGES_PER_SIDE = 100
OFFER = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
CANDIDATE = {"candidate": "candidate:1 1 udp 2130706431 192.0.2.10 50000 typ host",
             "sdpMid": "0", "sdpMLineIndex": 0}


def pair(service, guest_source="127.0.0.1"):
    host = Client(service.url)
    host.send(type="create")
    created = host.expect("created")
    guest = Client(service.url, guest_source)
    # As a player may type it: small letters, no dash.
    guest.send(type="join", code=created["code"].lower().replace("-", ""))
    return host, guest, created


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
        mac = hmac.new(SECRET, turn["username"].encode(), hashlib.sha1).digest()
        self.assertEqual(turn["credential"], base64.b64encode(mac).decode())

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

    def test_a_flood_of_codes_from_one_source(self):
        codes = set()
        for attempt in range(CREATE_BURST + 1):
            client = Client(self.service.url)
            client.send(type="create")
            if attempt < CREATE_BURST:
                codes.add(client.expect("created")["code"])
            else:
                self.assertIn("too many codes", client.expect_error("rate-limited"))
            client.close()
        self.assertEqual(len(codes), CREATE_BURST)
        # Another source is not held back by this one's flood.
        other = Client(self.service.url, "127.0.0.2")
        other.send(type="create")
        other.expect("created")

    def test_connections_from_one_source_are_bounded(self):
        clients = [Client(self.service.url) for _ in range(CONNECTIONS_PER_SOURCE)]
        extra = Client(self.service.url)
        self.assertIn("too many connections", extra.expect_error("rate-limited"))
        clients[0].close()
        # The freed place is taken again once the service has seen the close.
        def placed():
            client = Client(self.service.url)
            client.send(type="create")
            message = client.receive()
            client.close()
            return isinstance(message, dict) and message["type"] == "created"
        session.wait_until(placed, what="a place after a close")

    def test_a_code_guessed_wrong_many_times(self):
        host = Client(self.service.url)
        host.send(type="create")
        code = host.expect("created")["code"]
        wrong = f"{SHARD}22-222" if code != f"{SHARD}22-222" else f"{SHARD}33-333"
        guesser = Client(self.service.url)
        for _ in range(GUESS_BURST):
            guesser.send(type="join", code=wrong)
            guesser.expect_error("unknown-code", close=None)
        # Spent: even the right code is refused now, and on a new connection too.
        guesser.send(type="join", code=code)
        guesser.expect_error("rate-limited")
        again = Client(self.service.url)
        again.send(type="join", code=code)
        again.expect_error("rate-limited")
        # The host still waits, and a player from elsewhere joins it.
        player = Client(self.service.url, "127.0.0.2")
        player.send(type="join", code=code)
        self.assertEqual(player.expect("paired")["role"], "guest")
        self.assertEqual(host.expect("paired")["role"], "host")

    def test_a_code_of_another_shard(self):
        client = Client(self.service.url)
        client.send(type="join", code="A22-222")
        self.assertIn("for the meeting service A", client.expect_error("wrong-shard"))

    def test_an_oversized_message(self):
        host, guest, _ = pair(self.service)
        host.expect("paired")
        guest.expect("paired")
        guest.ws.send(json.dumps({"v": 1, "type": "offer", "sdp": "a" * MAX_MESSAGE_BYTES}))
        self.assertEqual(guest.receive(), CLOSE_TOO_BIG)
        host.expect_error("peer-left")

    def test_messages_that_are_not_the_protocols(self):
        for text, error in (("hello", "bad-message"),
                            ('{"v":2,"type":"create"}', "version"),
                            ('{"v":1,"type":"offer","sdp":"v=0"}', "bad-message"),
                            ('{"v":1,"type":"create","admin":true}', "bad-message")):
            client = Client(self.service.url)
            client.ws.send(text)
            client.expect_error(error)

    def test_too_many_messages_from_one_side(self):
        host, guest, _ = pair(self.service)
        host.expect("paired")
        guest.expect("paired")
        for _ in range(MAX_MESSAGES_PER_SIDE):
            host.send(type="candidate", **CANDIDATE)
        host.send(type="candidate", **CANDIDATE)
        for _ in range(MAX_MESSAGES_PER_SIDE):
            guest.expect("candidate")
        guest.expect_error("peer-left")
        host.expect_error("too-many")

    def test_a_connection_that_says_nothing_times_out(self):
        client = Client(self.service.url)
        start = time.monotonic()
        self.assertIn("no create or join", client.expect_error("timeout"))
        self.assertGreaterEqual(time.monotonic() - start, HELLO_TIMEOUT - 1)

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


def free_port():
    """A port free for both UDP and TCP on the loopback, as a TURN server takes both."""
    for _ in range(100):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.0.1", 0))
            port = udp.getsockname()[1]
            with socket.socket() as tcp:
                try:
                    tcp.bind(("127.0.0.1", port))
                    return port
                except OSError:
                    continue
    raise AssertionError("no free port")


class Coturn:
    """Debian's coturn on the loopback, configured as ./dev.sh meet has it, ended by its pid."""

    def __init__(self, folder):
        self.port = free_port()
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


class CommandLine(unittest.TestCase):
    def run_meet(self, *args):
        return subprocess.run([MEET, *args], capture_output=True, text=True, timeout=DEADLINE,
                              stdin=subprocess.DEVNULL)

    def test_help_and_version(self):
        shown = self.run_meet("--help")
        self.assertEqual(shown.returncode, 0)
        self.assertTrue(shown.stdout.startswith("usage: vandrel-meet --listen ADDR:PORT"))
        self.assertEqual(self.run_meet("--version").stdout, f"vandrel-meet {VERSION}\n")

    def test_mistakes_get_one_line(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-meet-") as folder:
            secret = os.path.join(folder, "secret")
            empty = os.path.join(folder, "empty")
            with open(secret, "w") as f:
                f.write("s\n")
            open(empty, "w").close()
            base = ["--listen", "127.0.0.1:0", "--turn", TURN[0]]
            taken = socket.socket()
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            busy = f"127.0.0.1:{taken.getsockname()[1]}"
            for args, status, words in (
                    ([], 2, "--listen ADDR:PORT is needed"),
                    (["--listen", "127.0.0.1:0", "--turn-secret-file", secret], 2,
                     "--turn URI is needed"),
                    ([*base], 2, "--turn-secret-file FILE is needed"),
                    ([*base, "--turn", "http://x", "--turn-secret-file", secret], 2,
                     "not a turn: or turns: URI"),
                    ([*base, "--turn-secret-file", secret, "--tls-cert", secret], 2,
                     "--tls-cert and --tls-key go together"),
                    ([*base, "--turn-secret-file", secret, "--shard", "O"], 2, "--shard"),
                    ([*base, "--turn-secret-file", secret, "--port", "1"], 2,
                     "unknown option --port"),
                    (["--listen", "7725", "--turn", TURN[0], "--turn-secret-file", secret], 2,
                     "not ADDR:PORT"),
                    ([*base, "--turn-secret-file", empty], 1, "is empty"),
                    ([*base, "--turn-secret-file", secret, "--tls-cert", secret, "--tls-key",
                      secret], 1, "--tls-cert and --tls-key: "),
                    ([*base, "--turn-secret-file", os.path.join(folder, "none")], 1,
                     "cannot read the TURN secret"),
                    (["--listen", busy, "--turn", TURN[0], "--turn-secret-file", secret], 1,
                     f"cannot listen on {busy}")):
                with self.subTest(args=args):
                    result = self.run_meet(*args)
                    self.assertEqual(result.returncode, status, result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith("vandrel-meet: "), lines)
                    self.assertIn(words, lines[0])
            taken.close()


if __name__ == "__main__":
    session.main()
