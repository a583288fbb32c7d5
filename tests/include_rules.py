"""The layers' rules in the includes: every `#include "..."` of a folder names a folder it may
use, and only the folders that may use SDL include SDL's headers. The linker keeps the same rules
between the libraries; this catches a header-only use, which the linker never sees.

    include_rules.py SOURCE_DIR

Prints each include that breaks a rule, as file:line, and fails if there is one.
"""

import os
import re
import sys

SHELL = ("app", "loop", "video", "audio", "input", "config", "demo", "probe", "netplay")
# Each folder: the folders it may include from (itself among them) and whether it may include
# SDL; a folder inside another with a row of its own keeps to its own row. Nothing in the game
# includes app/; only app/ includes config/, and only the programs' own code (app/, and
# netplay/'s online game, which the probe's copy times too) and the bare window include probe/.
RULES = {
    "engine": ({"engine"}, False),
    "files": ({"files"}, False),
    "replay": ({"replay", "engine", "files"}, False),
    # Online play's session, SDL-free like replay/, which it records through.
    "online": ({"online", "replay", "engine", "files"}, False),
    "tools": ({"tools", "online", "replay", "engine", "files"}, False),
    "shell/loop": ({"shell/loop"}, True),
    # The window takes its own keys, which input/ names.
    "shell/video": ({"shell/video", "shell/input", "engine"}, True),
    "shell/audio": ({"shell/audio", "files"}, True),
    "shell/input": ({"shell/input", "shell/loop", "engine", "files"}, True),
    # The command line and the settings fill the option structs that input/, video/ and demo/ own;
    # online play's defaults and limits are online/defaults.h's, a header of numbers alone.
    "shell/config": ({"shell/config", "shell/input", "shell/video", "shell/demo", "shell/netplay",
                      "online", "files"}, True),
    "shell/demo": ({"shell/demo", "shell/input", "replay", "engine", "files"}, False),
    "shell/probe": ({"shell/probe"}, True),
    # The online game: the window, the sound and the input on online/'s session.
    "shell/netplay": ({"shell/netplay", "shell/loop", "shell/video", "shell/audio", "shell/input",
                       "shell/demo", "shell/probe", "online", "replay", "engine", "files"}, True),
    "shell/app": ({f"shell/{f}" for f in SHELL} | {"engine", "replay", "online", "files"}, True),
    # The benchmarks time the product's own parts: the rules, the drawing, the cues, the online
    # session and the match's random source.
    "bench": ({"engine", "replay", "online", "files", "shell/app", "shell/video", "shell/audio"},
              True),
    # The bare window the game is measured against: SDL alone, with the design size and the
    # probe's log format, so that none of the game's libraries hides in both sides of a ratio.
    "bench/baseline": ({"engine", "shell/probe"}, True),
}
QUOTED = re.compile(r'\s*#\s*include\s+"([^"]+)"')
SDL = re.compile(r"\s*#\s*include\s+<(SDL[^>]*)>")
SOURCES = (".h", ".cpp")


def layer_of(path):
    """The folder of RULES that a path from the source tree's root lies in, or None."""
    parts = path.split("/")
    name = "/".join(parts[:2]) if parts[0] == "shell" else parts[0]
    return name if name in RULES else None


def broken_rules(root):
    """(file, line number, what is wrong) for every include that breaks a rule."""
    found = []
    for folder, (allowed, sdl) in RULES.items():
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders[:] = [d for d in subfolders
                             if os.path.relpath(os.path.join(directory, d), root) not in RULES]
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        problem = judge(line, allowed, sdl)
                        if problem:
                            found.append((os.path.relpath(path, root), number, problem))
    return found


def judge(line, allowed, sdl):
    """What is wrong with one line of a folder that may include allowed, and SDL if sdl."""
    quoted = QUOTED.match(line)
    if quoted:
        target = layer_of(quoted.group(1))
        if target is None:
            return f'includes "{quoted.group(1)}", which is in none of the folders'
        if target not in allowed:
            return f'includes "{quoted.group(1)}" from {target}/, which it may not use'
    angled = SDL.match(line)
    if angled and not sdl:
        return f"includes <{angled.group(1)}>, and it may not use SDL"
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    missing = [folder for folder in RULES if not os.path.isdir(os.path.join(root, folder))]
    if missing:
        sys.exit(f"include rules: no folder {', '.join(missing)} in {root}")
    # A new folder of the shell gets its row here before it builds.
    unruled = [f"shell/{name}" for name in sorted(os.listdir(os.path.join(root, "shell")))
               if os.path.isdir(os.path.join(root, "shell", name)) and f"shell/{name}" not in RULES]
    if unruled:
        sys.exit(f"include rules: {', '.join(unruled)} has no row in RULES")
    found = broken_rules(root)
    for path, number, problem in found:
        print(f"{path}:{number}: {problem}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
