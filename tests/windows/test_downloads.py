"""What a Windows player downloads: the portable zip, one folder of the zip's name holding a
program that needs only Windows' own DLLs and tells Windows it draws for the monitor's pixel
density, its sounds, the online banner's font with its licence, the WebRTC library that meeting
by a code loads (itself on system DLLs alone), the licence and a README; and the installer,
which installs silently for one user without administrator rights, with Start-menu entries for
the game and its README, a desktop shortcut, an entry among the installed programs with its
size, and an uninstaller, after which the installed game starts; installed again while the
game runs, it closes the game first, as the uninstaller does, and the uninstaller takes every
file away."""

import glob
import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from vandrel_testing import pe, session
from vandrel_testing.constants import VERSION
from vandrel_testing.game import Game
from vandrel_testing.screen import shows_frame
from vandrel_testing.wine import wine_desktop

BUILD = os.path.dirname(os.path.dirname(os.environ["VANDREL_EXE"]))
FOLDER = f"vandrel-{VERSION}-windows"
ZIP = os.path.join(BUILD, f"{FOLDER}.zip")
INSTALLER = os.path.join(BUILD, f"vandrel-{VERSION}-setup.exe")
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vandrel"
WEBRTC_LIBRARY = "vandrel_webrtc.dll"
FOLDER_FILES = {"vandrel.exe", "hitwall.wav", "bang.wav", "LICENSE.txt", "README.txt",
                "DejaVuSans.ttf", "DejaVuSans-LICENSE.txt", WEBRTC_LIBRARY}
DEVELOPERS = "The Vandrel developers"
# The names Windows knows its versions by in a manifest, from Windows 7 to Windows 10 and 11.
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
# What a player looks for in the README, and the words that show it is there.
README_TOPICS = {"the keys": ["arrow keys", "W (up)", "Enter"],
                 "fullscreen": ["F11", "Alt+Enter", "--fullscreen"],
                 "the settings file": ["%APPDATA%\\vandrel\\vandrel.ini"],
                 "online play": ["--host", "--join", "7725", "allow it on private networks"],
                 "meeting by a code": ["--online", "--meet", "meet = ", WEBRTC_LIBRARY],
                 "the licence": ["MIT", "LICENSE.txt", "DejaVuSans-LICENSE.txt"]}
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


def version_strings(path):
    """The version resource's strings of a program file, as bytes in the UTF-16 they are kept in."""
    found = pe.resource(path, pe.RT_VERSION, 1)
    if found is None:
        raise AssertionError(f"no version resource in {path}")
    return found


