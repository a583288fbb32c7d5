"""What an installed Vandrel must look like, shared by the install, package and play tests.

Standard library only. Each check raises AssertionError with a message that names the file.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree

APP_ID = "org.example.Vandrel"
# Relative, so the tree works wherever it is unpacked or moved.
LINK_TARGET = "../lib/vandrel/vandrel"
# A prefix a player might well have: spaces and a letter outside ASCII.
AWKWARD_NAME = "Vandrel Spiele ü"
# The sizes the icon is rendered at, for menus, software centres and the window.
ICON_SIZES = (16, 32, 48, 64, 128, 256)

# Where the WebRTC library is installed, beside the game's online module.
WEBRTC_FOLDER = os.path.join("lib", "vandrel", "online")
# Every path below the prefix, and what it is: the complete install, nothing more.
LAYOUT = {
    "bin/vandrel": "link",
    "bin/vandrel-trace": "program",
    "lib/vandrel/vandrel": "program",
    "lib/vandrel/online/vandrel-online.so": "file",
    "lib/vandrel/online/libvandrel_webrtc.so": "file",
    "lib/vandrel/hitwall.wav": "file",
    "lib/vandrel/bang.wav": "file",
    f"share/applications/{APP_ID}.desktop": "file",
    f"share/metainfo/{APP_ID}.metainfo.xml": "file",
    **{f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png": "file" for size in ICON_SIZES},
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": "file",
    "share/man/man6/vandrel.6.gz": "file",
    "share/man/man6/vandrel-trace.6.gz": "file",
    "share/doc/vandrel/LICENSE": "file",
}


def run_path(program):
    """The folder that the program's RUNPATH names, with $ORIGIN made its own folder."""
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    found = re.search(r"\(RUNPATH\)\s+Library runpath: \[(.*)\]", dynamic)
    assert found, f"{program} has no RUNPATH:\n{dynamic}"
    return found.group(1).replace("$ORIGIN", os.path.dirname(program))


def check_finds_webrtc(trace, root):
    """vandrel-trace, which loads the WebRTC library by its name, finds the one beside the
    game's online module through a run path relative to itself, and searches nowhere else."""
    folder = run_path(trace)
    assert ":" not in folder and os.path.samefile(folder, os.path.join(root, WEBRTC_FOLDER)), (
        f"{trace} looks for libraries in {folder}")


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the configured and built build directory")
    parser.add_argument("--source", required=True, help="the source directory")
    parser.add_argument("--version", required=True, help="the project's version")
    return parser.parse_args()


def install(build, prefix, destdir=None):
    """`cmake --install build --prefix prefix`, as a player or a packager runs it."""
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = destdir
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env,
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")


def tree(root):
    """{relative path: kind} of every file and link below root; directories are implied."""
    found = {}
    for directory, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = "link"
            elif os.access(path, os.X_OK):
                found[rel] = "program"
            else:
                found[rel] = "file"
    return found


