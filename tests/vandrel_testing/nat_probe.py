"""A UDP probe that runs inside a test namespace (python3 -m vandrel_testing.nat_probe PORT
[ADDRESS]), driven line by line on its standard input, answering in JSON lines:

    send HOST PORT PAYLOAD  -> nothing; each datagram that comes in is told as
                               {"datagram": PAYLOAD, "from": [HOST, PORT]}
    stun HOST PORT          -> {"mapped": [HOST, PORT], "server": [HOST, PORT]}, the address a
                               STUN server saw this socket's binding request come from, or
                               {"no_answer": [HOST, PORT]}

It first says {"ready": [ADDRESS, PORT]}, and ends when its input ends or after LIFETIME."""

import ipaddress
import json
import os
import select
import socket
import sys
import time

LIFETIME = 120  # seconds: a probe that its test forgot ends by itself
STUN_TRIES, STUN_RETRY = 10, 0.3  # a binding request and its retransmissions, seconds apart
MAGIC_COOKIE = 0x2112A442
BINDING_REQUEST, BINDING_SUCCESS = 0x0001, 0x0101
XOR_MAPPED_ADDRESS = 0x0020
FAMILIES = {1: socket.AF_INET, 2: socket.AF_INET6}


def binding_request(transaction):
    return (BINDING_REQUEST.to_bytes(2, "big") + bytes(2) + MAGIC_COOKIE.to_bytes(4, "big")
            + transaction)


def mapped_address(message, transaction):
    """The XOR-MAPPED-ADDRESS of a binding success for transaction, else None."""
    if (len(message) < 20 or int.from_bytes(message[:2], "big") != BINDING_SUCCESS
            or message[8:20] != transaction):
        return None
    key = message[4:20]
    at = 20
    while at + 4 <= len(message):
        kind, length = int.from_bytes(message[at:at + 2], "big"), int.from_bytes(
            message[at + 2:at + 4], "big")
        value = message[at + 4:at + 4 + length]
        if kind == XOR_MAPPED_ADDRESS:
            port = int.from_bytes(value[2:4], "big") ^ (MAGIC_COOKIE >> 16)
            raw = bytes(a ^ b for a, b in zip(value[4:], key))
            return str(ipaddress.ip_address(raw)), port
        at += 4 + (length + 3) // 4 * 4
    return None


def say(**fields):
    print(json.dumps(fields), flush=True)


class Probe:
    def __init__(self, port, address):
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.socket = socket.socket(family, socket.SOCK_DGRAM)
        self.socket.bind((address, port))
        self.stun_waiting = {}  # transaction -> (server, tries, when the next is due)
        say(ready=list(self.socket.getsockname()[:2]))

    def receive(self):
        payload, source = self.socket.recvfrom(65536)
        source = [source[0], source[1]]
        for transaction, (server, _, _) in list(self.stun_waiting.items()):
            mapped = mapped_address(payload, transaction)
            if mapped:
                del self.stun_waiting[transaction]
                say(mapped=list(mapped), server=list(server))
                return
        say(datagram=payload.decode(errors="replace"), **{"from": source})

    def command(self, line):
        words = line.split()
        if words[0] == "send":
            self.socket.sendto(" ".join(words[3:]).encode(), (words[1], int(words[2])))
        elif words[0] == "stun":
            self.stun_waiting[os.urandom(12)] = ((words[1], int(words[2])), 0, 0)

    def retransmit(self):
        """Sends each binding request that is due; returns the seconds until the next is."""
        now = time.monotonic()
        for transaction, waiting in list(self.stun_waiting.items()):
            server, tries, due = waiting
            if due > now:
                continue
            if tries == STUN_TRIES:
                del self.stun_waiting[transaction]
                say(no_answer=list(server))
                continue
            self.socket.sendto(binding_request(transaction), server)
            self.stun_waiting[transaction] = (server, tries + 1, now + STUN_RETRY)
        return min((due for _, _, due in self.stun_waiting.values()), default=now + LIFETIME) - now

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
