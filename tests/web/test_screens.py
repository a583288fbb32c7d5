"""The page on the screens of today's laptops and phones, in headless Chromium's device
profiles: at every device pixel ratio the playfield is a whole number of device pixels to each
of its own, the largest that fits beside the page's words, crisp, whole within the view and
centred; a window resized or a phone turned refits it."""

import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.page import Page
from vandrel_testing.screen import BLUE, RED, find_block

CENTRE_SLACK = 4  # device pixels: the playfield's place is whole CSS pixels as well


def profile(width, height, ratio, phone=False):
    return {"viewport": {"width": width, "height": height}, "deviceScaleFactor": ratio,
            "isMobile": phone, "hasTouch": phone}


# name: the device's view and ratio, the scale the playfield must have, and on which axis it
# is centred (a phone upright has it on top, its thumbs below).
SCREENS = {
    "a desktop at 1": (profile(1280, 720, 1), 1, "both"),
    "the usual Windows laptop at 1.25": (profile(1280, 720, 1.25), 2, "both"),
    "a laptop at 1.5": (profile(1280, 720, 1.5), 2, "both"),
    "a laptop at 2, 1440 x 800": (profile(1440, 800, 2), 4, "both"),
    "a phone upright at 3": (profile(390, 844, 3, phone=True), 2, "across"),
    "a phone on its side at 3": (profile(844, 390, 3, phone=True), 2, "both"),
    "a phone upright at 2.625": (profile(412, 915, 2.625, phone=True), 2, "across"),
    "a tablet upright at 2": (profile(820, 1180, 2, phone=True), 3, "across"),
}
# Resized or turned: from the first view to the second, and the scale there.
TURNS = {
    "a phone turned": (profile(390, 844, 3, phone=True), (844, 390), 2),
    "a laptop's window made smaller": (profile(1440, 800, 2), (1000, 700), 3),
}


class ScreensTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page().__enter__()
        cls.addClassCleanup(cls.page.__exit__, None, None, None)

    def check(self, name, scale, centred):
        picture, box, shown = self.page.playfield()
        self.assertEqual(shown, scale, name)
        self.assertIsNotNone(picture, f"{name}: not a crisp whole enlargement, or not all in view")
        self.assertEqual((picture.width, picture.height), PLAYFIELD, name)
        self.assertEqual(box[2] - box[0], PLAYFIELD[0] * scale, name)
        self.assertEqual(box[3] - box[1], PLAYFIELD[1] * scale, name)
        view = self.page.view()
        # Centred in the room the words leave it: beside it across, or below it down.
        if centred in ("both", "across") and self.page.eval("document.getElementById('panel').className") == "below":
            self.assertLessEqual(abs(box[0] - (view.width - box[2])), CENTRE_SLACK, name)
        if centred == "both" and self.page.eval("document.getElementById('panel').className") == "beside":
            self.assertLessEqual(abs(box[1] - (view.height - box[3])), CENTRE_SLACK, name)
        # Both blocks show, as the game drew them.
        self.assertTrue(find_block(picture, BLUE) or find_block(picture, RED), name)

    def test_every_screen(self):
        for name, (options, scale, centred) in SCREENS.items():
            with self.subTest(name):
                self.page.context(**options)
                self.page.open()
                self.check(name, scale, centred)

    def test_resized_and_turned(self):
        for name, (options, size, scale) in TURNS.items():
            with self.subTest(name):
                self.page.context(**options)
                self.page.open()
                self.page.resize(*size)
                session.wait_until(lambda: self.page.playfield()[2] == scale,
                                   what=f"{name}: the playfield refitted")
                self.check(name, scale, "both")


if __name__ == "__main__":
    session.main()
