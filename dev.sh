#!/usr/bin/env bash
# One entry point for players and developers. Each command first installs the Debian packages
# it needs, when they are missing. `./dev.sh help` lists the commands.
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libenet-dev
    libsodium-dev fonts-dejavu-core)
# Online play through NATs: WebRTC data channels from Debian's Go and its pion packages, built
# offline as the library the game loads when it goes online (online/webrtc/); the Windows DLL
# adds Debian's source of golang.org/x/sys (ports/). The library meets by a code through the
# meeting service over gorilla's WebSocket client.
build_packages+=(golang-go golang-github-pion-webrtc.v3-dev golang-github-gorilla-websocket-dev)
# A host's port mapping on its router: UPnP IGD and NAT-PMP.
build_packages+=(libminiupnpc-dev libnatpmp-dev)
test_packages=(libgtest-dev valgrind xvfb xauth dbus-daemon xdotool x11-utils x11-xserver-utils x11-xkb-utils x11-apps strace imagemagick python3 python3-xlib openbox clang-format weston xwayland libweston-10-dev libgl1-mesa-dri libdecor-0-plugin-1-cairo desktop-file-utils appstream dpkg-dev file groff-base)
bench_packages=(libbenchmark-dev xvfb xauth dbus-daemon xdotool x11-utils python3 python3-xlib openbox iproute2 nftables vde-switch vde-wirefilter)
fuzz_packages=(clang libclang-rt-14-dev)
package_packages=(dpkg-dev file)
# The meeting service is Go, built offline from Debian's Go packages; ./dev.sh meet runs it
# beside Debian's coturn.
meet_build_packages=(golang-go golang-github-gorilla-websocket-dev)
meet_packages=("${meet_build_packages[@]}" coturn)
fuzz_packages+=("${meet_build_packages[@]}")
# The Windows and web builds make their libraries from Debian's sources of the versions the
# Linux build links (ports/), with Debian's cross compilers; their tests run in wine (the game's
# under Xvfb, with its NSIS installer) and in node and Debian's Chromium.
ports_packages=(dpkg-dev distro-info-data libpng-dev zlib1g-dev googletest golang-golang-x-sys-dev)
# libsodium's source comes without its configure script, which autoreconf makes.
ports_packages+=(autoconf automake libtool)
windows_packages=(mingw-w64 wine wine64 nsis)
web_packages=(emscripten nodejs chromium)
# The online tests link two network namespaces through a delaying switch and lose packets with
# nftables.
test_packages+=(iproute2 nftables vde-switch vde-wirefilter)
# The WebRTC library's test relays through Debian's coturn on the loopback. The test network of
# homes behind routers runs coturn (STUN and TURN, with its own client),
# miniupnpd on a router, and upnpc and natpmpc behind it, each instance in the test's own
# namespaces with the test's own configuration. None of them starts a service of its own here:
# miniupnpd-nftables is the program alone (the service is the miniupnpd package, left out), and
# coturn's service stays off unless /etc/default/coturn or systemd turns it on, and then listens
# outside the test's namespaces.
test_packages+=(coturn miniupnpd-nftables miniupnpc natpmpc)
# The assets' tests measure the committed files and run their generator again (librsvg renders
# the icon); the package's test runs lintian and hardening-check (devscripts) on the .deb.
test_packages+=(python3-numpy python3-pil fontconfig fonts-urw-base35 librsvg2-bin lintian devscripts)
# The meeting service's tests: its Go tests, WebSocket clients in Python, coturn's own client,
# a certificate of the test's own made by openssl, and systemd-analyze, which checks its unit.
test_packages+=("${meet_packages[@]}" python3-websocket openssl systemd)

jobs=${VANDREL_JOBS:-$(nproc 2>/dev/null || echo 2)}
export VANDREL_JOBS=$jobs
# The test command's fuzz run: enough to see the target start, load its corpus and run.
fuzz_test_seconds=5
# Where `./dev.sh web serve` shows the page, on this machine alone.
web_port=8000
# Where `./dev.sh meet` runs the meeting service and coturn, on this machine alone.
meet_port=8090
turn_port=3490
# The Python tests and the bench need Debian's python3-xlib, which Debian's own interpreter sees.
python=/usr/bin/python3

