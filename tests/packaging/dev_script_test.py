"""./dev.sh, the entry point that builds, tests and packs: its usage names every command with its
arguments, on standard output when asked for and on standard error, after what was wrong, with
status 2 when the command is missing or unknown."""

import os
import re
import subprocess
import sys

import installed_tree as t
from vandrel_testing import session


def run(source, *args):
    # Neither help nor a wrong command may install or build anything, so this is quick.
    return subprocess.run(["bash", os.path.join(source, "dev.sh"), *args], capture_output=True,
                          text=True, timeout=60, stdin=subprocess.DEVNULL)


def main():
    args = t.arguments()
    with open(os.path.join(args.source, "dev.sh"), encoding="utf-8") as f:
        commands = [c for c in re.findall(r"^([a-z][a-z-]*)\)$", f.read(), re.M)]
    assert {"play", "test", "bench", "fuzz", "package", "help"} <= set(commands), commands

    asked = run(args.source, "help")
    assert asked.returncode == 0 and asked.stderr == "", (asked.returncode, asked.stderr)
    usage = asked.stdout
    assert usage.startswith("usage: "), usage
    assert "set -" not in usage and "#" not in usage, usage
    listed = re.findall(r"^  (\S+)", usage, re.M)
    assert listed == commands, f"the usage lists {listed}, dev.sh has {commands}"
    assert re.search(r"^  fuzz \[SECONDS\] ", usage, re.M), usage

    for wrong, first_line in (((), "dev.sh: no command given"),
                              (("frobnicate",), "dev.sh: unknown command 'frobnicate'"),
                              (("",), "dev.sh: unknown command ''")):
        result = run(args.source, *wrong)
        assert result.returncode == 2, (wrong, result.returncode)
        assert result.stdout == "", (wrong, result.stdout)
        assert result.stderr == f"{first_line}\n{usage}", (wrong, result.stderr)
    print(f"dev.sh usage lists {', '.join(commands)}")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
