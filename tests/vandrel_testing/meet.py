"""The meeting service, vandrel-meet, on the loopback for the tests and the bench: the real
program on a free port, ended by its pid, and WebSocket clients of its protocol from any
loopback address (the whole of 127/8 is this machine's, and the service tells sources apart by
their address). The clients are Debian's python3-websocket."""

import base64
import hashlib
import hmac
import json
import os
import re
import select
import socket
import ssl
import subprocess
import tempfile
import time
import urllib.parse

import websocket

from vandrel_testing import netns, session

DEADLINE = 30  # seconds for any one answer; generous on purpose
SECRET = b"north-sea"
SHARD = "K"
TURN = ["turn:127.0.0.1:3478?transport=udp", "turn:127.0.0.1:3478?transport=tcp",
        "turns:127.0.0.1:5349"]
# A host candidate as browsers write them, on a documentation address.
CANDIDATE = {"candidate": "candidate:1 1 udp 2130706431 192.0.2.10 50000 typ host",
             "sdpMid": "0", "sdpMLineIndex": 0}
CLOSE_NORMAL, CLOSE_GOING_AWAY, CLOSE_POLICY, CLOSE_TOO_BIG = 1000, 1001, 1008, 1009


def turn_password(username, secret=SECRET):
    """The password that goes with username under coturn's shared-secret scheme: the base64 of
    the username's HMAC-SHA1 under the secret."""
    return base64.b64encode(hmac.new(secret, username.encode(), hashlib.sha1).digest()).decode()


def turn_credential(lifetime, label, secret=SECRET):
    """A TURN username and password that hold for lifetime seconds, as vandrel-meet mints them:
    the username is the expiry in seconds since 1970 and a label."""
    username = f"{int(time.time()) + lifetime}:{label}"
    return username, turn_password(username, secret)


def secret_file(folder):
    path = os.path.join(folder, "turn-secret")
    with open(path, "wb") as f:
        f.write(SECRET + b"\n")
    return path


class Service:
    """vandrel-meet on a free port of the loopback, as shard K, ended by its pid."""

    def __init__(self, program, turn=TURN, tls=(), listen="127.0.0.1:0", prefix=()):
        """prefix goes before the command: ip netns exec NAME, say."""
        self.folder = tempfile.TemporaryDirectory(prefix="vandrel-meet-")
        args = [*prefix, program, "--listen", listen, "--turn-secret-file",
                secret_file(self.folder.name), "--shard", SHARD]
        for uri in turn:
            args += ["--turn", uri]
        if tls:
            args += ["--tls-cert", tls[0], "--tls-key", tls[1]]
        self.process = session.start(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True)
        ready, _, _ = select.select([self.process.stderr], [], [], DEADLINE)
        line = self.process.stderr.readline() if ready else ""
        found = re.search(r"listening on (wss?://\S+) as shard K$", line)
        if not found:
            self.close()
            raise AssertionError(f"vandrel-meet did not start: {line!r}")
        self.url = found.group(1)

    def close(self):
        session.stop(self.process)
        self.process.stderr.close()
        self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Client:
    """One side, from the given source address; over TLS to a wss:// address, trusting the
    certificate authority given."""

    def __init__(self, url, source=None, authority=None):
        where = urllib.parse.urlsplit(url)
        raw = socket.create_connection((where.hostname, where.port), timeout=DEADLINE,
                                       source_address=(source, 0) if source else None)
        if url.startswith("wss:"):
            context = ssl.create_default_context(cafile=authority)
            raw = context.wrap_socket(raw, server_hostname=where.hostname)
        self.ws = websocket.create_connection(url, socket=raw, timeout=DEADLINE)

    def send(self, **fields):
        self.ws.send(json.dumps({"v": 1, **fields}))

    def receive(self):
        """The next message as a dict, or the close frame's status as an int."""
        opcode, data = self.ws.recv_data()
        if opcode == websocket.ABNF.OPCODE_CLOSE:
            return int.from_bytes(data[:2], "big")
        return json.loads(data)

    def expect(self, kind):
        message = self.receive()
        assert isinstance(message, dict) and message.get("type") == kind, (kind, message)
        assert message["v"] == 1, message
        return message

    def expect_error(self, error, close=CLOSE_POLICY):
        """The error message, then the close frame; returns the error's sentence."""
        message = self.expect("error")
        assert message["error"] == error, message
        if close:
            assert self.receive() == close, f"no close {close} after {message}"
        return message["message"]

    def close(self):
        self.ws.close()


def pair(service, guest_source=None):
    """A host that asks for a code and a guest that joins with it; returns both clients and the
    host's created message."""
    host = Client(service.url)
    host.send(type="create")
    created = host.expect("created")
    guest = Client(service.url, guest_source)
    # As a player may type it: small letters, no dash.
    guest.send(type="join", code=created["code"].lower().replace("-", ""))
    return host, guest, created


def service_in(spaces, program, name="a"):
    """vandrel-meet listening in namespace name of a netns.Pair, with no TURN server to hand out:
    between the pair's two ends the host candidates carry the match."""
    return Service(program, listen=f"{netns.ADDRESSES[name]}:0", prefix=spaces.ns(name))
