"""The meeting service's own .deb: the program, its confined systemd unit with the unit's
options file as a conffile, its manual page and coturn's configuration as an example, a
machine-readable copyright and a changelog; it asks for the C library it links, names the
Debian sources built into it, the program is hardened as far as Go allows, systemd takes the
unit and rates its exposure low, and lintian finds nothing to warn about.

Skipped (status 77) where the build has no meeting service (no Go) or the Debian packaging
tools are missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import installed_tree as t
from deb_package_test import SKIP, check_changelog, check_copyright, check_lintian
from vandrel_testing import session

PACKAGE = "vandrel-meet"
DOC = f"usr/share/doc/{PACKAGE}"
UNIT = f"lib/systemd/system/{PACKAGE}.service"
LAYOUT = {"usr/bin/vandrel-meet", UNIT, "etc/default/vandrel-meet",
          f"usr/share/man/man8/{PACKAGE}.8.gz", f"{DOC}/copyright", f"{DOC}/changelog.gz",
          f"{DOC}/README.md.gz", f"{DOC}/examples/turnserver.conf"}
# systemd-analyze security's scale runs from 0 (confined) to 10; a service needing the network
# cannot go below about 1.
MAX_EXPOSURE = 1.5
DENIED = ("10.0.0.0-10.255.255.255", "172.16.0.0-172.31.255.255",
          "192.168.0.0-192.168.255.255", "100.64.0.0-100.127.255.255",
          "127.0.0.0-127.255.255.255", "::1")


def files(root):
    found = set()
    for directory, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(directory, n), root) for n in names)
    return found


def check_unit(root, tmp):
    """systemd takes the unit as it is, with the program and the manual page it names, which
    are read from the unpacked package; and its exposure is low."""
    with open(os.path.join(root, UNIT), encoding="utf-8") as f:
        unit = f.read()
    assert "ExecStart=/usr/bin/vandrel-meet " in unit, unit
    unpacked = os.path.join(tmp, os.path.basename(UNIT))
    with open(unpacked, "w", encoding="utf-8") as f:
        f.write(unit.replace("/usr/bin/", os.path.join(root, "usr", "bin") + "/"))
    verified = subprocess.run(["systemd-analyze", "verify", unpacked], capture_output=True,
                              text=True, timeout=120,
                              env=dict(os.environ, MANPATH=os.path.join(root, "usr/share/man")))
    assert verified.returncode == 0 and not verified.stderr, verified.stderr
    result = subprocess.run(["systemd-analyze", "security", "--offline=yes",
                             os.path.join(root, UNIT)], capture_output=True, text=True,
                            timeout=120)
    level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", result.stdout)
    assert level and float(level.group(1)) <= MAX_EXPOSURE, result.stdout + result.stderr
    print(f"{UNIT}: exposure {level.group(1)}")


def check_hardening(program):
    """PIE, full RELRO and immediate binding; Go's own code has no stack protector, and its
    few C calls, fortified where they can be, may need none."""
    result = subprocess.run(["hardening-check", "--nocfprotection", "--nostackprotector",
                             program], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"hardening-check:\n{result.stdout}"


def main():
    args = t.arguments()
    program = os.path.join(args.build, "meet", "vandrel-meet")
    tools = ("dpkg-deb", "dpkg-shlibdeps", "lintian", "hardening-check", "systemd-analyze")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if not os.path.exists(program) or missing:
        print(f"skipped: {', '.join(missing) or program + ' not built'}")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="vandrel-meet-deb-") as tmp:
        script = os.path.join(args.source, "meet", "debian", "build-deb.sh")
        result = subprocess.run([script, program, args.version, tmp], capture_output=True,
                                text=True, timeout=300)
        assert result.returncode == 0, f"build-deb.sh failed:\n{result.stdout}{result.stderr}"
        deb = result.stdout.strip()
        assert re.fullmatch(rf"{PACKAGE}_{re.escape(args.version)}_[a-z0-9]+\.deb",
                            os.path.basename(deb)), deb

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True,
                                  text=True).stdout.strip()
        assert field("Package") == PACKAGE and field("Version") == args.version
        assert re.fullmatch(r"libc6 \(>= [0-9][^)]*\)", field("Depends")), field("Depends")
        assert field("Recommends") == "coturn", field("Recommends")
        assert re.search(r"golang-github-gorilla-websocket \(= [^)]+\)", field("Built-Using"))
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-R", deb, root], check=True)
        with open(os.path.join(root, "DEBIAN", "conffiles"), encoding="utf-8") as f:
            assert f.read().split() == ["/etc/default/vandrel-meet"]
        shutil.rmtree(os.path.join(root, "DEBIAN"))
        assert files(root) == LAYOUT, sorted(files(root) ^ LAYOUT)
        check_copyright(os.path.join(root, DOC, "copyright"), args.source)
        check_changelog(os.path.join(root, DOC, "changelog.gz"), args.version, PACKAGE)
        with open(os.path.join(root, DOC, "examples", "turnserver.conf"), encoding="utf-8") as f:
            denied = re.findall(r"^denied-peer-ip=(\S+)$", f.read(), re.M)
        assert set(DENIED) <= set(denied), denied
        check_unit(root, tmp)
        check_hardening(os.path.join(root, "usr", "bin", PACKAGE))
        check_lintian(deb, fortified=True)
        print(f"{os.path.basename(deb)}: Depends: {field('Depends')}")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
