"""The meeting service's bounds, each from one source as a player or a script would meet
them: a flood of codes, too many connections, a code guessed wrong again and again, a code of
another shard, a message too large, messages that are not the protocol's, too many messages,
and a connection that says nothing until its deadline."""

import json
import os
import time
import unittest

from vandrel_testing import session
from vandrel_testing.meet import CANDIDATE, CLOSE_TOO_BIG, SHARD, Client, Service, pair

MEET = os.environ["VANDREL_MEET_EXE"]
# The service's rules, as its README gives them.
CREATE_BURST = GUESS_BURST = 10
CONNECTIONS_PER_SOURCE = 8
HELLO_TIMEOUT = 10
MAX_MESSAGE_BYTES = 16 << 10
MAX_MESSAGES_PER_SIDE = 100


class Bounds(unittest.TestCase):
    def setUp(self):
        self.service = Service(MEET)
        self.addCleanup(self.service.close)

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


if __name__ == "__main__":
    session.main()