# npm for the page's tests: Debian's package, unless a node from elsewhere brought its own.
need_npm() {
    command -v npm >/dev/null || need npm
}

need() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "dev.sh: installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {  # build-dir, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

cross_build() {  # windows|web, cmake options...: the libraries, then the project, in build-TARGET/
    local target=$1 toolchain online
    shift
    # Online play on Windows; the page has none. Said each time, since a build folder made
    # before the Windows build had it keeps its cache.
    [ "$target" = windows ] && toolchain=mingw-w64 online=ON || toolchain=emscripten online=OFF
    ports/deps.sh "$target" "build-$target"
    configure_and_build "build-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake" \
        -DVANDREL_PORTS_PREFIX="$PWD/build-$target/deps/prefix" -DCMAKE_BUILD_TYPE=Release \
        -DVANDREL_ONLINE="$online" -DPython3_EXECUTABLE="$python" "$@"
}

cross_test() {  # windows|web: builds with the tests and runs them, in wine or in node
    if [ "$1" = windows ]; then
        # Online play and the demos are tested against the Linux build's replay driver, met by
        # a code through its meeting service.
        cross_build windows -DVANDREL_TESTS=ON -DVANDREL_LINUX_MEET="$PWD/build/meet/vandrel-meet" \
            -DVANDREL_LINUX_TRACE="$PWD/build/tools/vandrel-trace/vandrel-trace"
        ports/wine.sh start build-windows/wine
        local status=0
        # Under a full load wine has once failed to start a unit test at all (no output, gone in
        # 20 ms); a test that fails is run once more, and one that fails twice fails the run.
        (cd build-windows &&
            ctest --output-on-failure -j "$jobs" --timeout 900 --repeat until-pass:2) || status=$?
        ports/wine.sh stop build-windows/wine
        return "$status"
    fi
    # The page plays online through the Linux build's meeting service, against the Windows
    # build's replay driver too, and its demos are read back by the Linux build's.
    cross_build "$1" -DVANDREL_TESTS=ON -DVANDREL_LINUX_MEET="$PWD/build/meet/vandrel-meet" \
        -DVANDREL_LINUX_TRACE="$PWD/build/tools/vandrel-trace/vandrel-trace" \
        -DVANDREL_WINDOWS_TRACE="$PWD/build-windows/tools/vandrel-trace/vandrel-trace.exe"
    (cd build-web && ctest --output-on-failure -j "$jobs" --timeout 900)
}

# The fuzz targets alone, with clang and libFuzzer, in build-fuzz/.
build_fuzz() {
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_TESTS=OFF \
        -DVANDREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_cue fuzz_packet fuzz_session
}

# vandrel-meet and coturn on the loopback, with a secret of their own kept in build-meet/, until
# Ctrl+C: enough to try a meeting between two programs on this machine.
run_meet() {
    cmake -S . -B build-meet -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_TESTS=OFF \
        -DVANDREL_GAME=OFF >/dev/null
    cmake --build build-meet -j "$jobs" --target vandrel-meet
    local run=build-meet/run
    mkdir -p "$run"
    [ -s "$run/turn-secret" ] || (umask 077 && head -c 32 /dev/urandom | base64 >"$run/turn-secret")
    meet/loopback-turnserver.sh "$turn_port" "$run/turn-secret" "$PWD/$run/turnserver.pid" \
        >"$run/turnserver.conf"
    turnserver -c "$run/turnserver.conf" >"$run/turnserver.log" 2>&1 &
    local turn_pid=$!
    trap 'kill "$turn_pid" 2>/dev/null || true' EXIT
    echo "dev.sh: coturn on 127.0.0.1:$turn_port (log in $run/turnserver.log); Ctrl+C ends both" >&2
    build-meet/meet/vandrel-meet --listen "127.0.0.1:$meet_port" \
        --turn "turn:127.0.0.1:$turn_port?transport=udp" \
        --turn "turn:127.0.0.1:$turn_port?transport=tcp" --turn-secret-file "$run/turn-secret"
}

