"""The page online: two pages meet through vandrel-meet on the loopback by a link and play a
short match of keys, and both keep the same demo, which vandrel-trace replays; the title says
the colour and the round trip; on a phone the whole touch screen is the one stick of the
page's own block, Blue's or Red's, and a pad steers it too; a page without a meeting service
says how to run one; a code that waits for nobody is refused in words.

Chromium hides its host candidates behind mDNS names by default, which nothing resolves on one
machine: these pages show them plainly and may pair over the loopback. The default, through
STUN or TURN, is for tests across routers."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import meet, session
from vandrel_testing.page import Page, one_pad_plugged_in

LINUX_MEET = os.environ.get("VANDREL_LINUX_MEET", "")
LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
DPAD_UP = 12  # the standard mapping's button
LOOPBACK_ICE = ("--disable-features=WebRtcHideLocalIpsWithMdns",
                "--allow-loopback-in-peer-connection")
# Presses each side makes during the match: each page steers its own block with either hand's keys.
HOST_KEYS = ["ArrowUp", "ArrowLeft", "ArrowUp", "ArrowRight"]
GUEST_KEYS = ["KeyW", "KeyD", "ArrowDown", "KeyA"]
PLAYING = "document.title.includes('round trip')"
TICKS_BETWEEN = 3  # ticks each page shows between two presses, so that each is a tick's own
VEIL_SHOWN = "!document.getElementById('veil').hidden"
DEMO_READY = "!document.getElementById('save').hidden"
PHONE = {"viewport": {"width": 390, "height": 844}, "deviceScaleFactor": 3, "isMobile": True,
         "hasTouch": True}
LEFT, RIGHT, THUMB_Y = 97, 292, 660  # CSS pixels: a thumb on each half, below the playfield
DRAG = 60  # far past the dead zone
# Each seat's keys for up and down, as its confirmed presses are written in a demo.
SEAT_KEYS = {"Blue": {"up": b"key 38", "down": b"key 40"},
             "Red": {"up": b"key 87", "down": b"key 83"}}


def words(page):
    return page.eval("document.getElementById('online-words').textContent")


@unittest.skipUnless(LINUX_MEET, "needs VANDREL_LINUX_MEET, the Linux build's vandrel-meet "
                                 "(./dev.sh test names it)")
class PageOnlineTest(unittest.TestCase):
    def setUp(self):
        self.service = meet.Service(LINUX_MEET, turn=["turn:127.0.0.1:3478?transport=udp"])
        self.addCleanup(self.service.close)
        self.query = "?meet=" + self.service.url

    def page(self, init=None, **context):
        page = Page(chromium_args=LOOPBACK_ICE, init=init)
        self.addCleanup(page.__exit__)
        if context:
            page.context(**context)
        return page

    def playing(self, guest_init=None, **context):
        """A host and a guest met by link, both playing; guest_init runs in the guest's page
        before its own script."""
        host, guest = self.page(**context), self.page(init=guest_init, **context)
        guest.open_address(self.created(host))
        guest.click_on("#veil")
        for page in (host, guest):
            page.wait(PLAYING)
        return host, guest

    def demos(self, host, guest):
        """Both sides' demos once the host has left, as a hidden page does."""
        host.eval("Module.leaving = true")
        folder = tempfile.TemporaryDirectory(prefix="vandrel-page-online-")
        self.addCleanup(folder.cleanup)
        demos = []
        for name, page in (("host", host), ("guest", guest)):
            page.wait(DEMO_READY)
            path = os.path.join(folder.name, name + ".demo")
            page.download("#save", path)
            with open(path, "rb") as f:
                demos.append(f.read())
        return demos

    @staticmethod
    def wait_ticks(page, count):
        shown = page.eval("Module.ticks")
        page.wait(f"Module.ticks >= {shown + count}")

    def created(self, host):
        """Create on an offline page: it loads again as the host and, at the click, shows its
        code; returns the link."""
        host.open(self.query, start=False)
        host.click_on("#create")
        host.wait("window.Module && Module.online && " + VEIL_SHOWN)
        host.click_on("#veil")
        host.wait("Module.online.shownCode")
        code = host.eval("Module.online.shownCode")
        self.assertIn(code, words(host))
        host.wait(f"document.getElementById('banner').textContent.includes('Code {code}')")
        return words(host).rsplit(" ", 1)[1]

    def test_two_pages_play_by_link_and_keep_the_same_demo(self):
        host, guest = self.page(), self.page()
        link = self.created(host)
        guest.open_address(link)
        self.assertIn("join", guest.eval("document.getElementById('veil').textContent"))
        guest.click_on("#veil")
        for page in (host, guest):
            page.wait(PLAYING)
        self.assertIn("you play Blue", host.eval("document.title"))
        self.assertIn("you play Red", guest.eval("document.title"))
        # Online the page waits for nobody: losing the focus dims nothing and holds no tick.
        host.eval("window.dispatchEvent(new Event('blur'))")
        shown = host.eval("Module.ticks")
        host.wait(f"Module.ticks >= {shown + TICKS_BETWEEN}")
        self.assertTrue(host.eval("document.getElementById('veil').hidden"))
        for host_key, guest_key in zip(HOST_KEYS, GUEST_KEYS):
            host.key(host_key)
            guest.key(guest_key)
            for page in (host, guest):
                shown = page.eval("Module.ticks")
                page.wait(f"Module.ticks >= {shown + TICKS_BETWEEN}")
        # A hidden page leaves as a closed window does; both sides agree on the last tick.
        demos = self.demos(host, guest)
        self.assertEqual(demos[0], demos[1])
        # Every press of both sides, in the one stream both confirmed.
        keys = [line for line in demos[0].split(b"\n") if line.startswith(b"key ")]
        self.assertEqual(len(keys), len(HOST_KEYS) + len(GUEST_KEYS), demos[0])
        if LINUX_TRACE:
            replayed = subprocess.run([LINUX_TRACE], input=demos[0], capture_output=True,
                                      timeout=session.DEADLINE)
            self.assertEqual(replayed.returncode, 0, replayed.stderr)

    def test_the_whole_touch_screen_steers_our_own_block(self):
        # Online each device plays its own block: a thumb on either half steers it, and a
        # second thumb, wherever it lands, waits for the first to be lifted.
        for seat in ("Blue", "Red"):
            with self.subTest(seat=seat):
                host, guest = self.playing(**PHONE)
                page = host if seat == "Blue" else guest
                self.assertIn("whole screen", page.eval("document.getElementById('panel')"
                                                        ".innerText"))
                page.touch("touchStart", [(LEFT, THUMB_Y, 1)])
                page.touch("touchMove", [(LEFT, THUMB_Y + DRAG, 1)])
                page.touch("touchStart", [(LEFT, THUMB_Y + DRAG, 1), (RIGHT, THUMB_Y, 2)])
                page.touch("touchMove", [(LEFT, THUMB_Y + DRAG, 1), (RIGHT, THUMB_Y - DRAG, 2)])
                self.assertEqual(page.eval("document.querySelectorAll('.ring').length"), 1)
                page.touch("touchEnd")
                self.wait_ticks(page, TICKS_BETWEEN)
                page.touch("touchStart", [(RIGHT, THUMB_Y, 3)])
                page.touch("touchMove", [(RIGHT, THUMB_Y - DRAG, 3)])
                page.touch("touchEnd")
                self.wait_ticks(page, TICKS_BETWEEN)
                demos = self.demos(host, guest)
                self.assertEqual(demos[0], demos[1])
                keys = [line for line in demos[0].split(b"\n") if line.startswith(b"key ")]
                ours = SEAT_KEYS[seat]
                self.assertEqual(keys, [ours["down"], ours["up"]], demos[0])

    def test_a_pad_steers_our_own_block(self):
        # The first pad, Blue's offline, steers the guest's own Red block.
        host, guest = self.playing(guest_init=one_pad_plugged_in())
        guest.eval(f"fakePads.button(0, {DPAD_UP}, true)")
        self.wait_ticks(guest, TICKS_BETWEEN)
        guest.eval(f"fakePads.button(0, {DPAD_UP}, false)")
        self.wait_ticks(guest, TICKS_BETWEEN)
        demos = self.demos(host, guest)
        self.assertEqual(demos[0], demos[1])
        keys = [line for line in demos[0].split(b"\n") if line.startswith(b"key ")]
        self.assertEqual(keys, [SEAT_KEYS["Red"]["up"]], demos[0])

    def test_a_closed_page_leaves_the_match(self):
        host, guest = self.page(), self.page()
        guest.open_address(self.created(host))
        guest.click_on("#veil")
        for page in (host, guest):
            page.wait(PLAYING)
        host.context()  # the host's page closes with its context
        guest.wait("document.getElementById('banner').textContent.includes('left')")
        guest.wait(DEMO_READY)

    def test_a_code_that_waits_for_nobody(self):
        # Typed into "Join", in small letters and without the dash, as a player may.
        guest = self.page()
        guest.open(self.query, start=False)
        guest.eval("document.getElementById('code').value = 'k22222'")
        guest.click_on("#join")
        guest.wait("window.Module && Module.online && " + VEIL_SHOWN)
        self.assertIn("k22222", guest.eval("document.getElementById('veil').textContent"))
        guest.click_on("#veil")
        guest.wait("document.getElementById('online-words').textContent !== ''")
        self.assertIn("no match waits", words(guest))


class PageWithoutServiceTest(unittest.TestCase):
    def test_the_control_says_how_to_run_a_meeting_service(self):
        with Page() as page:
            page.open(start=False)
            text = words(page)
            self.assertIn("needs a meeting service", text)
            self.assertIn("./dev.sh meet", text)
            # A link with a code plays offline, and says the same.
            page.open_address(page.url + "#K22-222")
            self.assertIn("needs a meeting service", words(page))
            self.assertEqual(page.eval("Module.online === undefined"), True)


if __name__ == "__main__":
    unittest.main()
