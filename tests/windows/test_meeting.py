"""The Windows build meets the Linux build by a code through the Linux build's vandrel-meet, in
a pair of namespaces joined by a veth pair, since WebRTC takes no loopback candidate: wine's
server and the Windows programs in one with the service, the Linux vandrel-trace in the other.
The Windows game, unpacked from its zip into a folder named in letters of several languages,
asks for a code, says it and shows it in its title, plays Blue once the Linux guest joins with
it, and both recordings are the same to the byte; the Windows vandrel-trace
joins a Linux host's code the other way round. The game loads the WebRTC library from beside
itself only once it goes online: offline it maps none."""

import os
import tempfile
import unittest
import zipfile

from vandrel_testing import meet, netns, session
from vandrel_testing.constants import VERSION
from vandrel_testing.game import Game, find_window, mapped_files
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_PLAYED,
                                    TracePeer, guest_plays_the_games_code, said_code,
                                    script)
from vandrel_testing.screen import shows_frame
from vandrel_testing.session import wait_until
from vandrel_testing.wine import wine_desktop

WINDOWS_TRACE = os.environ["VANDREL_TRACE_EXE"]
FOLDER = f"vandrel-{VERSION}-windows"
ZIP = os.path.join(os.path.dirname(os.path.dirname(os.environ["VANDREL_EXE"])), f"{FOLDER}.zip")
LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
LINUX_MEET = os.environ.get("VANDREL_LINUX_MEET", "")
MISSING = netns.missing_tools(("ip",))
WEBRTC_LIBRARY = "vandrel_webrtc.dll"
HOST_TICKS, GUEST_TICKS = 180, 150  # short: the meeting is the point, not the match
MATCH_DEADLINE = 120  # seconds for the meeting and the match under wine on a loaded machine


def webrtc_mapped(process):
    """Whether the process maps the WebRTC library's file: wine maps each DLL it loads."""
    return any(os.path.basename(path).lower() == WEBRTC_LIBRARY
               for path in mapped_files(process.pid))


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(LINUX_TRACE and LINUX_MEET,
                     "needs VANDREL_LINUX_TRACE and VANDREL_LINUX_MEET, the Linux build's "
                     "vandrel-trace and vandrel-meet (./dev.sh test names them)")
class WindowsMeetsLinuxByCode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.spaces = netns.Pair()
        cls.addClassCleanup(cls.spaces.close)
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup, inside=cls.spaces.ns("a"))
        cls.service = meet.service_in(cls.spaces, LINUX_MEET)
        cls.addClassCleanup(cls.service.close)

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="vandrel-meeting-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def linux_start(self, command, **popen_args):
        """Starts a Linux program in the other namespace."""
        return self.spaces.start("b", command, **popen_args)

    def unpacked_game(self):
        """vandrel.exe in the portable zip, unpacked as a player would, into a folder whose
        name Windows' ANSI code page cannot spell."""
        folder = os.path.join(self.folder, "Jürgen's Spiele \u0416")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(folder)
        return os.path.join(folder, FOLDER, "vandrel.exe")

    def test_the_unpacked_game_creates_a_code_and_a_linux_guest_plays_it_to_the_same_recording(
            self):
        host_demo = os.path.join(self.folder, "host.demo")
        host = Game(self.display, executable=self.unpacked_game(), wine=self.wine,
                    args=["--online", "--meet", self.service.url,
                          "--record", self.wine.path(host_demo)])
        self.addCleanup(host.close)
        code = said_code(host.stderr, host.process)
        host.window = find_window(self.display, host.process, "--name",
                                  f"you play Blue - code {code}")
        # Online, the game has loaded the library, which it keeps to the end.
        wait_until(lambda: webrtc_mapped(host.process), what="the WebRTC library to load")
        guest_plays_the_games_code(host, host_demo, code, self.linux_start, LINUX_TRACE,
                                   self.folder, self.service.url, GUEST_TICKS, MATCH_DEADLINE)

    def test_the_windows_trace_joins_a_linux_hosts_code_to_the_same_recording(self):
        host = TracePeer(self.linux_start, LINUX_TRACE, self.folder, "host",
                         ["--online", "--meet", self.service.url],
                         script(ARROWS_AND_ENTER, HOST_TICKS, 3))
        self.addCleanup(session.stop, host.process)
        code = said_code(host.stderr, host.process)
        guest = TracePeer(self.wine.start, WINDOWS_TRACE, self.folder, "guest",
                          ["--online", code, "--meet", self.service.url],
                          script(LETTERS_AND_ENTER, HOST_TICKS + 30, 4))
        self.addCleanup(session.stop, guest.process)
        self.assertEqual(guest.wait(MATCH_DEADLINE), STATUS_PLAYED, guest.stderr())
        self.assertEqual(host.wait(MATCH_DEADLINE), STATUS_PLAYED, host.stderr())
        self.assertIn("Blue left", guest.stderr())
        self.assertEqual(guest.read("demo"), host.read("demo"))

    def test_offline_the_game_maps_no_webrtc_library(self):
        with Game(self.display, wine=self.wine) as game:
            game.wait_window()
            game.wait_screen(shows_frame, "a frame of the offline game")
            self.assertFalse(webrtc_mapped(game.process))


if __name__ == "__main__":
    session.main()
