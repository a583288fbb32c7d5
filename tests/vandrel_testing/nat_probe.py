"""A UDP probe that runs inside a test namespace (python3 -m vandrel_testing.nat_probe PORT
[ADDRESS]), driven line by line on its standard input, answering in JSON lines:

    send HOST PORT PAYLOAD   -> nothing; each datagram that comes in is told as
                                {"datagram": PAYLOAD, "from": [HOST, PORT]}
    stun HOST PORT           -> {"mapped": [HOST, PORT], "server": [HOST, PORT]}: where a STUN
                                server saw this socket's binding request come from
    turn HOST PORT USER PASS -> {"relayed": [HOST, PORT], "mapped": [HOST, PORT]}: a TURN
                                allocation on the server, with a long-term credential
    permit HOST              -> {"permitted": HOST}: the allocation takes datagrams from HOST
    relay HOST PORT PAYLOAD  -> nothing; sent through the allocation. What comes through it is
                                told as a datagram with "relayed": true

A request that fails says {"error": CODE, "request": NAME}, one that gets no answer
{"no_answer": NAME}. The probe first says {"ready": [ADDRESS, PORT]}, and ends when its input
ends or after LIFETIME."""

import hashlib
import hmac
import ipaddress
import json
import os
import select
import socket
import sys
import time

LIFETIME = 120  # seconds: a probe that its test forgot ends by itself
TRIES, RETRY = 20, 0.5  # a request and its retransmissions, seconds apart: slow under load
MAGIC_COOKIE = 0x2112A442
HEADER = 20
# Message types: requests, their success (+0x100) and error (+0x110) answers, indications.
BINDING, ALLOCATE, CREATE_PERMISSION = 0x0001, 0x0003, 0x0008
SEND_INDICATION, DATA_INDICATION = 0x0016, 0x0017
SUCCESS, FAILURE = 0x0100, 0x0110
# Attributes.
USERNAME, MESSAGE_INTEGRITY, ERROR_CODE = 0x0006, 0x0008, 0x0009
XOR_PEER_ADDRESS, DATA, REALM, NONCE = 0x0012, 0x0013, 0x0014, 0x0015
XOR_RELAYED_ADDRESS, REQUESTED_ADDRESS_FAMILY = 0x0016, 0x0017
REQUESTED_TRANSPORT, XOR_MAPPED_ADDRESS = 0x0019, 0x0020
UDP = 17
UNAUTHORIZED = 401
INTEGRITY_LENGTH = 24  # the attribute's header and its HMAC-SHA1


def attribute(kind, value):
    return (kind.to_bytes(2, "big") + len(value).to_bytes(2, "big") + value
            + bytes(-len(value) % 4))


def message(kind, transaction, attributes=(), key=None):
    """A STUN message; with a key, signed by MESSAGE-INTEGRITY."""
    body = b"".join(attribute(k, v) for k, v in attributes)
    length = len(body) + (INTEGRITY_LENGTH if key else 0)
    data = (kind.to_bytes(2, "big") + length.to_bytes(2, "big")
            + MAGIC_COOKIE.to_bytes(4, "big") + transaction + body)
    if key:
        data += attribute(MESSAGE_INTEGRITY, hmac.new(key, data, hashlib.sha1).digest())
    return data


def parse(data):
    """(type, transaction, {attribute: value}) of a STUN message, else None."""
    if len(data) < HEADER or int.from_bytes(data[4:8], "big") != MAGIC_COOKIE:
        return None
    attributes, at = {}, HEADER
    while at + 4 <= len(data):
        kind, length = int.from_bytes(data[at:at + 2], "big"), int.from_bytes(
            data[at + 2:at + 4], "big")
        attributes.setdefault(kind, data[at + 4:at + 4 + length])
        at += 4 + length + -length % 4
    return int.from_bytes(data[:2], "big"), data[8:HEADER], attributes


def xor_address(value, transaction):
    """The [HOST, PORT] of an XOR-…-ADDRESS attribute."""
    key = MAGIC_COOKIE.to_bytes(4, "big") + transaction
    port = int.from_bytes(value[2:4], "big") ^ (MAGIC_COOKIE >> 16)
    return [str(ipaddress.ip_address(bytes(a ^ b for a, b in zip(value[4:], key)))), port]


def encode_xor_address(host, port, transaction):
    raw = ipaddress.ip_address(host).packed
    key = MAGIC_COOKIE.to_bytes(4, "big") + transaction
    family = 1 if len(raw) == 4 else 2
    return (bytes([0, family]) + (port ^ (MAGIC_COOKIE >> 16)).to_bytes(2, "big")
            + bytes(a ^ b for a, b in zip(raw, key)))


def error_code(attributes):
    value = attributes.get(ERROR_CODE, bytes(4))
    return (value[2] & 7) * 100 + value[3]


def say(**fields):
    print(json.dumps(fields), flush=True)


