"""The installed game, started through bin/vandrel, finds its sounds and plays a cue, mapping
nothing of online play, and hosting loads online play's module from beside itself; the
installed bin/vandrel-trace replays a demo the game recorded.

The prefix holds spaces and a letter outside ASCII, and the game runs from a directory
without sounds: the cue can only come from lib/vandrel/, which the game must find from its own
program file through the link.
"""

import os
import subprocess
import sys
import tempfile

import installed_tree as t
from vandrel_testing import session
from vandrel_testing.audio import loud
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import ONLINE_MODULE, Game, online_libraries
from vandrel_testing.ports import free_port
from vandrel_testing.session import wait_until

PORT = str(free_port())


def main():
    args = t.arguments()

    with tempfile.TemporaryDirectory(prefix="vandrel-installed-") as tmp:
        prefix = os.path.join(tmp, t.AWKWARD_NAME)
        t.install(args.build, prefix)
        elsewhere = os.path.join(tmp, "elsewhere")
        os.mkdir(elsewhere)
        entry = os.path.join(prefix, "bin", "vandrel")
        program = os.path.join(prefix, "lib", "vandrel", "vandrel")
        assert os.path.islink(entry)

        with session.Display() as display, \
                Game(display, executable=entry, cwd=elsewhere) as game:
            game.wait_window()
            # The kernel followed the link; SDL's base path is this file's directory.
            running = os.readlink(f"/proc/{game.process.pid}/exe")
            assert os.path.samefile(running, program), running
            assert game.geometry() == PLAYFIELD, game.geometry()

            # Blue, held to the right, reaches the right wall within a few seconds. A block
            # placed across a wall at the start, or a crash into Red, is a cue just as well.
            game.focus()
            game.keydown("Right")
            try:
                wait_until(lambda: loud(game.audio()), what="a cue in the audio output")
            finally:
                game.keyup("Right")
            assert game.process.poll() is None, f"the game ended: {game.stderr()}"
            assert online_libraries(game.process.pid) == [], online_libraries(game.process.pid)
            game.stop()

            # Hosting, it loads online play from the folder beside the program.
            with Game(display, executable=entry, cwd=elsewhere, args=("--host", PORT)) as host:
                wait_until(lambda: "waiting for Red" in host.stderr(), what="the host")
                module = os.path.join(prefix, "lib", "vandrel", ONLINE_MODULE)
                assert module in online_libraries(host.process.pid), (
                    online_libraries(host.process.pid))
                host.stop()

        # The replay driver beside it replays a recorded game, every expect holding.
        demo = os.path.join(args.source, "tests", "tools", "demos", "whole_game")
        with open(f"{demo}.demo", "rb") as script, open(f"{demo}.out", "rb") as golden:
            result = subprocess.run([os.path.join(prefix, "bin", "vandrel-trace")], stdin=script,
                                    capture_output=True, cwd=elsewhere, timeout=60)
            assert (result.returncode, result.stderr) == (0, b""), result
            assert result.stdout == golden.read(), "the replay differs from the golden one"
    print("the installed game played a cue, and the installed driver replayed a demo")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