usage() {
    cat <<'USAGE'
usage: ./dev.sh COMMAND [ARGUMENT]
  play              build in build/ and start the game
  test              build and run every test, then all again under AddressSanitizer and UBSan,
                    then the Windows build's under wine and the web build's in node and Chromium
  bench [ROWS]      build in release mode and print the benchmark table; ROWS online, memory,
                    meet or page: only those rows
  fuzz [SECONDS]    fuzz the sound-file loader, the online packet decoder, the online session
                    and the meeting service's message decoder, for SECONDS each (default 120)
  package           build the .deb packages (the game, the meeting service) in build-package/
  meet              start the meeting service and coturn on this machine (ws://127.0.0.1:8090/)
  windows           build the Windows game, its zip and its installer in build-windows/
  web [serve]       build the page in build-web/; serve: show it on http://127.0.0.1:8000/
  help              print this text
USAGE
}

case "${1:-}" in
play)
    need "${build_packages[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_TESTS=OFF
    exec ./build/shell/vandrel
    ;;
test)
    need "${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}" "${fuzz_packages[@]}" \
        "${ports_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"
    need_npm
    # The benchmark programs and the fuzz target are built too, so that neither can rot unseen.
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_TESTS=ON \
        -DVANDREL_BENCH=ON -DPython3_EXECUTABLE="$python"
    (cd build && ctest --output-on-failure -j "$jobs" --timeout 900)
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVANDREL_TESTS=ON \
        -DVANDREL_SANITIZE=ON -DPython3_EXECUTABLE="$python"
    (cd build-sanitize && ctest --output-on-failure -j "$jobs" --timeout 1800)
    build_fuzz
    FUZZ_JOBS=2 fuzz/run.sh build-fuzz "$fuzz_test_seconds"
    cross_test windows
    cross_test web
    ;;
bench)
    need "${build_packages[@]}" "${bench_packages[@]}" "${test_packages[@]}" \
        "${ports_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"
    need_npm
    if [[ "${2:-}" == page ]]; then
        # The page's rows need the web build, found beside build-bench, and online the Linux
        # build's vandrel-trace to play against and vandrel-meet to meet through.
        cross_build web -DVANDREL_TESTS=ON
        cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF \
            -DVANDREL_BENCH=ON >/dev/null
        cmake --build build-bench -j "$jobs" --target vandrel-trace vandrel-meet
        PYTHON=$python bench/run.sh build-bench --only page
        exit
    fi
    configure_and_build build-bench -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF -DVANDREL_BENCH=ON
    case "${2:-}" in
    online | memory | meet)
        PYTHON=$python bench/run.sh build-bench --only "$2"
        ;;
    *)
        # The probe game for Windows and the page, with the page's driver, for their rows.
        cross_build windows -DVANDREL_TESTS=ON
        cross_build web -DVANDREL_TESTS=ON
        PYTHON=$python bench/run.sh build-bench
        ;;
    esac
    ;;
fuzz)
    need "${build_packages[@]}" "${fuzz_packages[@]}"
    build_fuzz
    fuzz/run.sh build-fuzz "${2:-120}"
    ;;
package)
    need "${build_packages[@]}" "${package_packages[@]}" "${meet_build_packages[@]}"
    configure_and_build build-package -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF
    (cd build-package && cpack -G DEB)
    cmake --build build-package --target vandrel-meet-deb
    ;;
meet)
    need "${build_packages[@]}" "${meet_packages[@]}"
    run_meet
    ;;
windows)
    need "${build_packages[@]}" "${ports_packages[@]}" "${windows_packages[@]}"
    cross_build windows -DVANDREL_TESTS=OFF
    ;;
web)
    need "${build_packages[@]}" "${ports_packages[@]}" "${web_packages[@]}"
    cross_build web -DVANDREL_TESTS=OFF
    if [ "${2:-}" = serve ]; then
        echo "dev.sh: the game is on http://127.0.0.1:$web_port/ (Ctrl+C ends it)" >&2
        exec "$python" -m http.server --bind 127.0.0.1 --directory build-web/vandrel-web "$web_port"
    fi
    ;;
help)
    usage
    ;;
*)
    if [ $# -eq 0 ]; then
        echo "dev.sh: no command given" >&2
    else
        echo "dev.sh: unknown command '$1'" >&2
    fi
    usage >&2
    exit 2
    ;;
esac
