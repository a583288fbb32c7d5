#!/usr/bin/env bash
# Packs the meeting service as a Debian package of its own, beside the game's:
#   build-deb.sh PROGRAM VERSION OUT_DIR
# The program is the one the build made; the package holds it, its systemd unit with the
# unit's options file, its manual page, and coturn's configuration as an example. It enables
# and starts nothing: the service needs its TURN servers and secret first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$(dirname "$here")")
program=${1:?usage: build-deb.sh PROGRAM VERSION OUT_DIR}
version=${2:?usage: build-deb.sh PROGRAM VERSION OUT_DIR}
out=${3:?usage: build-deb.sh PROGRAM VERSION OUT_DIR}
package=vandrel-meet
arch=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
doc=$root/usr/share/doc/$package

install -D -m 755 "$program" "$root/usr/bin/$package"
# As Debian strips its programs: the symbols and the notes go, the build ID stays.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/$package"
install -D -m 644 "$here/$package.service" "$root/lib/systemd/system/$package.service"
install -D -m 644 "$here/$package.default" "$root/etc/default/$package"
install -D -m 644 "$here/$package.8" "$root/usr/share/man/man8/$package.8"
gzip -9n "$root/usr/share/man/man8/$package.8"
install -D -m 644 "$source_dir/meet/turnserver.conf" "$doc/examples/turnserver.conf"
install -D -m 644 "$source_dir/meet/README.md" "$doc/README.md"
gzip -9n "$doc/README.md"
gzip -9nc "$here/changelog" >"$doc/changelog.gz"
cmake -Dlicence_file="$source_dir/LICENSE" -Dpackage="$package" -Dcopyright_file="$doc/copyright" \
    -P "$source_dir/packaging/Copyright.cmake"

changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
    echo "build-deb.sh: the changelog's newest version is $changelog_version, not $version" >&2
    exit 1
fi

# The Go program carries its libraries inside: the source packages it was built from are named.
go_package="golang-$(go env GOVERSION | sed -E 's/^go([0-9]+\.[0-9]+).*/\1/')-go"
built_using=$(for p in golang-github-gorilla-websocket-dev "$go_package"; do
    dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "$p"
done | paste -sd , | sed 's/,/, /g')
# The C library the program links, at the version it needs, as dpkg-shlibdeps reads it off the
# program (it wants a control file to stand in a source tree of its own).
mkdir -p "$stage/debian" "$root/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e "root/usr/bin/$package" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
echo "/etc/default/$package" >"$root/DEBIAN/conffiles"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
    >"$root/DEBIAN/md5sums"
{
    echo "Package: $package"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: The Vandrel developers <vandrel@example.org>"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    echo "Section: net"
    echo "Priority: optional"
    echo "Depends: $depends"
    echo "Built-Using: $built_using"
    echo "Recommends: coturn"
    echo "Description: meeting service for online matches of Vandrel"
    echo " Two players of Vandrel meet through it by a short code: one asks for a code,"
    echo " the other joins with it, and the service passes their connection offers"
    echo " between them with short-lived TURN credentials, then drops out. It keeps no"
    echo " state beyond the codes of the last few minutes. A systemd unit runs it"
    echo " confined, beside coturn."
} >"$root/DEBIAN/control"
mkdir -p "$out"
deb="$out/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
