"""`cmake --install` gives the complete game, for a player's prefix and for a packager's DESTDIR.

Both trees must hold exactly the expected files, with bin/vandrel a relative link to the
program beside its sounds and the replay driver beside it, and the desktop entry, metadata and
manual pages must pass their validators; the driver's page must describe what it does.
"""

import os
import sys
import tempfile

import installed_tree as t
from vandrel_testing import session


def main():
    args = t.arguments()
    with tempfile.TemporaryDirectory(prefix="vandrel-install-") as tmp:
        player = os.path.join(tmp, t.AWKWARD_NAME)
        t.install(args.build, player)

        # A packager stages under DESTDIR; nothing may land outside it, and the link must not
        # name the staging directory.
        stage = os.path.join(tmp, "stage")
        t.install(args.build, "/usr", destdir=stage)
        assert os.listdir(stage) == ["usr"], os.listdir(stage)

        for root in (player, os.path.join(stage, "usr")):
            t.check_layout(root, args.source)
        t.check_desktop_entry(player)
        t.check_metainfo(player, args.source, args.version)
        t.check_man_page(player, args.version)
        t.check_trace_man_page(player, args.version, os.path.join(player, "bin", "vandrel-trace"))
    print("install tree, desktop entry, metadata and manual pages are as expected")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
