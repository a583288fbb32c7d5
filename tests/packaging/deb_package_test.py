"""The .deb holds the installed tree under /usr, with the commands in /usr/games (the replay
driver finding the WebRTC library from there), a machine-readable copyright and a changelog; it asks for the SDL libraries it links, its programs
are hardened as Debian's own, and lintian finds nothing to warn about, nor, even when pedantic,
any hardening missing.

Skipped (status 77) where the Debian packaging tools are missing.
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import installed_tree as t
from vandrel_testing import session

SKIP = 77

DOC = "share/doc/vandrel"
# The installed tree, in Debian's shape: the commands in /usr/games, the licence as copyright.
WEBRTC_LIBRARY = "libvandrel_webrtc.so"
DEB_LAYOUT = {
    **{re.sub("^bin/", "games/", path): kind for path, kind in t.LAYOUT.items()
       if path != f"{DOC}/LICENSE"},
    f"{DOC}/copyright": "file",
    f"{DOC}/changelog.gz": "file",
}
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """The stanzas of a Debian control-style file, as {field: value} with continuation lines."""
    result = []
    for block in re.split(r"\n\s*\n(?=\S)", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def check_copyright(path, source):
    """Machine-readable (DEP-5): one Files paragraph with the whole licence of the source."""
    with open(path, encoding="utf-8") as f:
        header, *files = paragraphs(f.read())
    assert header.get("Format") == DEP5_FORMAT, header
    assert len(files) == 1 and files[0].get("Files") == "*", files
    licence_name, *text = files[0]["License"].split("\n")
    assert licence_name == "Expat", licence_name
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        title, _, holder_line, _, *original = f.read().rstrip("\n").split("\n")
    assert files[0]["Copyright"] == holder_line.replace("Copyright (c) ", ""), files[0]
    unfolded = ["" if line == " ." else line[1:] for line in text]
    assert unfolded == original, "the copyright file's licence text is not LICENSE's"


def check_changelog(path, version, package="vandrel"):
    """A Debian changelog whose newest entry is this version, signed off with a date."""
    with gzip.open(path, "rt", encoding="utf-8") as f:
        changelog = f.read()
    first = changelog.split("\n", 1)[0]
    assert re.fullmatch(rf"{package} \({re.escape(version)}\) \S+; urgency=\w+", first), first
    assert re.search(r"^ -- .+ <[^>]+>  \w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$",
                     changelog, re.M), f"{path}: no trailer line"


def optimised(build):
    """Whether the build directory holds an optimised build without sanitizers: only such a
    build has fortified calls, which need the optimiser."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        cache = dict(re.findall(r"^(\w+):\w+=(.*)$", f.read(), re.M))
    return (cache.get("CMAKE_BUILD_TYPE") in ("Release", "RelWithDebInfo", "MinSizeRel")
            and cache.get("VANDREL_SANITIZE", "OFF").upper() in ("OFF", "NO", "FALSE", "0", ""))


def check_hardening(usr, fortified):
    """Every program, and the online module, is built as Debian's dpkg-buildflags with hardening=+all builds: PIE, the
    stack protector, fortified libc calls and full RELRO with immediate binding. Debian 12's
    flags give no control-flow protection, so that is not asked for."""
    programs = []
    for directory, _, files in os.walk(usr):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                if not os.path.islink(path) and f.read(4) == b"\x7fELF":
                    programs.append(path)
    assert sorted(os.path.relpath(p, usr) for p in programs) == [
        "games/vandrel-trace", "lib/vandrel/online/libvandrel_webrtc.so",
        "lib/vandrel/online/vandrel-online.so", "lib/vandrel/vandrel"], programs
    # The WebRTC library is Go's: its own code has no stack protector, and its few C calls,
    # fortified where they can be, may need none.
    go = [p for p in programs if os.path.basename(p) == WEBRTC_LIBRARY]
    options = ["--nocfprotection"] + ([] if fortified else ["--nofortify"])
    for checked, flags in (([p for p in programs if p not in go], options),
                           (go, ["--nocfprotection", "--nostackprotector"])):
        result = subprocess.run(["hardening-check", *flags, *checked], capture_output=True,
                                text=True, timeout=120)
        assert result.returncode == 0, f"hardening-check {' '.join(flags)}:\n{result.stdout}"
    print(result.stdout, end="")


def check_lintian(deb, fortified):
    result = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True,
                            text=True, timeout=600)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
    assert result.returncode == 0 and not tags, (
        f"lintian {deb}: status {result.returncode}\n{result.stdout}{result.stderr}")
    # The pedantic and informational tags as well: not one of them about hardening.
    pedantic = subprocess.run(["lintian", "--pedantic", "-I", deb], capture_output=True,
                              text=True, timeout=600).stdout
    allowed = set() if fortified else {"hardening-no-fortify-functions"}
    hardening = [line for line in pedantic.splitlines()
                 if re.match(r"\w: \S+: (hardening-\S+)", line)
                 and re.match(r"\w: \S+: (\S+)", line).group(1) not in allowed]
    assert not hardening, f"lintian --pedantic -I {deb}:\n{pedantic}"


def main():
    args = t.arguments()
    tools = ("dpkg-deb", "dpkg-shlibdeps", "file", "lintian", "hardening-check")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"skipped: {', '.join(missing)} missing "
              "(Debian packages dpkg-dev, file, lintian, devscripts)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="vandrel-deb-") as tmp:
        result = subprocess.run(
            ["cpack", "-G", "DEB", "-B", tmp, "--config",
             os.path.join(args.build, "CPackConfig.cmake")],
            cwd=tmp, capture_output=True, text=True, timeout=600)
        assert result.returncode == 0, f"cpack failed:\n{result.stdout}{result.stderr}"
        packages = glob.glob(os.path.join(tmp, "vandrel_*.deb"))
        assert len(packages) == 1, packages
        deb = packages[0]
        assert re.fullmatch(rf"vandrel_{re.escape(args.version)}_[a-z0-9]+\.deb",
                            os.path.basename(deb)), deb

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True,
                                  text=True).stdout.strip()
        assert field("Package") == "vandrel"
        assert field("Version") == args.version
        assert field("Section") == "games"
        # Computed by dpkg-shlibdeps: the libraries with the versions the build needs.
        depends = [d.strip() for d in field("Depends").split(",")]
        for library in ("libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0"):
            assert any(re.fullmatch(rf"{library} \(>= [0-9][^)]*\)", d) for d in depends), (
                f"{library} with a version is not among the dependencies {depends}")
        # ENet's package names no versions for its library; the font of online play's banner
        # is linked by no library.
        assert "libenet7" in depends and "fonts-dejavu-core" in depends, depends
        # Native Wayland windows get their title bar from it on GNOME.
        assert "libdecor-0-plugin-1-cairo" in field("Recommends").split(", "), field("Recommends")

        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        assert os.listdir(root) == ["usr"], os.listdir(root)
        usr = os.path.join(root, "usr")
        t.check_layout(usr, args.source, DEB_LAYOUT)
        # Moved to games/, the replay driver still finds the WebRTC library.
        t.check_finds_webrtc(os.path.join(usr, "games", "vandrel-trace"), usr)
        check_copyright(os.path.join(usr, DOC, "copyright"), args.source)
        check_changelog(os.path.join(usr, DOC, "changelog.gz"), args.version)
        fortified = optimised(args.build)
        check_hardening(usr, fortified)
        check_lintian(deb, fortified)
        print(f"{os.path.basename(deb)}: Depends: {', '.join(depends)}")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
