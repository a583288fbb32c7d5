#!/usr/bin/env bash
# ports/sources.sh DIR: unpacks into DIR the Debian sources of the libraries the cross builds
# link, at the upstream versions the Linux build links (the installed -dev packages), with
# Debian's patches applied. apt runs on a state of its own under DIR, so /etc and the
# machine's package lists stay as they are; the machine's Debian archives are read again as
# source archives.
set -euo pipefail

dir=$(mkdir -p "$1" && cd "$1" && pwd)
# Source package, and the -dev package whose upstream version the Linux build links.
libraries=(libsdl2:libsdl2-dev libsdl2-image:libsdl2-image-dev libpng1.6:libpng-dev zlib:zlib1g-dev)

upstream() {  # a Debian version without its epoch, revision and repack suffix: 1:1.2.13.dfsg-1 -> 1.2.13
    local version=${1#*:}
    version=${version%-*}
    version=${version%+dfsg*}
    echo "${version%.dfsg*}"
}

wanted=()
for pair in "${libraries[@]}"; do
    dev=${pair#*:}
    installed=$(dpkg-query -W -f='${Version}' "$dev" 2>/dev/null) ||
        { echo "ports/sources.sh: $dev is not installed; the Linux build's packages come first" >&2; exit 1; }
    wanted+=("${pair%%:*}:$(upstream "$installed")")
done

stamp="$dir/unpacked"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${wanted[*]}" ]; then
    exit 0
fi

# The private apt state: the machine's Debian archives of this release, as deb-src entries.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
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
apt_options=(-o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/parts"
             -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
             -o APT::Sandbox::User=root -o Debug::NoLocking=1)
apt=(apt-get -q "${apt_options[@]}")
"${apt[@]}" update >"$state/update.log" 2>&1 ||
    { cat "$state/update.log" >&2; echo "ports/sources.sh: apt-get update of the source lists failed" >&2; exit 1; }

# Every version the archives list with the wanted upstream version, newest first: an archive
# may list a version whose files it no longer holds.
versions() {  # source-package upstream-version
    apt-cache "${apt_options[@]}" showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -u |
        while read -r version; do
            [ "$(upstream "$version")" = "$2" ] && echo "$version"
        done | sort -r -V
}

cd "$dir"
for pair in "${wanted[@]}"; do
    source=${pair%%:*}
    rm -rf "$source"
    unpacked=
    for version in $(versions "$source" "${pair#*:}"); do
        rm -rf fetch && mkdir fetch
        if (cd fetch && "${apt[@]}" source --only-source "$source=$version") >>"$state/$source.log" 2>&1; then
            unpacked=$(find fetch -mindepth 1 -maxdepth 1 -type d)
            mv "$unpacked" "$source"
            echo "$source $version" >>"$state/versions"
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
echo "${wanted[*]}" >"$stamp"
