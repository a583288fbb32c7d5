"""./dev.sh, the entry point that builds, tests and packs: its usage names every command with its
arguments, on standard output when asked for and on standard error, after what was wrong, with
status 2 when the command is missing or unknown. And the README's build by hand, without dev.sh:
its configure takes an interpreter that has the Python tests' modules even where the first
python3 on the PATH has none (as with pyenv), and says what is missing when told to use one."""

import os
import re
import subprocess
import sys
import tempfile

import installed_tree as t
from vandrel_testing import session


def run(source, *args):
    # Neither help nor a wrong command may install or build anything, so this is quick.
    return subprocess.run(["bash", os.path.join(source, "dev.sh"), *args], capture_output=True,
                          text=True, timeout=60, stdin=subprocess.DEVNULL)


def configure(source, build, path, *options):
    return subprocess.run(["cmake", "-S", source, "-B", build, *options], capture_output=True,
                          text=True, timeout=300, env=dict(os.environ, PATH=path),
                          stdin=subprocess.DEVNULL)


def check_configure_finds_python(source):
    with tempfile.TemporaryDirectory(prefix="vandrel-configure-") as tmp:
        # A python3 first on the PATH that sees none of Debian's modules.
        bare = os.path.join(tmp, "bin", "python3")
        os.makedirs(os.path.dirname(bare))
        with open(bare, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nexec {sys.executable} -S "$@"\n')
        os.chmod(bare, 0o755)
        path = os.path.dirname(bare) + os.pathsep + os.environ["PATH"]

        found = configure(source, os.path.join(tmp, "found"), path)
        assert found.returncode == 0, found.stderr
        with open(os.path.join(tmp, "found", "CMakeCache.txt"), encoding="utf-8") as f:
            chosen = re.search(r"^Python3_EXECUTABLE:\w+=(.*)$", f.read(), re.M).group(1)
        assert chosen == "/usr/bin/python3", f"configure chose {chosen}"

        told = configure(source, os.path.join(tmp, "told"), path, f"-DPython3_EXECUTABLE={bare}")
        assert told.returncode != 0, "configure took an interpreter without python3-xlib"
        message = " ".join(told.stderr.split())
        assert f"{bare} cannot import Xlib" in message and "install python3-xlib" in message, (
            told.stderr)


def main():
    args = t.arguments()
    check_configure_finds_python(args.source)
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
    print(f"dev.sh usage lists {', '.join(commands)}; configure finds Debian's python3")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
