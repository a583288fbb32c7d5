"""A host behind a home router running miniupnpd maps its port by itself, says the public
address to give, and a player outside joins it there and plays; the mapping is gone once the
host ends. Behind a carrier NAT the router maps nothing, and the host says so with the address
that coturn says the world sees, and points to --online. Both sides are vandrel-trace."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.online import ARROWS_AND_ENTER, STATUS_PLAYED, script
from vandrel_testing.session import DEADLINE, main, reap, stop, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
MISSING = netns.missing_tools(nat.TOOLS + nat.UPNP_TOOLS)
PORT = 7725
TICKS = 150  # a short match: the host's port is mapped only while it runs
MAPPING = dict(os.environ, VANDREL_PORT_MAPPING="on")


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
class DirectHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.cone, cls.carrier = cls.lab.add_mapping_homes()

    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-direct-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def trace(self, name, where, args, ticks):
        """vandrel-trace in namespace where; returns the process and a reader of its stderr."""
        path = lambda suffix: os.path.join(self.directory, f"{name}.{suffix}")
        with open(path("trace"), "w") as f:
            f.write(script(ARROWS_AND_ENTER, ticks, len(name)))
        with open(path("trace"), "rb") as stdin, open(path("err"), "wb") as err:
            process = self.lab.start(where, [TRACE, *args], stdin=stdin,
                                     stdout=subprocess.DEVNULL, stderr=err, env=MAPPING)

        def said():
            with open(path("err")) as f:
                return f.read()
        return process, said

    def mappings(self, home):
        return self.lab.run(home.router, "nft", "list", "chain", "inet", "home",
                            "prerouting_miniupnpd").count("dnat")

    def test_a_mapped_host_is_joined_from_outside_at_its_public_address(self):
        public = f"{self.cone.public_address}:{PORT}"
        host, host_said = self.trace("host", self.cone.host,
                                     ["--host", str(PORT), "--stun", nat.SERVER], TICKS)
        wait_until(lambda: f"public address {public} (mapped by UPnP)" in host_said(),
                   what="the host to say its public address")
        self.assertEqual(self.mappings(self.cone), 1)
        join, join_said = self.trace("join", "outside", ["--join", public], TICKS)
        for process, said in ((join, join_said), (host, host_said)):
            reap(process, DEADLINE)
            self.assertEqual(process.returncode, STATUS_PLAYED, said())
        self.assertIn("is here", join_said())
        self.assertEqual(self.mappings(self.cone), 0)

    def test_behind_a_carrier_nat_the_host_points_to_online_play(self):
        host, said = self.trace("carrier", self.carrier.host,
                                ["--host", str(PORT), "--stun", nat.SERVER], TICKS)
        self.addCleanup(stop, host)  # it waits for an opponent who never comes
        wait_until(lambda: "use --online" in said(), what="the host to say it cannot be reached")
        line = next(line for line in said().splitlines() if "use --online" in line)
        # Its router there tells no outside address, as a router behind another NAT does.
        self.assertIn("mapped no port, and the world sees this network as "
                      f"{self.carrier.public_address}:", line)
        self.assertEqual(self.mappings(self.carrier), 0)


if __name__ == "__main__":
    main()
