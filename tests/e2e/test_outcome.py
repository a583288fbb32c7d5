"""Deciding a game: a block rammed into a wall until its health is gone, the survivor's picture,
and Enter for the next game."""

import unittest

from vandrel_testing import session
from vandrel_testing.constants import FULL_HEALTH, PLAYFIELD, STRIP, WALL_DAMAGE
from vandrel_testing.game import start_charges, start_game, wait_moved, wait_rest
from vandrel_testing.keys import (ONE_PRESS, STEERING, choose_push, has_room, open_key_display,
                                  set_key_repeat)
from vandrel_testing.screen import (BLUE, RED, bar_length, differing_points, load_picture,
                                    shows_picture)

PICTURE = (0, 0, 274, 251)  # where a winner picture lies over the playfield
KEYS = {colour: [key for key, steering in STEERING.items() if steering[0] == colour]
        for colour in (BLUE, RED)}
SIDE = {BLUE: "blue", RED: "red"}


def clear_of_picture(pos):
    return pos[0] >= PICTURE[2] or pos[1] >= PICTURE[3]


def path_is_clear(pos, key, other, distance):
    """Whether a block moving from pos up to distance pixels along key's axis stays clear of the
    picture and of the other block at rest."""
    _, dx, dy = STEERING[key]
    ends = [pos, (pos[0] + dx * distance, pos[1] + dy * distance)]
    lo = (min(e[0] for e in ends), min(e[1] for e in ends))
    hi = (max(e[0] for e in ends), max(e[1] for e in ends))
    if not (lo[0] >= PICTURE[2] or lo[1] >= PICTURE[3]):
        return False
    apart_x = other[0] > hi[0] + 20 or other[0] < lo[0] - 20
    apart_y = other[1] > hi[1] + 20 or other[1] < lo[1] - 20
    return apart_x or apart_y


def ram_key(loser, winner):
    """A key toward a nearer wall that, held, drives the loser back and forth into that wall
    along a line that stays off the picture and away from the winner; None when there is none."""
    colour, pos = loser

    def back_and_forth_clear(push):
        span = PLAYFIELD[0] if push.dx else PLAYFIELD[1]
        return (push.toward_nearer_wall and path_is_clear(pos, push.key, winner[1], span)
                and path_is_clear(pos, push.key, winner[1], -span))
    return choose_push(colour, pos, back_and_forth_clear)


class OutcomeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)
        cls.background = load_picture("background.jpg")
        cls.pictures = {BLUE: load_picture("bluewins.jpg"), RED: load_picture("redwins.jpg")}
        cls.words = {colour: differing_points(picture, cls.background, PICTURE)
                     for colour, picture in cls.pictures.items()}

    def shows(self, image, winner):
        return shows_picture(image, self.pictures[winner], self.background, self.words[winner])

    def decide(self, loser, winner):
        def fits(image, blue, red):
            places = {BLUE: blue, RED: red}
            return (clear_of_picture(blue) and clear_of_picture(red)
                    and ram_key((loser, places[loser]), (winner, places[winner])) is not None)
        game, image, blue, red = start_game(self.display, accept=fits, attempts=80)
        self.addCleanup(game.__exit__, None, None, None)
        places = {BLUE: blue, RED: red}
        self.assertFalse(self.shows(image, BLUE) or self.shows(image, RED))
        strip_before = image

        game.focus()
        key = ram_key((loser, places[loser]), (winner, places[winner]))
        set_key_repeat(self.display, True)
        game.keydown(key)
        try:
            image = game.wait_screen(lambda i: self.shows(i, winner),
                                     f"{SIDE[winner]}'s picture", timeout=90)
        finally:
            game.keyup(key)
            set_key_repeat(self.display, False)
        self.assertFalse(self.shows(image, loser))
        if loser == RED:
            self.assertEqual(bar_length(image, RED), 0)
        else:  # Blue's bar lies under the picture, Red's bar partly: what shows is unchanged
            self.assertEqual([image.pixel(x, y) for x in range(PICTURE[2], PLAYFIELD[0])
                              for y in range(STRIP + 1)],
                             [strip_before.pixel(x, y) for x in range(PICTURE[2], PLAYFIELD[0])
                              for y in range(STRIP + 1)])
        return game

    def check_decided_then_enter(self, loser, winner):
        game = self.decide(loser, winner)
        image, blue, red = wait_rest(game, ignore=PICTURE)
        places = {BLUE: blue, RED: red}
        self.assertTrue(self.shows(image, winner))

        # The loser's keys do nothing now; the winner still steers.
        dead_key = next(k for k in KEYS[loser] if has_room(places[loser], *STEERING[k][1:]))
        live_key = next((k for k in KEYS[winner] if has_room(places[winner], *STEERING[k][1:])
                         and path_is_clear(places[winner], k, places[loser], 28)), None)
        if live_key is not None:
            game.key(dead_key, live_key)
            wait_moved(game, winner, places[winner], ONE_PRESS[0], ignore=PICTURE)
            image, blue, red = wait_rest(game, ignore=PICTURE)
            after = {BLUE: blue, RED: red}
            self.assertEqual(after[loser], places[loser], f"{dead_key} moved the lost block")
            _, dx, dy = STEERING[live_key]
            moved = ((after[winner][0] - places[winner][0]) * dx
                     + (after[winner][1] - places[winner][1]) * dy)
            self.assertIn(moved, ONE_PRESS, f"{live_key} after the decision")
            places = after
            self.assertTrue(self.shows(image, winner))

        # Enter: the picture goes and a new game starts with full bars at new places.
        game.key("Return")
        game.wait_screen(lambda i: not self.shows(i, winner) and bar_length(i, loser),
                         "the picture to go and the bars to come back")
        try:
            image, blue, red = wait_rest(game, timeout=10)
        except AssertionError:  # the new blocks overlap: only the bars can be told
            image, blue, red = game.screenshot(), None, None
        self.assertFalse(self.shows(image, BLUE) or self.shows(image, RED))
        for colour, pos in ((BLUE, blue), (RED, red)):
            bar = bar_length(image, colour)
            charges = start_charges(pos) if pos else {0, WALL_DAMAGE, 2 * WALL_DAMAGE}
            self.assertIn(FULL_HEALTH - bar, charges, f"{SIDE[colour]} bar {bar} at {pos}")
            self.assertNotEqual(pos, places[colour], "placed anew")

    def test_red_rammed_to_death_shows_blue_wins_until_enter(self):
        self.check_decided_then_enter(RED, BLUE)

    def test_blue_rammed_to_death_shows_red_wins_until_enter(self):
        self.check_decided_then_enter(BLUE, RED)


if __name__ == "__main__":
    session.main()
