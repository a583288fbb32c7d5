"""vandrel.exe started from a command prompt, under wine: a program of the window subsystem,
which Windows starts with no console and no standard handles, writes its help, its version, a
refused command line and the settings file's warnings into the prompt's console all the same;
output redirected to a pipe stays in the pipe."""

import os
import re
import tempfile
import unittest
import zipfile

from vandrel_testing import session
from vandrel_testing.constants import VERSION
from vandrel_testing.wine import wine_desktop

BUILD = os.path.dirname(os.path.dirname(os.environ["VANDREL_EXE"]))
README = (os.path.join(BUILD, f"vandrel-{VERSION}-windows.zip"),
          f"vandrel-{VERSION}-windows/README.txt")
# A settings file with one mistake, and a demo that is not there, so that the game ends at once
# after the warning, with no window.
SETTINGS = "[window]\nscale = big\n"


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup)
        cls.folder = tempfile.TemporaryDirectory(prefix="vandrel-console-")
        cls.addClassCleanup(cls.folder.cleanup)
        cls.settings = os.path.join(cls.folder.name, "vandrel.ini")
        with open(cls.settings, "w") as f:
            f.write(SETTINGS)

    def in_console(self, *args):
        return self.wine.run_in_console(os.environ["VANDREL_EXE"], *args)

    def test_what_the_game_says_shows_in_the_console(self):
        settings = self.wine.path(self.settings)
        missing = self.wine.path(os.path.join(self.folder.name, "none.demo"))
        cases = [
            (["--version"], 0, [f"vandrel {VERSION}\n"]),
            (["--help"], 0, ["Usage: vandrel [OPTION]...", "--fullscreen", "--host"]),
            (["--scale", "x"], 2, ["vandrel: --scale 'x': scale must be a whole number"]),
            (["--config", settings, "--play", missing], 2,
             [f"vandrel: {settings}:2: scale must be a whole number or auto\n", "none.demo"]),
        ]
        for args, status, lines in cases:
            with self.subTest(args=args):
                shown_status, shown = self.in_console(*args)
                self.assertEqual(shown_status, status, shown)
                for line in lines:
                    self.assertIn(line, shown)

    def test_the_help_names_the_settings_file_that_the_readme_names(self):
        status, shown = self.in_console("--help")
        self.assertEqual(status, 0, shown)
        path = re.search(r"Settings are read from (\S+);", shown)
        self.assertIsNotNone(path, shown)
        with zipfile.ZipFile(README[0]) as archive:
            self.assertIn(path.group(1), archive.read(README[1]).decode("ascii"))

    def test_output_redirected_to_a_pipe_stays_there(self):
        result = self.wine.run(os.environ["VANDREL_EXE"], "--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.replace("\r", ""), f"vandrel {VERSION}\n")


if __name__ == "__main__":
    session.main()
