#!/usr/bin/env bash
# ports/sources.sh DIR [SOURCE...]: unpacks into DIR the Debian sources of the libraries the
# cross builds link (all of them, or the source packages named), at the upstream versions the
# Linux build links (the installed -dev packages), with Debian's patches applied. apt runs on a
# state of its own under DIR, so /etc and the machine's package lists stay as they are; the
# machine's Debian archives are read again as source archives.
set -euo pipefail

dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
# Source package, and the -dev package whose upstream version the Linux build links.
libraries=(libsdl2:libsdl2-dev libsdl2-image:libsdl2-image-dev libpng1.6:libpng-dev zlib:zlib1g-dev
    enet:libenet-dev libsodium:libsodium-dev freetype:libfreetype-dev libsdl2-ttf:libsdl2-ttf-dev
    golang-golang-x-sys:golang-golang-x-sys-dev)

upstream() {  # a Debian version without its epoch, revision and repack suffix: 1:1.2.13.dfsg-1 -> 1.2.13
    local version=${1#*:}
    version=${version%-*}
    version=${version%+dfsg*}
    version=${version%+ds*}
    echo "${version%.dfsg*}"
}

# Each source's stamp, DIR/SOURCE.unpacked, holds the upstream and the Debian version unpacked
# there: 1.2.13 1:1.2.13.dfsg-1.
wanted=()
for pair in "${libraries[@]}"; do
    source=${pair%%:*}
    if (($#)) && ! printf '%s\n' "$@" | grep -qxF "$source"; then
        continue
    fi
    dev=${pair#*:}
    installed=$(dpkg-query -W -f='${Version}' "$dev" 2>/dev/null) ||
        { echo "ports/sources.sh: $dev is not installed; the Linux build's packages come first" >&2; exit 1; }
    version=$(upstream "$installed")
    unpacked=$(cut -d' ' -f1 "$dir/$source.unpacked" 2>/dev/null) || true
    if [ "$unpacked" != "$version" ]; then
        wanted+=("$source:$version")
    fi
done
((${#wanted[@]})) || exit 0

# The private apt state: the machine's Debian archives of this release, as deb-src entries, and
# their main suite again for the next release (see the fallback below).
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
next=$(awk -F, -v release="$codename" 'found { print $3; exit } $3 == release { found = 1 }' \
    /usr/share/distro-info/debian.csv)
state="$dir/apt"
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
touch "$state/sources.list"
if [ -f /etc/apt/sources.list ]; then
    awk -v release="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == release || index($i, release "-") == 1) { $1 = "deb-src"; print; break } }' \
        /etc/apt/sources.list >"$state/sources.list"
fi
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -e "$sources" ] || continue
    # Each deb822 stanza of this release becomes a deb-src stanza; comments and other suites go.
    awk -v release="$codename" -v RS= -v ORS='\n\n' '
        {
            keep = 0; out = ""
            n = split($0, lines, "\n")
            for (i = 1; i <= n; i++) {
                line = lines[i]
                if (line ~ /^#/) continue
                if (line ~ /^Types:/) { if (line !~ /[ \t]deb([ \t]|$)/) { keep = -1 } line = "Types: deb-src" }
                if (line ~ /^Suites:/) { m = split(line, suites, /[ \t]+/); for (j = 2; j <= m; j++) if (suites[j] == release || index(suites[j], release "-") == 1) { if (keep == 0) keep = 1 } }
                out = out line "\n"
            }
            if (keep == 1) printf "%s\n", out
        }' "$sources" >"$state/parts/$(basename "$sources")"
done
if [ -n "$next" ]; then
    sed -n "s/^\(deb-src .*[ \t]\)$codename\([ \t]\)/\1$next\2/p" "$state/sources.list" >"$state/next.list"
    cat "$state/next.list" >>"$state/sources.list"
    for part in "$state"/parts/*.sources; do
        [ -e "$part" ] || continue
        awk -v release="$codename" -v next_release="$next" -v RS= -v ORS='\n\n' '
            $0 ~ "(^|\n)Suites:([ \t][^\n]*)?[ \t]" release "([ \t]|\n|$)" {
                sub(/(^|\n)Suites:[^\n]*/, "\nSuites: " next_release); sub(/^\n/, ""); print
            }' "$part" >"${part%.sources}-next.sources"
    done
fi
apt_options=(-o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/parts"
             -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
             -o APT::Sandbox::User=root -o Debug::NoLocking=1)
apt=(apt-get -q "${apt_options[@]}")
"${apt[@]}" update >"$state/update.log" 2>&1 ||
    { cat "$state/update.log" >&2; echo "ports/sources.sh: apt-get update of the source lists failed" >&2; exit 1; }

# Every version the archives list with the wanted upstream version, newest first: an archive
# may list a version whose files it no longer holds. After them, should none of them be had,
# the newer upstream versions of the same major.minor release, nearest first: for a library
# whose sources this release's archive lost, the next release's of the same series (for ENet
# 1.3.17, whose files Debian 12's archive lists but does not hold, Debian 13's 1.3.18, which
# speaks the same protocol as every 1.3 release).
versions() {  # source-package upstream-version
    local listed
    listed=$(apt-cache "${apt_options[@]}" showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -u)
    for version in $listed; do
        [ "$(upstream "$version")" = "$2" ] && echo "$version"
    done | sort -r -V
    for version in $listed; do
        local up
        up=$(upstream "$version")
        [ "${up%.*}" = "${2%.*}" ] && [ "$up" != "$2" ] &&
            [ "$(printf '%s\n' "$2" "$up" | sort -V | head -n1)" = "$2" ] && echo "$version"
    done | sort -V
}

cd "$dir"
for pair in "${wanted[@]}"; do
    source=${pair%%:*}
    rm -rf "$source" "$source.unpacked"
    unpacked=
    for version in $(versions "$source" "${pair#*:}"); do
        rm -rf fetch && mkdir fetch
        if (cd fetch && "${apt[@]}" source --only-source "$source=$version") >>"$state/$source.log" 2>&1; then
            unpacked=$(find fetch -mindepth 1 -maxdepth 1 -type d)
            mv "$unpacked" "$source"
            echo "${pair#*:} $version" >"$source.unpacked"
            [ "$(upstream "$version")" = "${pair#*:}" ] ||
                echo "ports/sources.sh: $source ${pair#*:}'s files are not in the archive; took $version" >&2
            break
        fi
    done
    rm -rf fetch
    if [ -z "$unpacked" ]; then
        cat "$state/$source.log" >&2
        echo "ports/sources.sh: no source of $source ${pair#*:} could be fetched" >&2
        exit 1
    fi
done