class Probe:
    def __init__(self, port, address):
        self.family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.socket = socket.socket(self.family, socket.SOCK_DGRAM)
        self.socket.bind((address, port))
        # transaction -> [server, request name, message, tries, when the next is due, answer]
        self.waiting = {}
        self.turn = None  # server, username, password; then realm, nonce and key
        say(ready=list(self.socket.getsockname()[:2]))

    def request(self, server, name, kind, attributes, answer, signed=False):
        """Sends a request until answer(type, transaction, attributes) has its answer.
        attributes(transaction) makes its attributes; signed ones carry the TURN credential."""
        transaction = os.urandom(12)
        key = None
        listed = attributes(transaction)
        if signed:
            turn = self.turn
            listed = [(USERNAME, turn["username"].encode()), (REALM, turn["realm"]),
                      (NONCE, turn["nonce"])] + listed
            key = turn["key"]
        data = message(kind, transaction, listed, key)
        self.waiting[transaction] = [server, name, data, 0, 0, answer]

    def allocate(self, server):
        """Asks for an allocation; on the server's challenge, again with the credential."""
        def attributes(_):
            listed = [(REQUESTED_TRANSPORT, bytes([UDP, 0, 0, 0]))]
            if self.family == socket.AF_INET6:
                listed.append((REQUESTED_ADDRESS_FAMILY, bytes([2, 0, 0, 0])))
            return listed

        def answer(kind, transaction, answered):
            if kind == ALLOCATE | SUCCESS:
                say(relayed=xor_address(answered[XOR_RELAYED_ADDRESS], transaction),
                    mapped=xor_address(answered[XOR_MAPPED_ADDRESS], transaction))
            elif error_code(answered) == UNAUTHORIZED and "key" not in self.turn:
                turn = self.turn
                realm = answered.get(REALM, b"")
                secret = f"{turn['username']}:{realm.decode()}:{turn['password']}"
                turn.update(realm=realm, nonce=answered.get(NONCE, b""),
                            key=hashlib.md5(secret.encode()).digest())
                self.request(server, "turn", ALLOCATE, attributes, answer, signed=True)
            else:
                say(error=error_code(answered), request="turn")
        self.request(server, "turn", ALLOCATE, attributes, answer)

    def permit(self, host):
        def answer(kind, transaction, answered):
            if kind == CREATE_PERMISSION | SUCCESS:
                say(permitted=host)
            else:
                say(error=error_code(answered), request="permit")
        self.request(self.turn["server"], "permit", CREATE_PERMISSION,
                     lambda transaction: [(XOR_PEER_ADDRESS,
                                           encode_xor_address(host, 0, transaction))],
                     answer, signed=True)

    def relay(self, host, port, payload):
        transaction = os.urandom(12)
        self.socket.sendto(message(SEND_INDICATION, transaction, [
            (XOR_PEER_ADDRESS, encode_xor_address(host, port, transaction)),
            (DATA, payload.encode())]), self.turn["server"])

    def receive(self):
        data, source = self.socket.recvfrom(65536)
        parsed = parse(data)
        if parsed and parsed[1] in self.waiting:
            kind, transaction, attributes = parsed
            answer = self.waiting.pop(transaction)[5]
            answer(kind, transaction, attributes)
        elif parsed and parsed[0] == DATA_INDICATION:
            kind, transaction, attributes = parsed
            say(datagram=attributes.get(DATA, b"").decode(errors="replace"),
                relayed=True, **{"from": xor_address(attributes[XOR_PEER_ADDRESS], transaction)})
        else:
            say(datagram=data.decode(errors="replace"), **{"from": list(source[:2])})

    def command(self, line):
        words = line.split()
        if words[0] == "send":
            self.socket.sendto(" ".join(words[3:]).encode(), (words[1], int(words[2])))
        elif words[0] == "stun":
            server = (words[1], int(words[2]))

            def answer(kind, transaction, attributes):
                say(mapped=xor_address(attributes[XOR_MAPPED_ADDRESS], transaction),
                    server=list(server))
            self.request(server, "stun", BINDING, lambda _: [], answer)
        elif words[0] == "turn":
            server = (words[1], int(words[2]))
            self.turn = {"server": server, "username": words[3], "password": words[4]}
            self.allocate(server)
        elif words[0] == "permit":
            self.permit(words[1])
        elif words[0] == "relay":
            self.relay(words[1], int(words[2]), " ".join(words[3:]))

    def retransmit(self):
        """Sends each request that is due; returns the seconds until the next is."""
        now = time.monotonic()
        for transaction, waiting in list(self.waiting.items()):
            server, name, data, tries, due, _ = waiting
            if due > now:
                continue
            if tries == TRIES:
                del self.waiting[transaction]
                say(no_answer=name)
                continue
            self.socket.sendto(data, server)
            waiting[3:5] = [tries + 1, now + RETRY]
        return min((waiting[4] for waiting in self.waiting.values()), default=now + LIFETIME) - now

    def run(self):
        end = time.monotonic() + LIFETIME
        while time.monotonic() < end:
            wait = min(self.retransmit(), end - time.monotonic())
            ready, _, _ = select.select([sys.stdin, self.socket], [], [], max(wait, 0))
            if self.socket in ready:
                self.receive()
            if sys.stdin in ready:
                line = sys.stdin.readline()
                if not line:
                    return
                self.command(line)


if __name__ == "__main__":
    Probe(int(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else "0.0.0.0").run()