class PortableZipTest(unittest.TestCase):
    def test_one_folder_of_its_name_with_the_program_and_all_it_loads_the_readme_and_licences(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            folders = {n.split("/", 1)[0] for n in names}
            self.assertEqual(folders, {FOLDER}, names)
            self.assertEqual({n.split("/", 1)[1] for n in names}, FOLDER_FILES)
            with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
                    os.path.abspath(__file__)))), "assets", "hitwall.wav"), "rb") as f:
                self.assertEqual(archive.read(f"{FOLDER}/hitwall.wav"), f.read())
            for name, original in FONT_FILES.items():
                with open(original, "rb") as f:
                    self.assertEqual(archive.read(f"{FOLDER}/{name}"), f.read(), name)

    def test_the_readme_tells_the_keys_fullscreen_settings_online_play_and_licence(self):
        with zipfile.ZipFile(ZIP) as archive:
            readme = archive.read(f"{FOLDER}/README.txt")
        # Windows' line ends, which every Notepad shows as lines.
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
        text = readme.decode("ascii")
        self.assertTrue(text.startswith(f"Vandrel {VERSION}\r\n"), text[:40])
        for topic, words in README_TOPICS.items():
            for word in words:
                self.assertIn(word, text, topic)

    def test_the_program_is_a_windows_gui_program_on_system_dlls_alone(self):
        program = os.path.join(BUILD, FOLDER, "vandrel.exe")
        dlls, subsystem = pe_facts(program)
        self.assertLessEqual(dlls, SYSTEM_DLLS)
        self.assertIn("Windows GUI", subsystem)
        strings = version_strings(program)
        for text in ("ProductVersion", VERSION, "Vandrel", "CompanyName", DEVELOPERS):
            self.assertIn(text.encode("utf-16-le"), strings, text)

    def test_the_webrtc_library_is_on_system_dlls_alone(self):
        # The program itself imports none of it (above): it loads the library to meet by a code.
        dlls, _ = pe_facts(os.path.join(BUILD, FOLDER, WEBRTC_LIBRARY))
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_the_manifest_declares_per_monitor_dpi_awareness_and_the_windows_it_knows(self):
        manifest = pe.resource(os.path.join(BUILD, FOLDER, "vandrel.exe"), pe.RT_MANIFEST,
                               pe.CREATEPROCESS_MANIFEST)
        self.assertIsNotNone(manifest, "no manifest")
        root = ElementTree.fromstring(manifest)
        # Elements by their local names: each part of a manifest has a namespace of its own.
        texts = {element.tag.split("}")[-1]: (element.text or "").strip()
                 for element in root.iter()}
        self.assertEqual([part.strip() for part in texts["dpiAwareness"].split(",")],
                         ["PerMonitorV2", "PerMonitor"])
        self.assertEqual(texts["dpiAware"], "true/pm")
        systems = {element.get("Id") for element in root.iter()
                   if element.tag.endswith("}supportedOS")}
        self.assertEqual(systems, SUPPORTED_OS)
        identity = next(e for e in root.iter() if e.tag.endswith("}assemblyIdentity"))
        self.assertEqual(identity.get("version"), f"{VERSION}.0")
        level = next(e for e in root.iter() if e.tag.endswith("}requestedExecutionLevel"))
        self.assertEqual(level.get("level"), "asInvoker")

    def test_the_installer_names_its_company(self):
        strings = version_strings(INSTALLER)
        for text in ("CompanyName", DEVELOPERS, "ProductVersion", VERSION):
            self.assertIn(text.encode("utf-16-le"), strings, text)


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

    def shortcuts(self):
        """The Start-menu entries and the desktop shortcut that this user's Windows would show."""
        menu = os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs")
        return [os.path.join(menu, "Vandrel", "Vandrel.lnk"),
                os.path.join(menu, "Vandrel", "Vandrel README.lnk"),
                os.path.join(self.user, "Desktop", "Vandrel.lnk")]

    def test_1_files_shortcuts_and_uninstall_entry_for_this_user(self):
        self.assertEqual(set(os.listdir(self.installed)), FOLDER_FILES | {"uninstall.exe"})
        for shortcut in self.shortcuts():
            self.assertTrue(os.path.isfile(shortcut), shortcut)
        # Asked of the registry through wine: its file on disk is written out only now and then.
        entry = self.wine.run("reg", "query", UNINSTALL_KEY)
        self.assertEqual(entry.returncode, 0, entry.stdout + entry.stderr)
        self.assertRegex(entry.stdout, rf"DisplayVersion\s+REG_SZ\s+{VERSION}")
        self.assertRegex(entry.stdout, rf"Publisher\s+REG_SZ\s+{DEVELOPERS}")
        self.assertRegex(entry.stdout, r"UninstallString\s+REG_SZ\s+.*uninstall\.exe")
        # The size in KiB, as the list of installed programs shows it: the files' own, each
        # rounded once at most.
        size = int(re.search(r"EstimatedSize\s+REG_DWORD\s+(0x[0-9a-f]+)", entry.stdout).group(1),
                   16)
        files = os.listdir(self.installed)
        total = sum(os.path.getsize(os.path.join(self.installed, name)) for name in files)
        self.assertLessEqual(abs(size - total // 1024), len(files), (size, total))

    def test_2_the_installed_game_starts(self):
        with Game(self.display, executable=os.path.join(self.installed, "vandrel.exe"),
                  wine=self.wine) as game:
            game.wait_window()
            game.wait_screen(shows_frame, "a frame of the installed game")

    def test_3_installed_again_while_the_game_runs_it_closes_the_game_first(self):
        program = os.path.join(self.installed, "vandrel.exe")
        with Game(self.display, executable=program, wine=self.wine) as game:
            game.wait_window()
            game.wait_screen(shows_frame, "a frame of the installed game")
            # A file taken away comes back with the rest.
            os.remove(os.path.join(self.installed, "bang.wav"))
            result = self.wine.run(INSTALLER, "/S", timeout=4 * session.DEADLINE)
            self.assertEqual(result.returncode, 0, result.stderr)
            # Closed as its close button closes it, not killed.
            self.assertEqual(game.wait(), 0, game.stderr())
        self.assertEqual(set(os.listdir(self.installed)), FOLDER_FILES | {"uninstall.exe"})

    def test_4_the_uninstaller_closes_the_running_game_and_takes_it_all_away(self):
        with Game(self.display, executable=os.path.join(self.installed, "vandrel.exe"),
                  wine=self.wine) as game:
            game.wait_window()
            result = self.wine.run(os.path.join(self.installed, "uninstall.exe"), "/S")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(game.wait(), 0, game.stderr())
        # It runs on from a copy of itself, which removes the folder when done.
        session.wait_until(lambda: not os.path.exists(self.installed),
                           what="the installed folder to go")
        for shortcut in self.shortcuts():
            self.assertFalse(os.path.exists(shortcut), shortcut)
        self.assertFalse(os.path.exists(os.path.dirname(self.shortcuts()[0])))
        entry = self.wine.run("reg", "query", UNINSTALL_KEY)
        self.assertNotEqual(entry.returncode, 0, entry.stdout)

if __name__ == "__main__":
    session.main()
