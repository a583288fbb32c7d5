"""The .deb holds the installed tree under /usr, and asks for the SDL libraries it links.

Skipped (status 77) where the Debian packaging tools are missing.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import installed_tree as t
from vandrel_testing import session

SKIP = 77


def main():
    args = t.arguments()
    missing = [tool for tool in ("dpkg-deb", "dpkg-shlibdeps", "file") if not shutil.which(tool)]
    if missing:
        print(f"skipped: {', '.join(missing)} missing (Debian packages dpkg-dev, file)")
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
        for library in ("libsdl2-2.0-0", "libsdl2-image-2.0-0"):
            assert any(re.fullmatch(rf"{library} \(>= [0-9][^)]*\)", d) for d in depends), (
                f"{library} with a version is not among the dependencies {depends}")

        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        assert os.listdir(root) == ["usr"], os.listdir(root)
        t.check_layout(os.path.join(root, "usr"), args.source,
                       extra={"share/doc/vandrel/copyright": "file"})
        print(f"{os.path.basename(deb)}: Depends: {', '.join(depends)}")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
