"""The installed game, started through bin/vandrel, finds its sounds and plays a cue.

The prefix holds spaces and a letter outside ASCII, and the game runs from a directory
without sounds: the cue can only come from lib/vandrel/, which the game must find from its own
program file through the link.
"""

import array
import os
import sys
import tempfile

import installed_tree as t

LOUD = 1000  # far above rounding noise; the cues peak near full scale


def loud(raw):
    samples = array.array("h")
    samples.frombytes(raw[:len(raw) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return any(abs(s) > LOUD for s in samples)


def main():
    args = t.arguments()
    sys.path.insert(0, os.path.join(args.source, "tests", "e2e"))
    import harness

    with tempfile.TemporaryDirectory(prefix="vandrel-installed-") as tmp:
        prefix = os.path.join(tmp, t.AWKWARD_NAME)
        t.install(args.build, prefix)
        elsewhere = os.path.join(tmp, "elsewhere")
        os.mkdir(elsewhere)
        entry = os.path.join(prefix, "bin", "vandrel")
        program = os.path.join(prefix, "lib", "vandrel", "vandrel")
        assert os.path.islink(entry)

        with harness.Display() as display, \
                harness.Game(display, executable=entry, cwd=elsewhere) as game:
            game.wait_window()
            # The kernel followed the link; SDL's base path is this file's directory.
            running = os.readlink(f"/proc/{game.process.pid}/exe")
            assert os.path.samefile(running, program), running
            assert game.geometry() == (434, 386), game.geometry()

            # Blue, held to the right, reaches the right wall within a few seconds. A block
            # placed across a wall at the start, or a crash into Red, is a cue just as well.
            game.focus()
            game.keydown("Right")
            try:
                harness.wait_until(lambda: loud(game.audio()), what="a cue in the audio output")
            finally:
                game.keyup("Right")
            assert game.process.poll() is None, f"the game ended: {game.stderr()}"
            game.stop()
    print("the installed game played a cue")


if __name__ == "__main__":
    sys.exit(main())
