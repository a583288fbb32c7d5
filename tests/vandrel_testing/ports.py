"""Ports for the servers the tests start on this machine: each run takes one that nothing holds
at that moment, so that tests side by side (ctest -j) never meet on one port."""

import socket

UDP, TCP = socket.SOCK_DGRAM, socket.SOCK_STREAM
# Picks to try before giving up, when the system's pick for one kind is taken for another.
ATTEMPTS = 100


def free_port(*kinds):
    """A port free on every IPv4 address of this machine for each of kinds: UDP (the default)
    for the game's ENet, TCP for the meeting service and HTTP, both for a TURN server. The
    system picks it for port 0, and it is closed again for the program to take; its picks
    spread over its whole range, so two tests that pick at once all but never get the same."""
    kinds = kinds or (UDP,)
    for _ in range(ATTEMPTS):
        with socket.socket(socket.AF_INET, kinds[0]) as first:
            first.bind(("", 0))
            port = first.getsockname()[1]
            if all(_bindable(port, kind) for kind in kinds[1:]):
                return port
    raise AssertionError(f"no port free for all of {kinds} in {ATTEMPTS} picks")


def _bindable(port, kind):
    with socket.socket(socket.AF_INET, kind) as s:
        try:
            s.bind(("", port))
        except OSError:
            return False
    return True