def check_layout(root, source, expected=LAYOUT):
    """The files and their kinds, the link, and the copies of the assets."""
    found = tree(root)
    missing = sorted(set(expected) - set(found))
    unexpected = sorted(set(found) - set(expected))
    wrong = sorted(p for p in expected if p in found and found[p] != expected[p])
    assert not (missing or unexpected or wrong), (
        f"install tree under {root}: missing {missing}, unexpected {unexpected}, "
        f"wrong kind {[(p, found[p], expected[p]) for p in wrong]}")

    (command,) = [path for path, kind in expected.items() if kind == "link"]
    link = os.path.join(root, command)
    assert os.readlink(link) == LINK_TARGET, f"{link} points to {os.readlink(link)}"
    assert os.path.samefile(link, os.path.join(root, "lib", "vandrel", "vandrel"))

    copies = {"lib/vandrel/hitwall.wav": "assets/hitwall.wav",
              "lib/vandrel/bang.wav": "assets/bang.wav",
              f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": "assets/icon.svg",
              **{f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png": f"assets/icon-{size}.png"
                 for size in ICON_SIZES}}
    for installed, original in copies.items():
        with open(os.path.join(root, installed), "rb") as a, \
                open(os.path.join(source, original), "rb") as b:
            assert a.read() == b.read(), f"{installed} is not a copy of {original}"
    for size in ICON_SIZES:
        path = os.path.join(root, f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
        assert png_size(path) == (size, size), f"{path} is {png_size(path)}"
    svg = ElementTree.parse(os.path.join(root, f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"))
    assert svg.getroot().tag == "{http://www.w3.org/2000/svg}svg", svg.getroot().tag
    x, y, w, h = svg.getroot().get("viewBox").split()
    assert (x, y) == ("0", "0") and w == h, f"the scalable icon's viewBox {x} {y} {w} {h}"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is no PNG"
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def run_quiet(*args):
    """Runs a validator; it must pass and have nothing to say beyond the success line."""
    tool = shutil.which(args[0])
    assert tool, f"{args[0]} is missing (see the test packages of dev.sh)"
    result = subprocess.run([tool, *args[1:]], capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    return result.returncode, (result.stdout + result.stderr).strip()


def check_desktop_entry(root):
    path = os.path.join(root, f"share/applications/{APP_ID}.desktop")
    status, output = run_quiet("desktop-file-validate", path)
    assert status == 0 and output == "", f"desktop-file-validate {path}: {status}\n{output}"
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                entry[key] = value
    # The menu finds the icon by this name and starts the program through bin/ on the PATH.
    assert entry["Icon"] == APP_ID, entry["Icon"]
    assert entry["Exec"] == "vandrel", entry["Exec"]
    assert "Game" in entry["Categories"].split(";"), entry["Categories"]


def check_metainfo(root, source, version):
    path = os.path.join(root, f"share/metainfo/{APP_ID}.metainfo.xml")
    # The file alone, then with the tree around it: the desktop entry it launches is there.
    for command, target in (("validate", path), ("validate-tree", root)):
        status, output = run_quiet("appstreamcli", command, "--pedantic", "--no-net", target)
        assert status == 0 and not re.search(r"^\s*[EW]:", output, re.M), (
            f"appstreamcli {command} --pedantic --no-net {target}: {status}\n{output}")
    component = ElementTree.parse(path).getroot()
    assert component.findtext("id") == APP_ID
    assert component.findtext("launchable") == f"{APP_ID}.desktop"
    assert component.find("developer_name") is None, "developer_name is deprecated"
    developer = component.find("developer")
    assert developer is not None and developer.get("id") and developer.findtext("name"), (
        "no <developer id=...><name>")
    # The game has no home yet: no address may point at a placeholder, and a screenshot without
    # a real address would only show as a broken picture.
    with open(path, encoding="utf-8") as f:
        addresses = re.findall(r"https?://[^<\s\"]+", re.sub(r"<!--.*?-->", "", f.read(), flags=re.S))
    assert not [a for a in addresses if "example." in a], addresses
    assert component.find("screenshots") is None or all(
        "example." not in image.text for image in component.iter("image"))
    controls = {relation: sorted(c.text for c in component.findall(f"{relation}/control"))
                for relation in ("recommends", "supports")}
    assert controls == {"recommends": ["keyboard"], "supports": ["gamepad"]}, controls
    schemes = sorted(c.get("scheme_preference") for c in component.findall("branding/color")
                     if re.fullmatch(r"#[0-9a-f]{6}", c.text or ""))
    assert schemes == ["dark", "light"], f"branding colours for {schemes}"
    rating = component.find("content_rating")
    assert rating.get("type") == "oars-1.1"
    # Two blocks, two winner captions, no network, nothing for sale: every attribute is none.
    attributes = {a.get("id"): a.text for a in rating.findall("content_attribute")}
    assert len(attributes) >= 20 and set(attributes.values()) == {"none"}, attributes
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        assert f.readline().strip() == f"{component.findtext('project_license')} License"
    description = " ".join(component.find("description").itertext())
    for words in ("two players", "arrow keys", "W, A, S and D", "wall"):
        assert words.lower() in " ".join(description.lower().split()), words
    newest = component.find("releases/release")
    assert newest.get("version") == version, f"newest release {newest.get('version')}"


def man_page(root, name, version, sections):
    """The source of an installed manual page, after checking its title line, its sections and
    that groff has nothing to warn about."""
    path = os.path.join(root, f"share/man/man6/{name}.6.gz")
    with gzip.open(path, "rt", encoding="utf-8") as f:
        page = f.read()
    title = re.search(rf'^\.TH {name.upper()} 6 \S+ "Vandrel ([^"]+)"', page, re.M)
    assert title and title.group(1) == version, f"{path}: title line for version {version}"
    found = re.findall(r"^\.SH (.+)$", page, re.M)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", *sections, "EXIT STATUS", "SEE ALSO"):
        assert section in found, f"{path}: no {section} section in {found}"
    groff = shutil.which("groff")
    assert groff, "groff is missing (Debian package groff-base)"
    result = subprocess.run([groff, "-t", "-man", "-Tutf8", "-ww", "-z"], input=page.encode(),
                            capture_output=True, timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert result.returncode == 0 and not result.stderr, (
        f"groff warns about {path}:\n{result.stderr.decode(errors='replace')}")
    return page


def check_man_page(root, version):
    page = man_page(root, "vandrel", version, ("KEYS", "FILES"))
    for words in ("Up, Down, Left, Right", "W, S, A, D", "Enter", "hitwall.wav", "bang.wav",
                  ".BR vandrel\\-trace (6)"):
        assert words in page, f"the manual page vandrel(6) does not mention {words}"


def roman(text):
    """A line of a manual page's source as it prints: fonts and escaped minus signs undone."""
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


def check_trace_man_page(root, version, driver):
    """vandrel-trace(6): every command its --help names has an entry, the state line's words
    each have theirs, and the example prints what the page shows."""
    page = man_page(root, "vandrel-trace", version, ("COMMANDS", "OUTPUT", "EXAMPLES"))
    usage = subprocess.run([driver, "--help"], capture_output=True, text=True, timeout=60,
                           check=True).stdout
    listed = re.search(r"Commands: (.*?); blank", " ".join(usage.split())).group(1)
    commands = [c.split()[0] for c in listed.split(", ")]
    sections = dict(re.findall(r"^\.SH (\S+)\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S))
    entries = re.findall(r"^\.TP\n\.[BIR]+ (\S+)", sections["COMMANDS"], re.M)
    assert entries == commands, f"vandrel-trace(6) has entries {entries}, --help {commands}"
    format_line = re.search(r"^\.I (T BX .*)$", sections["OUTPUT"], re.M).group(1).split()
    described = [w for entry in re.findall(r"^\.TP\n\.I[R]? (.+)$", sections["OUTPUT"], re.M)
                 for w in re.findall(r"[A-Z]+", entry.replace('", "', " "))]
    assert described == format_line, f"state line {format_line}, described {described}"
    printed = subprocess.run([driver], input="state\n", capture_output=True, text=True,
                             timeout=60, check=True).stdout.split()
    assert len(printed) == len(format_line), f"a state line of {len(printed)} words: {printed}"
    example = re.search(r"<<'EOF'\n(.*?)\n\\fBEOF\\fR\n(.*?)\n\.fi", sections["EXAMPLES"], re.S)
    script, shown = (roman(part) + "\n" for part in example.groups())
    result = subprocess.run([driver], input=script, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0 and result.stdout == shown, (
        f"the example of vandrel-trace(6) prints\n{result.stdout}{result.stderr}")
