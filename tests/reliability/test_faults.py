"""Faults an evening's play must survive, on the real game under Xvfb: no sound card, a sound
server that never answers, sound files that vanish and come back, closed standard streams, no
/proc, a covered, unmapped or unfocused window, a flood of keys, an unusual install directory,
and the ways the program is told to end.

Run with VANDREL_EXE naming the game; each test starts its own X server.
"""

import contextlib
import os
import shutil
import signal
import time
import unittest
import warnings

import faults
from vandrel_testing import cadence, session
from vandrel_testing.audio import BYTES_PER_SECOND, audible
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, OtherWindow, wait_rest
from vandrel_testing.keys import KeySender, away_from_walls, set_key_repeat
from vandrel_testing.screen import BLUE, RED, find_block, shows_frame
from vandrel_testing.session import Display, wait_until
# Sound already handed to the device when a cue is cut off, plus what the disk driver's stdio
# buffer holds back, may still follow the tick that cut it.
CUT_MARGIN = 16384


class GameTest(unittest.TestCase):
    def setUp(self):
        # The helpers leave the stderr file of each game to the garbage collector.
        warnings.simplefilter("ignore", ResourceWarning)

    def start(self, audio=True, executable=None, extra_env=None):
        self.display = self.enterContext(Display())
        set_key_repeat(self.display, False)
        self.game = self.enterContext(Game(self.display, executable=executable, audio=audio,
                                           extra_env=extra_env))
        self.game.wait_window()
        self.game.focus()
        self.game.wait_screen(shows_frame, "the first frame")
        return self.game

    def assert_running(self):
        self.assertIsNone(self.game.process.poll(), f"the game ended: {self.game.stderr()}")

    def assert_clean_exit(self, sig=signal.SIGTERM):
        self.assertEqual(self.game.stop(sig), 0, self.game.stderr())


