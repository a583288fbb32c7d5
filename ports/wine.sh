#!/usr/bin/env bash
# ports/wine.sh start|stop PREFIX: a wine prefix of a Windows build's own (BUILD-DIR/wine for the
# unit tests, BUILD-DIR/wine-desktop for the game's, so a developer's ~/.wine is never touched)
# and its server. `start` makes the prefix once, then keeps its server and wine's services
# running: each wine process then finds them up and leaves none behind, where otherwise they
# would be started by the first test and linger holding the output pipes of ctest, which waits
# for them. `stop` ends the server and the services with it.
# The prefix keeps to itself what an installer makes: its desktop is a folder of its own, where
# wine links it to the user's home, and no entry of its Start menu becomes one of this machine's
# menus (winemenubuilder is off).
set -euo pipefail

prefix=${2:?usage: ports/wine.sh start|stop PREFIX}
mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd) WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

case $1 in
start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine wineboot --init >/dev/null 2>&1
    fi
    for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
        if [ -L "$desktop" ]; then
            rm "$desktop" && mkdir "$desktop"
        fi
    done
    # Wait for the server that made the prefix, or any other of this prefix, to end first.
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    # The first program also starts wine's own services, which live as long as the server does:
    # started here, they hold no pipe of a test runner's open.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    wineserver -w
    ;;
*)
    echo "ports/wine.sh: unknown command '$1' (start or stop)" >&2
    exit 2
    ;;
esac
