"""The WebRTC link's row of the bench: what it costs a process once connected and idle, two
processes on the loopback (webrtc_idle.cpp)."""

import json
import os
import subprocess

IDLE_S = 10  # the wait measured, after the link settled
DEADLINE = 120


def run(build):
    program = os.path.join(build, "bench", "vandrel-bench-webrtc")
    library = os.path.join(build, "online", "webrtc", "libvandrel_webrtc.so")
    if not os.access(program, os.X_OK):
        return {"skipped": "not built (VANDREL_WEBRTC is off)"}
    done = subprocess.run([program, library, str(IDLE_S)], capture_output=True, text=True,
                          check=True, timeout=DEADLINE)
    return json.loads(done.stdout)


def rows(table, figures):
    if "skipped" in figures:
        table.add("WebRTC link", "connected and idle", figures["skipped"])
        return
    own_mb = (figures["rss_connected_kib"] - figures["rss_before_kib"]) / 1024
    table.add("WebRTC link, idle", f"connected on the loopback, {IDLE_S} s waiting on its wake-up",
              f"{figures['wakeups_per_s']:.1f} wake-ups/s, {figures['threads']} threads, "
              f"{own_mb:.1f} MB resident for the library (of "
              f"{figures['rss_connected_kib'] / 1024:.1f} MB), "
              f"{figures['library_bytes'] / 1e6:.1f} MB stripped, "
              f"connected in {figures['connect_ms']} ms")