class NoAudioDevice(GameTest):
    def test_the_game_runs_silently(self):
        cases = {
            "no such driver": {"SDL_AUDIODRIVER": "nosuchdriver"},
            "disk driver, file cannot be made": {
                "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/nonexistent/dir/audio.raw"},
            "ALSA, no card": {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/nonexistent"},
            "PulseAudio, no server": {"SDL_AUDIODRIVER": "pulseaudio",
                                      "PULSE_SERVER": "unix:/nonexistent/socket"},
            "OSS, no device": {"SDL_AUDIODRIVER": "dsp", "AUDIODEV": "/nonexistent/dsp"},
        }
        for name, env in cases.items():
            with self.subTest(name):
                with Display() as display, Game(display, audio=False, extra_env=env) as game:
                    self.display, self.game = display, game
                    set_key_repeat(display, False)
                    game.wait_window()
                    game.focus()
                    game.wait_screen(shows_frame, "the first frame")
                    faults.hit_wall(game)  # the tick that asks for the wall cue
                    faults.hit_wall(game)
                    self.assert_running()
                    self.assert_clean_exit()


class SoundFilesComeAndGo(GameTest):
    def test_silence_while_deleted_then_sound_again(self):
        directory = faults.temp_dir(self)
        executable = faults.installed_copy(os.path.join(directory, "game"))
        sounds = os.path.dirname(executable)
        game = self.start(executable=executable)

        faults.hit_wall(game)
        wait_until(lambda: audible(game.audio()), what="the wall cue")

        kept = os.path.join(directory, "kept")
        os.mkdir(kept)
        for sound in ("hitwall.wav", "bang.wav"):
            shutil.move(os.path.join(sounds, sound), kept)
        faults.hit_wall(game)
        cut = len(game.audio())
        wait_until(lambda: len(game.audio()) > cut + CUT_MARGIN + BYTES_PER_SECOND,
                   what="a second of sound output")
        self.assertFalse(audible(game.audio(), cut + CUT_MARGIN),
                         "a cue sounded with its files gone")

        for sound in ("hitwall.wav", "bang.wav"):
            shutil.move(os.path.join(kept, sound), sounds)
        quiet = len(game.audio())
        faults.hit_wall(game)
        wait_until(lambda: audible(game.audio(), quiet), what="the wall cue, back again")
        self.assert_running()
        self.assert_clean_exit()


class BrokenFilesBesideTheGame(GameTest):
    def test_each_one_silent_and_the_game_goes_on(self):
        directory = faults.temp_dir(self)
        executable = faults.installed_copy(os.path.join(directory, "game"))
        wall_cue = os.path.join(os.path.dirname(executable), "hitwall.wav")
        good = os.path.join(directory, "hitwall.wav")
        shutil.move(wall_cue, good)
        # Without the crash cue, a brush with Red stays as silent as the broken wall cue.
        os.remove(os.path.join(os.path.dirname(executable), "bang.wav"))
        corpus = os.path.join(faults.HERE, "cues")
        # Each with what standard error says is wrong with it, once.
        broken = {
            # Opening a pipe waits for a writer: the game once froze at the wall hit.
            "a named pipe": (lambda: os.mkfifo(wall_cue), "it is not a regular file"),
            "a directory": (lambda: os.mkdir(wall_cue), "it is a directory"),
            "a cut-short file": (lambda: shutil.copy(
                os.path.join(corpus, "truncated-data.wav"), wall_cue), "not a playable WAV"),
            "a data size beyond the file": (lambda: shutil.copy(
                os.path.join(corpus, "fuzz-data-length-beyond-file.wav"), wall_cue),
                "not a playable WAV"),
        }
        game = self.start(executable=executable)
        told = lambda problem: [line for line in game.stderr().splitlines()
                                if wall_cue in line and problem in line]
        for name, (make, problem) in broken.items():
            with self.subTest(name):
                before = len(told(problem))
                make()
                faults.hit_wall(game)  # a frozen game would never show the hit
                cut = len(game.audio())
                wait_until(lambda: len(game.audio()) > cut + CUT_MARGIN + BYTES_PER_SECOND,
                           what="a second of sound output")
                self.assertFalse(audible(game.audio(), cut + CUT_MARGIN),
                                 f"{name} as the wall cue sounded")
                faults.hit_wall(game)
                wait_until(lambda: len(told(problem)) > before, what=f"a word of {name}")
                self.assertEqual(len(told(problem)), before + 1, game.stderr())
                (os.rmdir if os.path.isdir(wall_cue) else os.remove)(wall_cue)
        shutil.copy(good, wall_cue)
        quiet = len(game.audio())
        faults.hit_wall(game)
        wait_until(lambda: audible(game.audio(), quiet), what="the good wall cue")
        self.assert_clean_exit()


class HiddenWindow(GameTest):
    """Ticks go on while nobody sees the window; the frame is whole again once it shows."""

    def wall_hit_unseen(self, hide, show):
        game = self.start()
        key = faults.aim_at_wall(game)
        before = find_block(game.screenshot(), BLUE)
        hide(key)
        # Only a tick plays a cue: heard while hidden, the ticks went on.
        wait_until(lambda: audible(game.audio()), what="a cue while hidden")
        show()
        game.wait_screen(
            lambda image: shows_frame(image) and find_block(image, BLUE) != before,
            "the whole frame, Blue moved")
        self.assert_running()
        self.assert_clean_exit()

    def test_covered_by_another_window(self):
        cover = {}

        def hide(key):
            x, y = self.game.position()
            cover["window"] = self.enterContext(
                OtherWindow(self.display, "{}x{}".format(*PLAYFIELD) + f"+{x}+{y}"))
            # Covered: the game's window shows the clock now, not a frame.
            self.game.wait_screen(lambda image: not shows_frame(image), "the cover")
            faults.push(self.game, key)  # the focus stays with the game

        self.wall_hit_unseen(hide, lambda: cover["window"].close())

    def test_unmapped_and_mapped_again(self):
        def hide(key):
            # The keys go first, in the same xdotool call: an unmapped window cannot have focus.
            self.display.run("xdotool", "key", "--delay", "0", *[key] * 4,
                             "windowunmap", "--sync", self.game.window)

        def show():
            self.display.run("xdotool", "windowmap", "--sync", self.game.window)
            self.game.focus()

        self.wall_hit_unseen(hide, show)

    def test_minimize_request_without_window_manager(self):
        # Without a window manager nobody acts on the request: the window stays, the game goes
        # on. (The unmap test above is what a manager that iconifies does to the window.)
        game = self.start()
        self.display.run("xdotool", "windowminimize", game.window, check=False)
        faults.hit_wall(game)
        self.assert_running()
        self.assert_clean_exit()


class Focus(GameTest):
    def test_keys_go_elsewhere_while_unfocused_and_resume(self):
        game = self.start()
        image, key = faults.aim_vertically(game)
        start = find_block(image, BLUE)
        with OtherWindow(self.display, "100x100+600+400") as other:
            self.display.run("xdotool", "windowfocus", "--sync", other.window)
            # Sideways pushes that would move Blue a long way, sent to the other window.
            sideways = away_from_walls(BLUE, start, horizontal=True)
            self.display.run("xdotool", "key", "--delay", "0", sideways, sideways, sideways)
            game.focus()
            # A vertical push proves the keys are back; when Blue stops, it must not have moved
            # sideways.
            game.key(key, key)
            game.wait_screen(lambda image: find_block(image, BLUE) not in (None, start),
                             "Blue to move again")
            _, end, _ = wait_rest(game, overlap=True)
        self.assertEqual(end[0], start[0], "a key sent to the other window moved Blue")
        self.assertNotEqual(end[1], start[1])
        self.assert_clean_exit()


class KeyFlood(GameTest):
    RATE = 4000  # presses a second, each with its release
    SECONDS = 10

    def test_the_game_keeps_up(self):
        game = self.start()
        sender = self.enterContext(KeySender(self.display.name))
        red_keys = ["d", "a"]
        frames = {}

        def between(elapsed):
            # Every half second Red gets a push the other way; by the end of each half second
            # the frame must show it somewhere new.
            step = int(elapsed * 2)
            if step not in frames:
                game.key(red_keys[step % 2])
            frames[step] = find_block(game.screenshot(), RED) or frames.get(step)

        # 'q' is no key of the game: every one of these is an event to take and drop.
        sent = sender.flood("q", self.RATE, self.SECONDS, between=between).sent
        self.assertGreaterEqual(sent, self.RATE * self.SECONDS * 0.99)
        steps = [frames[step] for step in sorted(frames)]
        moved = sum(1 for a, b in zip(steps, steps[1:]) if a and b and a != b)
        self.assertGreaterEqual(moved, 0.8 * (len(steps) - 1),
                                f"Red's block did not follow its keys during the flood: {steps}")
        # After the flood, one key press still moves Blue at once.
        image, key = faults.aim_vertically(game)
        start = find_block(image, BLUE)
        pressed = time.monotonic()
        game.key(key)
        game.wait_screen(lambda image: find_block(image, BLUE) not in (None, start),
                         "Blue to move after the flood")
        print(f"\nkey flood: {sent} presses in {self.SECONDS} s; Blue moved "
              f"{time.monotonic() - pressed:.2f} s after the next press")
        self.assert_running()
        self.assert_clean_exit()


@unittest.skipUnless(os.environ.get("VANDREL_PROBE_EXE"),
                     "needs the probe build of the game (VANDREL_PROBE_EXE), which logs each key")
class KeyFloodCounted(GameTest):
    """The exact count: the probe build logs every key press the loop takes and every tick."""

    def test_no_key_is_lost_and_the_ticks_keep_their_cadence(self):
        log = os.path.join(faults.temp_dir(self), "probe.log")
        game = self.start(executable=os.environ["VANDREL_PROBE_EXE"],
                          extra_env={"VANDREL_PROBE_LOG": log})
        sender = self.enterContext(KeySender(self.display.name))
        before = time.monotonic_ns()
        sent = sender.flood("q", KeyFlood.RATE, KeyFlood.SECONDS).sent
        after = time.monotonic_ns()

        # Keys are taken in order: once a last arrow key has moved Blue, the loop has taken every
        # key of the flood. Ending the game then writes out the rest of the log. Parting the
        # blocks or moving Red out of the way first may take presses of its own.
        pressed = game.presses
        image, key = faults.aim_vertically(game)
        start = find_block(image, BLUE)
        game.key(key)
        game.wait_screen(lambda image: find_block(image, BLUE) not in (None, start),
                         "Blue to move after the flood")
        self.assert_clean_exit()
        with open(log) as f:
            records = [line.split() for line in f if line[:2] in ("K ", "T ")]
        keys = sum(1 for r in records if r[0] == "K")
        ticks = [(int(r[1]), int(r[2])) for r in records if r[0] == "T"]
        # The flood's ticks against those of the same run after it, while Blue is aimed.
        watched = cadence.gaps([t for t in ticks if before <= t[0] <= after])
        ordinary = cadence.gaps([t for t in ticks if t[0] > after])
        aiming = game.presses - pressed
        print(f"\ncounted flood: {sent} presses sent, {keys - aiming} taken in "
              f"{(after - before) / 1e9:.1f} s; the flood's {cadence.describe(watched)}; after it "
              f"{cadence.describe(ordinary)}")
        self.assertEqual(keys, sent + aiming)  # the flood and the aiming
        self.assertIsNone(cadence.cadence_fault(watched, ordinary))


class InstallPath(GameTest):
    def test_starts_and_plays_its_cues_from_a_path_with_spaces_and_umlauts(self):
        directory = os.path.join(faults.temp_dir(self), "Spiele für Zwei", "Vandrel Ünd Co")
        game = self.start(executable=faults.installed_copy(directory))
        faults.hit_wall(game)
        wait_until(lambda: audible(game.audio()), what="the wall cue")
        self.assert_clean_exit()


# How long SDL's sound library waits for a sound server that takes the connection and never
# answers before it gives up: as long as the game once stood still after showing its window.
SOUND_SERVER_PATIENCE = 30
ENDINGS = ("close request", signal.SIGINT, signal.SIGTERM)


def ending_name(ending):
    return ending if isinstance(ending, str) else signal.Signals(ending).name


def end(game, ending):
    if isinstance(ending, str):
        game.request_close()
    else:
        game.process.send_signal(ending)


class HungSoundServerTest(GameTest):
    """The game with a sound server that takes the connection and never answers."""

    def start_hung(self, stack, executable=None, extra_env=None):
        server = stack.enter_context(faults.SilentServer(faults.temp_dir(self)))
        env = {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": server.address}
        self.display = stack.enter_context(Display())
        set_key_repeat(self.display, False)
        self.game = stack.enter_context(Game(self.display, executable=executable, audio=False,
                                             extra_env={**env, **(extra_env or {})}))
        self.game.wait_window()
        self.game.focus()
        self.game.wait_screen(shows_frame, "the first frame")
        wait_until(server.accepted, what="the game's connection to the sound server")
        return server, self.game


class HungSoundServer(HungSoundServerTest):
    """The game plays on, silent, and whatever ends it ends it at once."""

    def test_ticks_and_keys_go_on(self):
        with contextlib.ExitStack() as stack:
            server, game = self.start_hung(stack)
            faults.hit_wall(game)  # a tick moved Blue, and the wall cost it health
            self.assertEqual(server.closed(), 0, "the game waited for the sound library to give up")
            self.assert_clean_exit()

    def test_every_ending_is_at_once(self):
        for ending in ENDINGS:
            with self.subTest(ending_name(ending)), contextlib.ExitStack() as stack:
                server, game = self.start_hung(stack)
                begun = time.monotonic()
                end(game, ending)
                status = game.wait()
                took = time.monotonic() - begun
                print(f"\n{ending_name(ending)} with a hung sound server: status {status} "
                      f"after {took * 1000:.0f} ms")
                self.assertEqual(status, 0, game.stderr())
                # Far less than the sound library's own patience: the game did not wait for it.
                self.assertLess(took, SOUND_SERVER_PATIENCE / 3)


@unittest.skipUnless(os.environ.get("VANDREL_PROBE_EXE"),
                     "needs the probe build of the game (VANDREL_PROBE_EXE), which logs each tick")
class HungSoundServerTicks(HungSoundServerTest):
    """The ticks' timing, from the probe build's log, while the sound server holds the game's
    connection."""

    def test_the_ticks_keep_their_cadence(self):
        log = os.path.join(faults.temp_dir(self), "probe.log")
        with contextlib.ExitStack() as stack:
            server, game = self.start_hung(stack, os.environ["VANDREL_PROBE_EXE"],
                                           {"VANDREL_PROBE_LOG": log})
            faults.hit_wall(game)
            still_waiting = server.closed() == 0
            self.assert_clean_exit()
        # The server holds the connection all along: every tick is watched, none is ordinary.
        gaps = cadence.gaps(cadence.tick_records(log))
        print(f"\nhung sound server: {cadence.describe(gaps)}")
        self.assertTrue(still_waiting, "the sound library gave up first")
        self.assertIsNone(cadence.cadence_fault(gaps))


class ClosedStandardStreams(GameTest):
    """Started with standard error closed, or all three standard streams, the game must not let
    the display connection take descriptor 2: ALSA without a card writes its complaints there,
    and once they went into the X connection and the game hung at its exit."""

    def test_the_game_plays_and_ends(self):
        for closed in ((2,), (0, 1, 2)):
            with self.subTest(f"closed: {closed}"):
                launcher = faults.with_streams_closed(faults.temp_dir(self),
                                                      os.environ["VANDREL_EXE"], closed)
                with Display() as display, Game(display, launcher, audio=False,
                                                extra_env={"SDL_AUDIODRIVER": "alsa"}) as game:
                    self.display, self.game = display, game
                    set_key_repeat(display, False)
                    game.wait_window()
                    game.focus()
                    game.wait_screen(shows_frame, "the first frame")
                    faults.hit_wall(game)
                    game.request_close()
                    self.assertEqual(game.wait(), 0)


class WithoutProc(GameTest):
    """Without /proc, SDL cannot tell the program's directory: the game plays no cues and says so
    once, rather than look for them somewhere it was not installed."""

    def test_silent_with_one_message(self):
        why = faults.without_proc_allowed()
        if why:
            self.skipTest(why)
        game = self.start(executable=faults.launcher(
            faults.temp_dir(self), "vandrel-without-proc",
            f"exec '{faults.WITHOUT_PROC}' '{os.environ['VANDREL_EXE']}'"))
        faults.hit_wall(game)
        faults.hit_wall(game)
        self.assert_clean_exit()
        said = game.stderr()
        self.assertEqual(said.count("vandrel: no sound: cannot find the program's own directory"),
                         1, said)
        self.assertFalse(os.path.exists(game.audio_file), "a sound device was opened")


@unittest.skipIf(os.environ.get("VANDREL_SANITIZED"), "valgrind cannot run a sanitizer build")
@unittest.skipUnless(shutil.which("valgrind"), "needs valgrind")
class UnderValgrind(GameTest):
    """A short real run under valgrind's memory checker. AddressSanitizer cannot see a write
    that glibc makes itself: a mutex unlocked after its memory was freed went unseen there."""

    def test_a_short_run_has_no_memory_error(self):
        launcher = faults.launcher(faults.temp_dir(self), "vandrel-valgrind",
                                   f"exec valgrind --error-exitcode=1 -q "
                                   f"'{os.environ['VANDREL_EXE']}'")
        game = self.start(executable=launcher)
        wait_until(lambda: len(game.audio()) > 0, what="the sound device to play")
        faults.hit_wall(game)  # the first cue with the device open
        self.assertEqual(game.stop(), 0, game.stderr())


class Ending(GameTest):
    def test_signals_end_with_status_zero(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(sig).name):
                with Display() as display, Game(display) as game:
                    self.display, self.game = display, game
                    set_key_repeat(display, False)
                    game.wait_window()
                    game.wait_screen(shows_frame, "the first frame")
                    self.assert_clean_exit(sig)

    def test_close_request_ends_with_status_zero(self):
        game = self.start()
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())

    @unittest.skipUnless(faults.strace_works(), "needs strace, allowed to trace")
    def test_every_ending_releases_the_sound_device_and_the_display(self):
        # The kernel would close everything at exit anyway; what counts is that the game closed
        # its sound device (with the disk driver: the output file) and its X connections itself
        # before it exited, which the trace shows as close() calls ahead of exit_group().
        for ending in ("close request", signal.SIGINT, signal.SIGTERM):
            name = ending if isinstance(ending, str) else signal.Signals(ending).name
            with self.subTest(name):
                launcher, log = faults.traced(faults.temp_dir(self), os.environ["VANDREL_EXE"])
                with Display() as display, Game(display, launcher) as game:
                    self.display, self.game = display, game
                    game.wait_window()
                    game.wait_screen(shows_frame, "the first frame")
                    # The device opens on a thread of its own; one still opening is left, and
                    # its output with it, to the end of the process.
                    wait_until(lambda: len(game.audio()) > 0, what="the sound device to play")
                    if isinstance(ending, str):
                        game.request_close()
                    else:
                        # The signal goes to the game, not to strace.
                        for pid in faults.children(game.process.pid):
                            os.kill(pid, ending)
                    self.assertEqual(game.wait(), 0, game.stderr())
                    self.assertEqual(faults.left_open(log, game.audio_file), [])
                    self.assertIn(" exit_group(0)", open(log).read())

    def test_window_destroyed_by_another_client(self):
        # `xdotool windowclose` destroys the window from outside, as no window manager would.
        game = self.start()
        self.display.run("xdotool", "windowclose", game.window, check=False)
        status = game.wait()
        print(f"\nwindow destroyed from outside: status {status}, stderr {game.stderr()!r}")
        self.assertIn(status, (0, 1), game.stderr())


if __name__ == "__main__":
    session.main()
