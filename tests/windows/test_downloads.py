"""What a Windows player downloads: the portable zip, one folder holding a program that needs
only Windows' own DLLs, its sounds, the online banner's font with its licence, and the licence;
and the installer, which installs silently
for one user without administrator rights, with a Start-menu entry, an entry among the
installed programs and an uninstaller, after which the installed game starts."""

import glob
import os
import subprocess
import unittest
import zipfile

from vandrel_testing import session
from vandrel_testing.constants import VERSION
from vandrel_testing.game import Game
from vandrel_testing.screen import shows_frame
from vandrel_testing.wine import wine_desktop

BUILD = os.path.dirname(os.path.dirname(os.environ["VANDREL_EXE"]))
ZIP = os.path.join(BUILD, f"vandrel-{VERSION}-windows.zip")
INSTALLER = os.path.join(BUILD, f"vandrel-{VERSION}-setup.exe")
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vandrel"
FOLDER_FILES = {"vandrel.exe", "hitwall.wav", "bang.wav", "LICENSE.txt", "DejaVuSans.ttf",
                "DejaVuSans-LICENSE.txt"}
# Online play's banner font and its licence, as Debian's fonts-dejavu-core has them.
FONT_FILES = {"DejaVuSans.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              "DejaVuSans-LICENSE.txt": "/usr/share/doc/fonts-dejavu-core/copyright"}
# What every Windows since XP has in its system folder.
SYSTEM_DLLS = {"advapi32.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll",
               "msvcrt.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll",
               "user32.dll", "version.dll", "winmm.dll", "ws2_32.dll"}


def pe_facts(path):
    """(DLL names in lower case, subsystem line) of a Windows program, as objdump reads them."""
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                         capture_output=True, text=True, timeout=session.DEADLINE).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in out.splitlines()
            if "DLL Name:" in line}
    subsystem = next(line for line in out.splitlines() if line.startswith("Subsystem"))
    return dlls, subsystem


class PortableZipTest(unittest.TestCase):
    def test_one_folder_with_the_program_its_sounds_its_font_and_the_licences(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            folders = {n.split("/", 1)[0] for n in names}
            self.assertEqual(folders, {"vandrel-windows"}, names)
            self.assertEqual({n.split("/", 1)[1] for n in names}, FOLDER_FILES)
            with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
                    os.path.abspath(__file__)))), "assets", "hitwall.wav"), "rb") as f:
                self.assertEqual(archive.read("vandrel-windows/hitwall.wav"), f.read())
            for name, original in FONT_FILES.items():
                with open(original, "rb") as f:
                    self.assertEqual(archive.read(f"vandrel-windows/{name}"), f.read(), name)

    def test_the_program_is_a_windows_gui_program_on_system_dlls_alone(self):
        folder = os.path.join(BUILD, "vandrel-windows", "vandrel.exe")
        dlls, subsystem = pe_facts(folder)
        self.assertLessEqual(dlls, SYSTEM_DLLS)
        self.assertIn("Windows GUI", subsystem)
        with open(folder, "rb") as f:
            program = f.read()
        # The version resource, in the UTF-16 its strings are kept in.
        for text in ("ProductVersion", VERSION, "Vandrel"):
            self.assertIn(text.encode("utf-16-le"), program, text)


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup)
        result = cls.wine.run(INSTALLER, "/S", timeout=4 * session.DEADLINE)
        if result.returncode != 0:
            raise AssertionError(f"the installer failed: {result.returncode} {result.stderr}")
        users = os.path.join(cls.wine.prefix, "drive_c", "users")
        found = glob.glob(os.path.join(users, "*", "AppData", "Local", "Programs", "Vandrel"))
        if len(found) != 1:
            raise AssertionError(f"not installed under the user's programs folder: {found}")
        cls.installed = found[0]
        cls.user = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(found[0]))))

    def test_1_files_menu_entry_and_uninstall_entry_for_this_user(self):
        self.assertEqual(set(os.listdir(self.installed)), FOLDER_FILES | {"uninstall.exe"})
        menu = os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "Vandrel.lnk")
        self.assertTrue(os.path.isfile(menu), menu)
        # Asked of the registry through wine: its file on disk is written out only now and then.
        entry = self.wine.run("reg", "query", UNINSTALL_KEY)
        self.assertEqual(entry.returncode, 0, entry.stdout + entry.stderr)
        self.assertRegex(entry.stdout, rf"DisplayVersion\s+REG_SZ\s+{VERSION}")
        self.assertRegex(entry.stdout, r"UninstallString\s+REG_SZ\s+.*uninstall\.exe")

    def test_2_the_installed_game_starts(self):
        with Game(self.display, executable=os.path.join(self.installed, "vandrel.exe"),
                  wine=self.wine) as game:
            game.wait_window()
            game.wait_screen(shows_frame, "a frame of the installed game")

    def test_3_the_uninstaller_takes_it_all_away(self):
        result = self.wine.run(os.path.join(self.installed, "uninstall.exe"), "/S")
        self.assertEqual(result.returncode, 0, result.stderr)
        # It runs on from a copy of itself, which removes the folder when done.
        session.wait_until(lambda: not os.path.exists(self.installed),
                           what="the installed folder to go")


if __name__ == "__main__":
    session.main()
