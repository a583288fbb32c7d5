#!/usr/bin/env bash
# online/webrtc/go/build.sh OUT-DIR [library|test]: builds the WebRTC library, a C shared library
# (libvandrel_webrtc.so; with GOOS=windows and a mingw CC, vandrel_webrtc.dll), or runs its Go
# tests, offline, from Debian's Go packages. GOPATH mode: the package sits in a GOPATH of its own
# under OUT-DIR, ahead of Debian's /usr/share/gocode, and its go.mod is what lets GOPATH mode find
# pion's /v3 import path. VANDREL_GOPATH adds GOPATH entries ahead of Debian's (the Windows
# build's golang.org/x/sys/windows, which Debian's package leaves out).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:?usage: online/webrtc/go/build.sh OUT-DIR [library|test]}" && cd "$1" && pwd)
mkdir -p "$out/gopath/src/vandrel"
ln -sfn "$here" "$out/gopath/src/vandrel/webrtc"
# The meeting protocol's messages are the service's package vandrel/meet/wire, seen here
# under the import path they have in the service's own build.
ln -sfn "$(cd "$here/../../../meet" && pwd)" "$out/gopath/src/vandrel/meet"
export GO111MODULE=off GOPROXY=off
# Go's own cache, shared by the build folders, or one of the folder's where there is no home.
[ -n "${GOCACHE:-}${XDG_CACHE_HOME:-}${HOME:-}" ] || export GOCACHE="$out/gocache"
# As many packages at once as the build may run jobs.
export GOFLAGS="-p=${VANDREL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export GOPATH="$out/gopath${VANDREL_GOPATH:+:$VANDREL_GOPATH}:/usr/share/gocode"

case ${2:-library} in
library)
    # Stripped: the symbols are the C interface's, and nothing debugs the Go side in the field.
    ldflags='-s -w'
    if [ "$(go env GOOS)" = windows ]; then
        name=vandrel_webrtc.dll
    else
        name=libvandrel_webrtc.so
        # Hardened as Debian's libraries are, since the game's package ships it: full RELRO
        # and immediate binding by the system's linker, the C parts fortified.
        ldflags="$ldflags -linkmode=external -extldflags=-Wl,-z,relro,-z,now"
        export CGO_CFLAGS="-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2"
    fi
    go build -buildmode=c-shared -trimpath "-ldflags=$ldflags" -o "$out/$name" vandrel/webrtc
    # cgo's own header of the exports is not the interface; vandrel_webrtc.h is.
    rm -f "$out/${name%.*}.h"
    ;;
test)
    go vet vandrel/webrtc
    go test -count=1 vandrel/webrtc
    ;;
*)
    echo "online/webrtc/go/build.sh: unknown step '$2' (library or test)" >&2
    exit 2
    ;;
esac
