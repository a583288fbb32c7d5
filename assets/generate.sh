#!/bin/bash
# Regenerates every picture, the icons and the sounds in this folder, or in OUTPUT_DIRECTORY
# when one is given (the tests compare such a run with the committed files).
# The outputs are committed; run this only after changing generate.py.
#   usage: generate.sh [OUTPUT_DIRECTORY]
set -euo pipefail

output=$(realpath "${1:-$(dirname "$0")}")
cd "$(dirname "$0")"

missing=0
need() {
    if ! eval "$1" >/dev/null 2>&1; then
        echo "generate.sh: $2 is missing (Debian package: $3)" >&2
        missing=1
    fi
}
# The system Python, not a pyenv one: PIL comes from Debian.
need 'test -x /usr/bin/python3' /usr/bin/python3 python3
need '/usr/bin/python3 -c "import PIL.ImageFont; PIL.ImageFont.core.getfont"' 'Python PIL with FreeType' python3-pil
need 'command -v fc-list' fc-list fontconfig
need 'fc-list Z003 | grep -q .' 'the Z003 script font' fonts-urw-base35
need 'command -v rsvg-convert' 'rsvg-convert, which renders the icon' librsvg2-bin
if [ "$missing" -ne 0 ]; then
    echo "generate.sh: install the packages above, e.g. apt-get install -y python3-pil fontconfig fonts-urw-base35 librsvg2-bin" >&2
    exit 1
fi

# PIL wants the OpenType file; fontconfig knows where the distribution put it.
font=$(fc-list -f '%{file}\n' 'Z003:style=Medium Italic' | grep -i '\.otf$' | sort | head -n 1 || true)
if [ -z "$font" ]; then
    echo "generate.sh: no OpenType file for Z003 Medium Italic (fonts-urw-base35)" >&2
    exit 1
fi

/usr/bin/python3 generate.py "$font" "$output"
cd "$output"

# Optional check that the results are what the game expects.
if command -v identify >/dev/null 2>&1; then
    identify background.jpg bluewins.jpg redwins.jpg vandrel.ico icon-*.png
fi
if command -v soxi >/dev/null 2>&1; then
    for f in hitwall.wav bang.wav; do
        echo "$f: $(soxi -r "$f") Hz, $(soxi -b "$f") bit, $(soxi -c "$f") ch, $(soxi -d "$f")"
    done
fi
