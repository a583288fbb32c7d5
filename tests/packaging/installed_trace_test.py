"""The installed vandrel-trace meets by a code with the WebRTC library installed beside the
game's online module: its run path names that folder relative to the program, so the tree
moves as a whole (the prefix holds spaces and a letter outside ASCII), and the offline driver
maps nothing of it until it goes online.

Against vandrel-meet on the loopback, the installed driver asks for a code and says it, which
only the loaded library can do. Skipped (status 77) where the build has no WebRTC or no
meeting service.
"""

import os
import re
import subprocess
import sys
import tempfile

import installed_tree as t
from vandrel_testing import meet, session
from vandrel_testing.game import mapped_files, online_libraries
from vandrel_testing.session import wait_until

SKIP = 77
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
WEBRTC_LIBRARY = "libvandrel_webrtc.so"


def check_offline_maps_nothing(trace):
    """The driver waiting on its input, offline, maps none of online play."""
    process = session.start([trace], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        wait_until(lambda: any(os.path.basename(path) == "vandrel-trace"
                               for path in mapped_files(process.pid)),
                   what="the offline driver to start")
        assert online_libraries(process.pid) == [], online_libraries(process.pid)
    finally:
        process.stdin.close()
        session.reap(process)


def check_meets(trace, library):
    """The driver asks vandrel-meet for a code, with the installed library loaded."""
    service = meet.Service(MEET)
    # The build tree's library is nowhere on the installed program's path, and the variable a
    # sanitizer build sets to reach it is left out: only the run path finds it.
    env = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
    process = session.start([trace, "--online", "--meet", service.url], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    try:
        process.stdin.write("tick 10\n")
        process.stdin.close()
        line = process.stderr.readline()
        assert re.fullmatch(r"vandrel-trace: code [A-Z0-9]{3}-[A-Z0-9]{3}\n", line), line
        assert library in online_libraries(process.pid), online_libraries(process.pid)
    finally:
        session.stop(process)
        process.stderr.close()
        service.close()


def main():
    args = t.arguments()
    if not (MEET and MEETS):
        print("skipped: this build has no WebRTC or no meeting service")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="vandrel-trace-installed-") as tmp:
        prefix = os.path.join(tmp, t.AWKWARD_NAME)
        t.install(args.build, prefix)
        trace = os.path.join(prefix, "bin", "vandrel-trace")
        t.check_finds_webrtc(trace, prefix)
        check_offline_maps_nothing(trace)
        if os.environ.get("VANDREL_SANITIZED"):
            # The sanitizer's own dlopen never reads the program's run path, which is what is
            # tested here; the run path itself was read above.
            print("the installed driver maps no WebRTC offline; its meeting is not tried under "
                  "the sanitizers")
            return 0
        check_meets(trace, os.path.join(prefix, t.WEBRTC_FOLDER, WEBRTC_LIBRARY))
    print("the installed driver maps no WebRTC offline, and meets with the installed library")


if __name__ == "__main__":
    sys.exit(session.run_checked(main))
