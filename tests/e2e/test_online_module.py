"""Online play is a module the game loads only on going online: offline the game maps none of
online play's libraries, neither at its start nor once it plays, and its program file names
none; hosting, it loads the module from the folder beside itself; where the module is missing or
is no module, --host ends with one line that says online play is not installed."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import (ONLINE_MODULE, Game, online_libraries, start_game,
                                  wait_moved)
from vandrel_testing.ports import free_port
from vandrel_testing.screen import BLUE
from vandrel_testing.session import wait_until

PORT = free_port()
MOVED = 10  # pixels: Blue has moved once pushed


class OnlineModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)
        cls.executable = os.environ["VANDREL_EXE"]

    def start(self, *args, executable=None):
        game = Game(self.display, executable=executable, args=args)
        self.addCleanup(game.close)
        return game

    def test_the_offline_game_maps_nothing_of_online_play(self):
        needed = subprocess.run(["ldd", self.executable], capture_output=True, text=True,
                                check=True).stdout
        self.assertEqual(re.findall(r"\S*(?:libenet|libSDL2_ttf)\S*", needed), [])
        game, _, blue, _ = start_game(self.display)
        self.addCleanup(game.close)
        self.assertEqual(online_libraries(game.process.pid), [])
        # Playing changes nothing: Blue pushed, and shown moving, maps none of them either.
        game.focus()
        game.key("Right")
        wait_moved(game, BLUE, blue, MOVED)
        self.assertEqual(online_libraries(game.process.pid), [])

    def test_hosting_loads_the_module_beside_the_game(self):
        host = self.start("--host", str(PORT))
        wait_until(lambda: "waiting for Red on UDP port" in host.stderr(), what="the host")
        loaded = online_libraries(host.process.pid)
        module = os.path.join(os.path.dirname(self.executable), ONLINE_MODULE)
        self.assertTrue(any(os.path.exists(p) and os.path.samefile(p, module) for p in loaded),
                        loaded)
        self.assertTrue(any("libenet" in p for p in loaded), loaded)
        host.wait_window()
        host.request_close()
        self.assertEqual(host.wait(), 0)

    def test_without_its_module_online_play_says_it_is_not_installed(self):
        for case, module_bytes in (("no module", None), ("a file that is no module", b"ELF?")):
            with self.subTest(case), tempfile.TemporaryDirectory(prefix="vandrel-alone-") as tmp:
                alone = os.path.join(tmp, "vandrel")
                shutil.copy(self.executable, alone)
                if module_bytes is not None:
                    os.mkdir(os.path.join(tmp, os.path.dirname(ONLINE_MODULE)))
                    with open(os.path.join(tmp, ONLINE_MODULE), "wb") as f:
                        f.write(module_bytes)
                game = self.start("--host", str(PORT), executable=alone)
                self.assertEqual(game.wait(), 1)
                lines = game.stderr().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("vandrel: online play is not installed: "),
                                lines[0])
                self.assertIn(os.path.basename(ONLINE_MODULE), lines[0])


if __name__ == "__main__":
    session.main()
